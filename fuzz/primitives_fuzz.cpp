// The text primitives against slow, literal models of their contracts, plus
// the round trips the rest of the program leans on. Any bytes, any positions
// (INT_MIN and INT_MAX included), any counts.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "text/primitives.h"

namespace srcpick::fuzz {
namespace {

using u8 = unsigned char;

// Reads the byte as unsigned, so the tests against 0x80 hold even where char is signed.
u8 at(std::string_view s, std::size_t i) { return static_cast<u8>(s[i]); }
// Folds 'A'..'Z' only, the same folding foldedEqual applies.
u8 fold(u8 b) { return (b >= 'A' && b <= 'Z') ? static_cast<u8>(b + 0x20) : b; }

// The characters of a text as a scan from its start sees them; a lead byte
// that ends the text is no character.
std::vector<std::string_view> characters(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t i : cursors(s, 0)) {
    const std::size_t n = at(s, i) >= 0x80 ? 2 : 1;
    // A lead byte that ends the text would reach past the end, so the walk stops without it.
    if (i + n > s.size()) break;
    out.push_back(s.substr(i, n));
  }
  return out;
}

// A space is the ASCII space or the two-byte full-width space A1 A1. Testing whole characters
// keeps an A1 trail byte from pairing with a following A1 as a space.
bool isSpace(std::string_view c) { return c == " " || c == "\xA1\xA1"; }

// The reverse search accepts only matches that end within the first k bytes. k is start-1 (never
// below 0), or the whole text when start is absent. Example: t "abab", s "ab", start 4 gives range
// 3; the match at byte 0 fits, the one at byte 2 does not, so the result is 1. A start of 1 gives
// range 0 and so -1.
int modelFindReverse(std::string_view t, std::string_view s, std::optional<int> start, bool ic) {
  const long long k = start ? offsetOf(start) : static_cast<long long>(t.size());
  const std::size_t range =
      static_cast<std::size_t>(std::min<long long>(k, static_cast<long long>(t.size())));
  if (range == 0) return -1;
  if (s.empty()) return 1;
  int last = -1;
  for (std::size_t i : cursors(t, 0)) {
    if (i + s.size() > range) break;
    if (foldedEqual(t.substr(i, s.size()), s, ic)) last = static_cast<int>(i + 1);
  }
  return last;
}

// matchCase is negated into foldedEqual's ignore-case flag. A negative or absent count means no
// limit, and a count of 0 leaves the text unchanged. Bytes before the start offset are copied
// untouched. Example: "aXa", "a" → "b", count 1 gives "bXa".
std::string modelReplace(std::string_view t, std::string_view s, std::string_view r, std::optional<int> start,
                         std::optional<int> count, bool matchCase) {
  const long long k = offsetOf(start);
  long long n = count ? *count : -1;
  if (t.empty() || s.empty() || k >= static_cast<long long>(t.size()) || n == 0) return std::string(t);
  std::string out(t.substr(0, static_cast<std::size_t>(k)));
  std::size_t i = static_cast<std::size_t>(k);
  // Matches are tried only at character starts; once fewer than s.size() bytes remain, the loop
  // stops and the tail is copied.
  while (t.size() - i >= s.size()) {
    if (foldedEqual(t.substr(i, s.size()), s, !matchCase)) {
      out += r;
      i += s.size();
      if (n > 0 && --n == 0) break;
    } else if (at(t, i) >= 0x80) {
      if (i + 1 >= t.size()) return out;  // a lone lead byte at the end is dropped
      out += t.substr(i, 2);
      i += 2;
    } else {
      out += t[i++];
    }
  }
  out += t.substr(i);
  return out;
}

// A negative limit becomes 0 and yields no pieces. Matching is case-sensitive and only at
// character starts. On reaching the limit the rest of the text is dropped. Only a non-empty last
// piece is kept, so "a,,b" gives three pieces and "a,b," gives two.
TextArray modelSplit(std::string_view t, std::optional<std::string_view> delimiter,
                     std::optional<int> maxElements) {
  const std::string_view d = delimiter.value_or(",");
  const long long limit = maxElements ? (*maxElements < 0 ? 0 : *maxElements) : -1;
  TextArray out;
  if (t.empty() || limit == 0) return out;
  if (d.empty()) return {Text(t)};
  std::size_t piece = 0, i = 0;
  while (t.size() - i >= d.size()) {
    if (t.substr(i, d.size()) == d) {
      out.emplace_back(t.substr(piece, i - piece));
      i += d.size();
      piece = i;
      if (static_cast<long long>(out.size()) == limit) return out;
    } else if (at(t, i) >= 0x80) {
      if (i + 1 >= t.size()) break;
      i += 2;
    } else {
      ++i;
    }
  }
  if (piece < t.size()) out.emplace_back(t.substr(piece));
  return out;
}

// Because characters() leaves out a lead byte that ends the text, trimming drops such a byte too.
std::string modelTrim(std::string_view t) {
  auto cs = characters(t);
  std::size_t b = 0, e = cs.size();
  while (b < e && isSpace(cs[b])) ++b;
  while (e > b && isSpace(cs[e - 1])) --e;
  std::string out;
  for (std::size_t i = b; i < e; ++i) out += cs[i];
  return out;
}

std::string modelRemoveSpaces(std::string_view t) {
  std::string out;
  for (auto c : characters(t)) {
    if (!isSpace(c)) out += c;
  }
  return out;
}

std::string modelLower(std::string_view t) {
  std::string out;
  for (std::size_t i : cursors(t, 0)) {
    const u8 b = at(t, i);
    if (b >= 0x80) {
      // At the end substr yields just the one byte, which is why the lone lead byte survives here.
      out += t.substr(i, 2);  // a lone lead byte at the end is kept
    } else {
      out.push_back(static_cast<char>(fold(b)));
    }
  }
  return out;
}

std::string modelHalfWidth(std::string_view t) {
  std::string out;
  for (auto c : characters(t)) {
    if (c.size() == 1) {
      out += c;
      continue;
    }
    const u8 l = at(c, 0), r = at(c, 1);
    // A3 A1..A3 FE maps to 0x21..0x7E; for example A3 C1 becomes 'A'.
    if (l == 0xA3 && r >= 0xA1 && r <= 0xFE) {
      out.push_back(static_cast<char>(r - 0x80));
    } else if (l == 0xA1 && r == 0xA1) {
      out.push_back(' ');
    } else if (l == 0xA1 && r == 0xAB) {
      out.push_back('~');
    } else if (l == 0xA1 && (r == 0xEE || r == 0xEF)) {
      out.push_back('*');
    } else {
      out += c;
    }
  }
  return out;
}

// Full-width digits and signs count because the text is made half-width first. Leading whitespace
// is skipped, one sign is allowed, and digits are read up to the first non-digit. Overflow wraps
// mod 2^32: "4294967297" gives 1, "-1" gives -1.
int32_t modelToInt(std::string_view t) {
  const std::string s = modelHalfWidth(t);
  std::size_t i = 0;
  while (i < s.size() && ((s[i] >= 9 && s[i] <= 13) || s[i] == ' ')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  uint64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = (v * 10 + (s[i] - '0')) % (1ull << 32);
  if (neg) v = ((1ull << 32) - v) % (1ull << 32);
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// This is the inverse the split pieces must fit.
std::string join(const TextArray& parts, std::string_view d) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += d;
    out += parts[i].view();
  }
  return out;
}

void checkSameArray(const TextArray& got, const TextArray& expected) {
  // The sizes are compared first so every index below is valid in both arrays.
  FUZZ_CHECK_EQ_INT(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) FUZZ_CHECK_EQ_TEXT(got[i].view(), expected[i].view());
}

void checkSearches(const Text& t, const Text& s, std::optional<int> start, bool ic) {
  const int f = findText(t, s, start, ic);
  FUZZ_CHECK_EQ_INT(f, steppingFind(t, s, start, ic));
  const int r = findTextReverse(t, s, start, ic);
  FUZZ_CHECK_EQ_INT(r, modelFindReverse(t, s, start, ic));
}

void checkSplit(const Text& t, std::optional<std::string_view> d, std::optional<int> maxElements) {
  const TextArray all = splitText(t, d);
  checkSameArray(all, modelSplit(t, d, std::nullopt));
  // The count doubles as the element limit, so INT_MIN and other negatives must yield an empty
  // array.
  const TextArray limited = splitText(t, d, maxElements);
  checkSameArray(limited, modelSplit(t, d, maxElements));

  // Joined by the delimiter the pieces give the text back, short of a
  // delimiter that ended it (a trailing delimiter adds no empty piece).
  const std::string_view delim = d.value_or(",");
  if (!delim.empty()) {
    const std::string joined = join(all, delim);
    // The second form covers a text ending in the delimiter, whose empty last piece is dropped.
    FUZZ_CHECK(joined == t.view() || joined + std::string(delim) == t.view());
  } else if (!t.empty()) {
    FUZZ_CHECK(all.size() == 1 && all[0] == t);
  }
  // A limit keeps a prefix of the unlimited split.
  FUZZ_CHECK(limited.size() <= all.size());
  for (std::size_t i = 0; i < limited.size(); ++i) FUZZ_CHECK(limited[i] == all[i]);
}

void checkWidth(const Text& t) {
  const Text full = toFullWidth(t);
  const Text half = toHalfWidth(t);
  FUZZ_CHECK_EQ_TEXT(half.view(), modelHalfWidth(t));
  // Printable ASCII, spaces and '~' come back as they were; controls are
  // never touched; a two-byte character of the text comes back as
  // toHalfWidth folds it (A3 xx to ASCII, A1 A1 to ' ', ...); a lead byte
  // that ends the text is lost. So the round trip equals toHalfWidth(t).
  FUZZ_CHECK_EQ_TEXT(toHalfWidth(full).view(), half.view());
  bool ascii = true;
  for (unsigned char c : t.view()) ascii = ascii && c < 0x80;
  if (ascii) FUZZ_CHECK_EQ_TEXT(toHalfWidth(full).view(), t.view());
  // No printable ASCII survives toFullWidth at a character start.
  for (auto c : characters(full)) FUZZ_CHECK(!(c.size() == 1 && at(c, 0) >= 0x20 && at(c, 0) <= 0x7E));
  FUZZ_CHECK(full.size() <= 2 * t.size());
}

// Positions are 1-based and n is a byte count; n <= 0 cuts nothing. Example: "abcde", p 4, n 5
// gives last = min(8, 5) = 5 and so "de". The Bytes functions must agree with the Text cuts.
void checkCuts(const Text& t, int p, int n) {
  const long long L = static_cast<long long>(t.size());
  const Text l = leftText(t, n), r = rightText(t, n), m = midText(t, p, n);
  // The count is clamped into 0..L, so both the left and right cuts take want bytes.
  const long long want = n <= 0 ? 0 : std::min<long long>(n, L);
  FUZZ_CHECK_EQ_TEXT(l.view(), t.view().substr(0, static_cast<std::size_t>(want)));
  FUZZ_CHECK_EQ_TEXT(r.view(), t.view().substr(static_cast<std::size_t>(L - want)));
  if (p < 1 || p > L || n <= 0) {
    FUZZ_CHECK(m.empty());
  } else {
    const long long last = std::min<long long>(static_cast<long long>(p) + n - 1, L);
    FUZZ_CHECK_EQ_TEXT(
        m.view(), t.view().substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(last - p + 1)));
  }
  const Bytes b = textToBytes(t);
  FUZZ_CHECK(bytesToText(b) == t);
  FUZZ_CHECK_EQ_TEXT(bytesLeft(b, n).view(), l.view());
  FUZZ_CHECK_EQ_INT(bytesLength(b), L);
}

}  // namespace
}  // namespace srcpick::fuzz

