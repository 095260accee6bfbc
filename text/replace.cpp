#include "text/replace.h"

#include <string>
#include <utility>

#include "text/internal/scan.h"

namespace srcpick {

using scan::at;
using scan::isLead;
using scan::kNone;
using scan::scanOffset;
using scan::withScanner;

Text replaceText(std::string_view text, std::string_view sought, std::string_view replacement,
                 std::optional<int> start, std::optional<int> count, bool matchCase) {
  const std::size_t L = text.size(), m = sought.size();
  const std::size_t k = scanOffset(start);
  long long left = count ? *count : -1;  // negative: no limit
  if (L == 0 || m == 0 || k >= L || left == 0) return Text(text);

  std::string out;
  out.reserve(L);
  withScanner(text, sought, !matchCase, [&](auto& scan) {
    std::size_t copied = 0;  // text[copied, h) is still owed to `out`; copied in runs
    scan.restart(k);
    for (std::size_t h = scan.next(); h != kNone; h = scan.next()) {
      out.append(text.substr(copied, h - copied));
      out.append(replacement);
      copied = h + m;
      if (left > 0 && --left == 0) break;
      scan.restart(copied);  // replacements never overlap and are not searched again
    }
    // A scan that stepped onto a lead byte ending the text drops it; only a
    // one-byte sought text lets the scan get that far.
    if (left != 0 && m == 1 && copied < L && isLead(at(text, L - 1)) && scan.onCharacter(L - 1)) {
      out.append(text.substr(copied, L - 1 - copied));
    } else {
      out.append(text.substr(copied));
    }
    return 0;
  });
  return Text(std::move(out));
}

}  // namespace srcpick
