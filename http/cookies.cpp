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

}  // namespace

Text mergeCookies(Text& oldCookies, Text& newCookies) {
  oldCookies = removeAllSpaces(oldCookies);
  newCookies = removeAllSpaces(newCookies);
  const TextArray old = splitText(oldCookies, ";");
  TextArray merged = splitText(newCookies, ";");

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