// The inputs are drawn in a fixed order: text, pattern, replacement, start, count, flag,
// delimiter. Start is drawn near the text length and count near 4, so small limits come up often.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace srcpick;
  using namespace srcpick::fuzz;
  FuzzedDataProvider in(data, size);
  const Text t = consumeText(in, 512);
  const Text s = consumeText(in, 16);
  const Text r = consumeText(in, 16);
  const std::optional<int> start = consumePosition(in, t.size());
  const std::optional<int> count = consumePosition(in, 4);
  const bool flag = in.ConsumeBool();
  // When no delimiter is given, the split is tested with the default ','.
  const std::optional<std::string_view> delim =
      in.ConsumeBool() ? std::optional<std::string_view>(s.view()) : std::nullopt;

  checkSearches(t, s, start, flag);
  FUZZ_CHECK_EQ_TEXT(replaceText(t, s, r, start, count, flag).view(),
                     modelReplace(t, s, r, start, count, flag));
  checkSplit(t, delim, count);
  FUZZ_CHECK_EQ_TEXT(trimBoth(t).view(), modelTrim(t));
  FUZZ_CHECK_EQ_TEXT(removeAllSpaces(t).view(), modelRemoveSpaces(t));
  FUZZ_CHECK_EQ_TEXT(toLowerCase(t).view(), modelLower(t));
  checkWidth(t);
  FUZZ_CHECK_EQ_INT(toInt(t), modelToInt(t));
  // An absent start reads as position 1 and an absent count as INT_MAX, which together mean the
  // whole text.
  checkCuts(t, start.value_or(1), count.value_or(INT_MAX));

  // Numbers survive text and full-width text.
  const int32_t v = in.ConsumeIntegral<int32_t>();
  // Every int32, INT_MIN included, must come back through its text form.
  FUZZ_CHECK_EQ_INT(toInt(intToText(v)), v);
  FUZZ_CHECK_EQ_INT(toInt(toFullWidth(intToText(v))), v);

  // Comparison is byte-wise and unsigned, and antisymmetric.
  const int c = compareText(t, s);
  FUZZ_CHECK_EQ_INT(c, -compareText(s, t));
  FUZZ_CHECK((c == 0) == (t == s));
  FUZZ_CHECK_EQ_TEXT(concatText({t, s, r}).view(), t.str() + s.str() + r.str());
  const int code = in.ConsumeIntegral<int>();
  const Text one = charFromCode(code);
  // Only codes 1..255 give a one-byte text; 0, negatives and larger codes give an empty one.
  FUZZ_CHECK(code >= 1 && code <= 255 ? one.size() == 1 && static_cast<unsigned char>(one.view()[0]) == code
                                      : one.empty());
  // The upper bound of 4096 keeps the blank buffers small, while negative sizes down to INT_MIN
  // must give empty results.
  const int small = in.ConsumeIntegralInRange<int>(INT_MIN, 4096);
  FUZZ_CHECK_EQ_INT(blankText(small).size(), small <= 0 ? 0 : small);
  FUZZ_CHECK_EQ_INT(blankBytes(small).size(), small <= 0 ? 0 : small);
  return 0;
}
