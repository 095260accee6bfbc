#include "http/cookies.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "text/primitives.h"

namespace srcpick {
namespace {

constexpr std::string_view kDeleted = "=deleted";
constexpr std::string_view kJoin = "; ";

// Joins with `separator` in one pass (building by repeated concatenation
// would be quadratic in the number of items).
template <class Range>
Text join(const Range& items, std::string_view separator) {
  std::string out;
  bool first = true;
  for (std::string_view item : items) {
    if (!first) out.append(separator);
    first = false;
    out.append(item);
  }
  return Text(std::move(out));
}

// removeAllSpaces, then any 0x20 it stepped over as the trail of a lead
// byte: in 936 text a space is never a trail byte, so this changes nothing
// there, while a cookie in UTF-8 (whose last byte may look like a lead
// byte) loses its spaces too.
Text withoutSpaces(std::string_view text) {
  std::string out = removeAllSpaces(text).release();
  std::erase(out, ' ');
  return Text(std::move(out));
}

// The items between ';' bytes: splitText's result for 936 text (';' is
// never a trail byte), and the right one for a UTF-8 value before a ';'.
TextArray splitItems(std::string_view text) {
  TextArray items;
  if (text.empty()) return items;
  for (std::size_t at = 0;;) {
    const auto end = text.find(';', at);
    if (end == std::string_view::npos) {
      if (at < text.size()) items.emplace_back(text.substr(at));
      return items;
    }
    items.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
}

}  // namespace

Text mergeCookies(Text& oldCookies, Text& newCookies) {
  oldCookies = withoutSpaces(oldCookies);
  newCookies = withoutSpaces(newCookies);
  const TextArray old = splitItems(oldCookies);
  TextArray merged = splitItems(newCookies);

  // The names in `merged` so far, including old items taken over: of several
  // old items with one name only the first can be taken over.
  std::unordered_set<std::string> names;
  for (const Text& item : merged) names.insert(cookieName(item).release());
  for (const Text& item : old) {
    if (names.insert(std::string(cookieName(item).view())).second) merged.push_back(item);
  }

  TextArray kept;
  kept.reserve(merged.size());
  for (Text& item : merged) {
    if (compareText(rightText(item, 8), kDeleted) != 0) kept.push_back(std::move(item));
  }
  oldCookies = dropDuplicates(join(kept, kJoin), kJoin);
  return oldCookies;
}

Text cookieName(std::string_view item) {
  const int p = findText(item, "=");
  return trimBoth(p == -1 ? Text(item) : leftText(item, p - 1));
}

bool hasCookieName(const TextArray& items, std::string_view name) {
  for (const Text& item : items) {
    if (compareText(cookieName(item), name) == 0) return true;
  }
  return false;
}

Text dropDuplicates(std::string_view text, std::string_view separator) {
  // A set stands in for the linear look-up of indexOfText: same result,
  // without turning a long header into a quadratic walk.
  const TextArray parts = splitText(text, separator);
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> kept;
  for (const Text& part : parts) {
    if (seen.insert(part.view()).second) kept.push_back(part.view());
  }
  return join(kept, separator);
}

int indexOfText(const TextArray& items, std::string_view text) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (compareText(items[i], text) == 0) return static_cast<int>(i + 1);
  }
  return -1;
}

}  // namespace srcpick
