// mergeCookies and its helpers over any cookie texts a server or a caller
// can produce, against the literal item-by-item procedure (the library's
// version takes shortcuts to stay linear, which must not change a result).
#include <algorithm>
#include <set>
#include <string>

#include "fuzz_util.h"
#include "http/cookies.h"
#include "text/primitives.h"

namespace srcpick::fuzz {
namespace {

Text literalDropDuplicates(const Text& text, const Text& separator) {
  const TextArray parts = splitText(text, separator.view());
  TextArray seen;
  Text out;
  for (const Text& part : parts) {
    if (indexOfText(seen, part) == -1) {
      seen.push_back(part);
      out = concatText({out, part, separator});
    }
  }
  return leftText(out, textLength(out) - textLength(separator));
}

// Cookie texts may be UTF-8, whose last byte before a space or ';' can look
// like a lead byte: spaces go and items end at ';' byte by byte (for 936 text
// the same as removeAllSpaces and splitText, since neither is a trail byte).
Text literalWithoutSpaces(const Text& text) {
  std::string out = removeAllSpaces(text).str();
  std::erase(out, ' ');
  return Text(out);
}

TextArray literalItems(const Text& text) {
  TextArray items;
  std::string item;
  for (const char c : text.view()) {
    if (c == ';') {
      items.emplace_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) items.emplace_back(item);
  return items;
}

Text literalMerge(Text& oldCookies, Text& newCookies) {
  oldCookies = literalWithoutSpaces(oldCookies);
  newCookies = literalWithoutSpaces(newCookies);
  const TextArray old = literalItems(oldCookies);
  TextArray merged = literalItems(newCookies);
  for (const Text& o : old) {
    if (!hasCookieName(merged, cookieName(o))) merged.push_back(o);
  }
  oldCookies = Text();
  for (const Text& x : merged) {
    if (compareText(rightText(x, 8), "=deleted") != 0) oldCookies = concatText({oldCookies, x, "; "});
  }
  oldCookies = leftText(oldCookies, textLength(oldCookies) - 2);
  oldCookies = literalDropDuplicates(oldCookies, Text("; "));
  return oldCookies;
}

}  // namespace
}  // namespace srcpick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace srcpick;
  using namespace srcpick::fuzz;
  FuzzedDataProvider in(data, size);
  const Text oldIn = consumeText(in, 512), newIn = consumeText(in, 512);
  const Text separator = consumeText(in, 4);

  Text oldCookies = oldIn, newCookies = newIn;
  const Text result = mergeCookies(oldCookies, newCookies);
  Text oldLiteral = oldIn, newLiteral = newIn;
  const Text expected = literalMerge(oldLiteral, newLiteral);
  FUZZ_CHECK_EQ_TEXT(result.view(), expected.view());
  FUZZ_CHECK_EQ_TEXT(oldCookies.view(), expected.view());
  FUZZ_CHECK_EQ_TEXT(newCookies.view(), newLiteral.view());
  FUZZ_CHECK_EQ_TEXT(newCookies.view(), literalWithoutSpaces(newIn).view());

  // Merging the result with nothing new is a fixed point when its items are
  // not empty and their names distinct (of two items with one name the next
  // merge keeps the first; an empty last item vanishes, as a trailing ';'
  // adds no item): nothing is lost, reordered or duplicated on the next request.
  const TextArray items = literalItems(literalWithoutSpaces(result));
  std::set<std::string> names;
  // Checked on ASCII results: with two-byte characters the items end at ';'
  // bytes while the duplicates are found by characters, which may pair differently.
  bool distinct = rightText(result, 2) != "; " &&
                  std::none_of(result.view().begin(), result.view().end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  for (const Text& item : items)
    distinct = distinct && !item.empty() && names.insert(cookieName(item).str()).second;
  if (distinct) {
    Text again = result, nothing;
    FUZZ_CHECK_EQ_TEXT(mergeCookies(again, nothing).view(), result.view());
  }

  FUZZ_CHECK_EQ_TEXT(dropDuplicates(oldIn, separator).view(), literalDropDuplicates(oldIn, separator).view());
  FUZZ_CHECK_EQ_TEXT(cookieName(oldIn).view(), trimBoth(cookieName(oldIn)).view());
  return 0;
}
