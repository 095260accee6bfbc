#include "text/search.h"

#include <algorithm>

#include "text/internal/scan.h"

namespace srcpick {

using scan::kNone;
using scan::positionOrNone;
using scan::scanOffset;
using scan::withScanner;

int findText(std::string_view text, std::string_view sought, std::optional<int> start,
             bool ignoreCase) noexcept {
  const std::size_t L = text.size();
  const std::size_t k = scanOffset(start);
  if (k >= L) return -1;
  if (sought.empty()) return 1;
  return withScanner(text, sought, ignoreCase, [k](auto& scan) {
    scan.restart(k);
    return positionOrNone(scan.next());
  });
}

int findTextReverse(std::string_view text, std::string_view sought, std::optional<int> start,
                    bool ignoreCase) noexcept {
  const std::size_t range = start ? std::min(scanOffset(start), text.size()) : text.size();
  if (range == 0) return -1;
  if (sought.empty()) return 1;
  // Every occurrence wholly inside the range, as a scan from the start of the
  // text meets them; the last one counts.
  return withScanner(text.substr(0, range), sought, ignoreCase, [](auto& scan) {
    scan.restart(0);
    std::size_t last = kNone;
    for (std::size_t h = scan.next(); h != kNone; h = scan.next()) last = h;
    return positionOrNone(last);
  });
}

}  // namespace srcpick
