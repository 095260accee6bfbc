#include "text/markers.h"

#include <climits>

#include "text/primitives.h"

namespace srcpick {

Text replaceQuoteMarker(std::string_view text) { return replaceText(text, kQuoteMarker, "\"", {}, {}, true); }

Text textBetween(std::string_view text, std::string_view before, std::string_view after,
                 std::optional<int> start, bool ignoreCase) {
  const Text open = replaceQuoteMarker(before);
  const Text close = replaceQuoteMarker(after);
  // The start is always passed on as given: 0 and below search from position 1.
  const int found = findText(text, open, start.value_or(0), ignoreCase);
  if (found == -1) return {};
  // Past INT_MAX the after-marker's position could not be given either.
  const long long behind = static_cast<long long>(found) + static_cast<long long>(open.size());
  if (behind > INT_MAX) return {};
  const int p = static_cast<int>(behind);
  const int q = findText(text, close, p, ignoreCase);
  if (q == -1) return {};
  return midText(text, p, q - p);
}

Text headerValue(std::string_view text) {
  const int a = findText(text, ":", {}, false);
  if (a == -1) return {};
  return trimBoth(rightText(text, textLength(text) - a));
}

}  // namespace srcpick
