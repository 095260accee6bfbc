/*
 * Splits a text on a delimiter by asking a scanner for the next match from each piece's start and
 * cutting pieces between matches; reaching the limit stops the scan and drops the rest.
 */
#include "text/split.h"

#include <algorithm>

#include "text/internal/scan.h"

namespace srcpick {

using scan::kNone;
using scan::withScanner;

TextArray splitText(std::string_view text, std::optional<std::string_view> delimiter,
                    std::optional<int> maxElements) {
  const std::string_view delim = delimiter.value_or(",");
  // Negative limits clamp to 0, which gives an empty result; -1 means no limit.
  const long long limit = maxElements ? std::max(*maxElements, 0) : -1;
  TextArray out;
  if (text.empty() || limit == 0) return out;
  if (delim.empty()) {
    out.emplace_back(text);
    return out;
  }
  const std::size_t L = text.size(), d = delim.size();
  std::size_t piece = 0;
  const bool limited = withScanner(text, delim, false, [&](auto& scan) {
    scan.restart(0);
    for (std::size_t h = scan.next(); h != kNone; h = scan.next()) {
      out.emplace_back(text.substr(piece, h - piece));
      piece = h + d;
      if (limit > 0 && static_cast<long long>(out.size()) == limit) return true;
      scan.restart(piece);
    }
    return false;
  });
  // A trailing delimiter leaves piece equal to L, so no empty last element follows.
  if (!limited && piece < L) out.emplace_back(text.substr(piece));
  return out;
}

}  // namespace srcpick
