#include "text/markers.h"

#include "text/primitives.h"

namespace srcpick {

Text textBetween(std::string_view text, std::string_view before, std::string_view after,
                 std::optional<int> start, bool ignoreCase) {
  const Text open = replaceText(before, kQuoteMarker, "\"", {}, {}, true);
  const Text close = replaceText(after, kQuoteMarker, "\"", {}, {}, true);
  // The start is always passed on as given: 0 and below search from position 1.
  int p = findText(text, open, start.value_or(0), ignoreCase);
  if (p == -1) return {};
  p += textLength(open);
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
