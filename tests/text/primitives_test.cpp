/*
 * Tests the 936 text primitives: searching, replacing, splitting, trimming, case and width
 * folding, number parsing and printing, cutting, and the Text and Bytes values. Positions are
 * 1-based and not found is -1. A byte of 0x80 or above is a lead that takes the next byte,
 * whatever it is, as its trail, and no match may start on a trail byte. Fixed tables pin single
 * cases, and the stepping namespace is a one-character-at-a-time model that random texts are
 * checked against. Further tests push near matches, texts over 2^31 bytes, and every byte value.
 */
#include "text/primitives.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "text/markers.h"

namespace srcpick {
namespace {

using std::nullopt;
using Opt = std::optional<int>;

// --- searching -----------------------------------------------------------

struct FindCase {
  // sought is matched as raw bytes, and start is an optional 1-based position.
  std::string_view text, sought;
  Opt start;
  bool ignoreCase;
  // Expected results of findText and findTextReverse for the same arguments, with -1 for none.
  int forward, reverse;
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text) << " " << testing::PrintToString(c.sought) << " "
      << testing::PrintToString(c.start) << " " << testing::PrintToString(c.ignoreCase);
}

class Find : public testing::TestWithParam<FindCase> {};

TEST_P(Find, ForwardAndReverse) {
  const auto& c = GetParam();
  EXPECT_EQ(findText(c.text, c.sought, c.start, c.ignoreCase), c.forward) << "forward";
  EXPECT_EQ(findTextReverse(c.text, c.sought, c.start, c.ignoreCase), c.reverse) << "reverse";
}

// An empty sought text gives 1 whatever the start, unless the start lies past the end, which gives
// -1 forward. A reverse search with start 4 on "a.b." looks only at the three bytes before
// position 4, so it finds the "." at 2. Starts of 0, 1 or negative all mean the beginning, and
// then a reverse search finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Find,
    testing::Values(FindCase{"abcabc", "abc", 2, false, 4, -1}, FindCase{"abc", "x", 4, false, -1, -1},
                    FindCase{"abcabc", "abc", 0, false, 1, -1}, FindCase{"abcabc", "abc", -9, false, 1, -1},
                    FindCase{"abcabc", "abc", nullopt, false, 1, 4}, FindCase{"abc", "", 3, false, 1, 1},
                    FindCase{"abc", "", 4, false, -1, 1}, FindCase{"", "", nullopt, false, -1, -1},
                    FindCase{"a.b.", ".", nullopt, false, 2, 4}, FindCase{"a.b.", ".", 4, false, 4, 2},
                    FindCase{"a.b.", ".", 0, false, 2, -1}, FindCase{"a.b.", ".", 1, false, 2, -1},
                    FindCase{"AbC", "abc", nullopt, true, 1, 1},
                    FindCase{"AbC", "abc", nullopt, false, -1, -1},
                    // Only 'A'..'Z' fold: 0xC1 and 0xE1 are not a case pair.
                    FindCase{"\xC1\x41", "\xE1\x61", nullopt, true, -1, -1},
                    // No match starts on a trail byte, but folding reaches trail bytes.
                    FindCase{"\x81\x41", "A", nullopt, false, -1, -1},
                    FindCase{"\x81\x41", "\x81\x61", nullopt, true, 1, 1},
                    FindCase{"\x81\x41"
                             "A",
                             "A", nullopt, false, 3, 3},
                    // A start on a trail byte begins the scan right there.
                    FindCase{"\x81\x41"
                             "A",
                             "A", 2, false, 2, -1},
                    // ... and takes that trail byte for a lead: the scan stays out of step
                    // with the characters from there on, so "ab" behind it is missed.
                    FindCase{"\xD6\xD0"
                             "ab",
                             "ab", 2, false, -1, -1},
                    FindCase{"\xD6\xD0"
                             "ab",
                             "ab", nullopt, false, 3, 3},
                    // A lone lead byte at the end ends the scan.
                    FindCase{"a\x81", "\x81", nullopt, false, 2, 2},
                    FindCase{"xx", "xxx", nullopt, false, -1, -1}));

// The searching primitives find occurrences with a linear byte search and
// keep those that start a character. Held here against the scan the contract
// describes, one character at a time, over texts made to trip the character
// counting: long runs of lead bytes, trail bytes that look like ASCII, letters
// in both cases, and sought texts long enough to leave the stack-sized table.
namespace stepping {

// Compares s with t at offset i, folding only 'A'..'Z' to lowercase on both sides when ic is set.
// It returns false when fewer than s.size() bytes remain, and needs i <= t.size() to keep that
// subtraction from wrapping.
bool same(std::string_view t, std::size_t i, std::string_view s, bool ic) {
  if (t.size() - i < s.size()) return false;
  for (std::size_t j = 0; j < s.size(); ++j) {
    auto f = [ic](char c) { return ic && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
    if (f(t[i + j]) != f(s[j])) return false;
  }
  return true;
}

// Where the scan stands in turn; it ends on a lead byte that ends the text.
std::vector<std::size_t> cursors(std::string_view t, std::size_t from) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < t.size();) {
    out.push_back(i);
    // A byte below 0x80 is one character, and any other byte also swallows the next byte. So
    // "\x81\x41A" gives cursors 0 and 2, and the 'A' at 1 is never a start.
    if (static_cast<unsigned char>(t[i]) < 0x80) {
      ++i;
    } else if (i + 1 < t.size()) {
      i += 2;
    } else {
      break;
    }
  }
  return out;
}

// Turns a 1-based start into a 0-based offset. A missing start, 0, 1 or a negative start all give
// 0, and start 4 gives 3.
std::size_t offset(Opt start) { return start && *start > 1 ? static_cast<std::size_t>(*start) - 1 : 0; }

int find(std::string_view t, std::string_view s, Opt start, bool ic) {
  // A start past the last byte finds nothing, even for an empty sought text.
  if (offset(start) >= t.size()) return -1;
  // Otherwise an empty sought text is found at 1, not at the start position: "abc" with start 3
  // gives 1.
  if (s.empty()) return 1;
  for (std::size_t i : cursors(t, offset(start))) {
    if (same(t, i, s, ic)) return static_cast<int>(i + 1);
  }
  return -1;
}

int findReverse(std::string_view t, std::string_view s, Opt start, bool ic) {
  // Only bytes before the start offset are searched, or the whole text when there is no start. A
  // match must fit wholly inside that range, and the last cursor that matches wins.
  const std::size_t range = start ? std::min(offset(start), t.size()) : t.size();
  if (range == 0) return -1;
  if (s.empty()) return 1;
  int last = -1;
  for (std::size_t i : cursors(t.substr(0, range), 0)) {
    if (same(t.substr(0, range), i, s, ic)) last = static_cast<int>(i + 1);
  }
  return last;
}

std::string replace(std::string_view t, std::string_view s, std::string_view r, Opt start, bool matchCase) {
  // Models replaceText with no count limit. Bytes before the start offset are copied unchanged,
  // and an empty text, an empty sought text or a start past the end returns t as it is.
  std::size_t i = offset(start);
  if (t.empty() || s.empty() || i >= t.size()) return std::string(t);
  std::string out(t.substr(0, i));
  while (t.size() - i >= s.size()) {
    // matchCase is inverted into same's folding flag. A match is replaced and skipped over whole,
    // so matches never overlap and replacement text is never rescanned: "aaa" with "aa" gives
    // "ba".
    if (same(t, i, s, !matchCase)) {
      out += r;
      i += s.size();
    } else if (static_cast<unsigned char>(t[i]) < 0x80) {
      out += t[i++];
    } else if (i + 1 < t.size()) {
      out += t.substr(i, 2);
      i += 2;
    } else {
      return out;  // a lone lead byte at the end is dropped
    }
  }
  // Once fewer bytes remain than s holds, the rest is copied unscanned. That is why "ab\x81" with
  // "zz" keeps its last byte, while with "b" the lone lead is dropped.
  return out + std::string(t.substr(i));
}

// Models splitText with a non-empty delimiter. With an empty one, i would never advance. Empty
// text gives no pieces.
std::vector<std::string> split(std::string_view t, std::string_view d) {
  std::vector<std::string> out;
  if (t.empty()) return out;
  std::size_t piece = 0, i = 0;
  while (t.size() - i >= d.size()) {
    if (same(t, i, d, false)) {
      out.emplace_back(t.substr(piece, i - piece));
      i += d.size();
      piece = i;
    } else if (static_cast<unsigned char>(t[i]) < 0x80) {
      ++i;
    } else if (i + 1 < t.size()) {
      i += 2;
    } else {
      break;
    }
  }
  // A trailing piece is added only when non-empty, so ",a," gives "" and "a". After a lone lead
  // ends the scan, that lead stays in the last piece.
  if (piece < t.size()) out.emplace_back(t.substr(piece));
  return out;
}

}  // namespace stepping

// Runs all four primitives on one input against the models. The trace shows the input whenever one
// assertion fails. replaceText gets an unlimited count ({}) and matchCase = !ic, so both sides
// fold alike.
void expectAsStepping(std::string_view t, std::string_view s, Opt start, bool ic) {
  SCOPED_TRACE(testing::PrintToString(t) + " " + testing::PrintToString(s) + " " +
               testing::PrintToString(start) + " " + testing::PrintToString(ic));
  ASSERT_EQ(findText(t, s, start, ic), stepping::find(t, s, start, ic));
  ASSERT_EQ(findTextReverse(t, s, start, ic), stepping::findReverse(t, s, start, ic));
  ASSERT_EQ(replaceText(t, s, "<>", start, {}, !ic), stepping::replace(t, s, "<>", start, !ic));
  // Splitting is checked only for a non-empty sought text, since the model would loop forever on
  // an empty delimiter. splitText never folds case, matching the model's false.
  if (!s.empty()) {
    std::vector<std::string> got;
    for (const Text& piece : splitText(t, s)) got.emplace_back(piece.view());
    ASSERT_EQ(got, stepping::split(t, s));
  }
}

TEST(Searching, AgreesWithTheSteppingScan) {
  // Few distinct bytes, so occurrences are many; 0x81 and 0xB0 are leads,
  // 'A' and 'a' a case pair that also stands as a trail byte.
  const std::string_view alphabet[] = {"a", "A", "b", "\x81", "\xB0", "\x81\x81\x81\x81"};
  // Fixed seed, so any failing round repeats exactly.
  std::mt19937 rng(14);
  for (int round = 0; round < 4000; ++round) {
    // Every 50th round (80 of the 4000) builds 900 pieces and allows sought texts of up to 400
    // bytes.
    const bool longOnes = round % 50 == 0;
    std::string t;
    const std::size_t pieces = longOnes ? 900 : rng() % 40;
    for (std::size_t i = 0; i < pieces; ++i) t += alphabet[rng() % std::size(alphabet)];
    // Sought texts cut from the text find something; some are made up.
    std::string s;
    if (!t.empty() && rng() % 4 != 0) {
      const std::size_t from = rng() % t.size();
      const std::size_t most = longOnes ? 400 : 8;
      // The length is 1..min(most, bytes left), so the cut is never empty and stays inside t.
      s = t.substr(from, 1 + rng() % std::min(most, t.size() - from));
    } else {
      for (std::size_t i = rng() % 4; i > 0; --i) s += alphabet[rng() % std::size(alphabet)];
    }
    // Starts range over -1..t.size()+1, covering negative, zero, inside and past-the-end
    // positions. About a third of rounds pass no start.
    const Opt start = rng() % 3 == 0 ? nullopt : Opt(static_cast<int>(rng() % (t.size() + 3)) - 1);
    expectAsStepping(t, s, start, rng() % 2 == 0);
  }
}

// Near matches everywhere: the byte search meets an occurrence, or nearly
// one, at every byte (and each occurrence on a trail byte is turned away).
TEST(Searching, NearMatchesEverywhere) {
  // Worked numbers: the single 'b' sits at offset 100,000, so the 10,001-byte match starts at
  // offset 90,000, which is position 90,001. In the doubled text the second 'b' is at offset
  // 200,001, giving position 190,002. The split yields one piece because the trailing empty piece
  // is dropped.
  const std::string as(100'000, 'a');
  const std::string sought = std::string(10'000, 'a') + "b";
  EXPECT_EQ(findText(as, sought), -1);
  // Folding cannot help here because no 'b' exists, so the search still fails.
  EXPECT_EQ(findText(as, "A" + sought.substr(1), {}, true), -1);
  EXPECT_EQ(findTextReverse(as, sought), -1);
  EXPECT_EQ(findText(as + "b", sought), 90'001);
  EXPECT_EQ(findTextReverse(as + "b" + as + "b", sought, {}, true), 190'002);
  EXPECT_EQ(replaceText(as + "b", sought, "-"), std::string(90'000, 'a') + "-");
  EXPECT_EQ(splitText(as + "b", sought).size(), 1u);

  // Every other byte a lead: "a" + lead ... occurs on every trail byte only.
  std::string pairs;
  for (int i = 0; i < 50'000; ++i)
    pairs +=
        "\x81"
        "a";
  // pairs repeats 81 61, so every 'a' in it is a trail byte. onTrail starts with 'a' and could
  // only line up on trail bytes.
  std::string onTrail = "a";
  for (int i = 0; i < 5'000; ++i)
    onTrail +=
        "\x81"
        "a";
  EXPECT_EQ(findText(pairs, onTrail), -1);
  EXPECT_EQ(findTextReverse(pairs, onTrail), -1);
  // With one 'a' in front, that 'a' is a one-byte character and the pairs after it line up, so
  // onTrail matches at 1.
  EXPECT_EQ(findText("a" + pairs, onTrail), 1);  // one byte more and it lines up
  EXPECT_EQ(findTextReverse("a" + pairs, onTrail), 1);
  EXPECT_EQ(replaceText(pairs, onTrail, "-"), pairs);
}

// A text over 2^31 - 1 bytes: positions past INT_MAX cannot be told, so a
// search that would give one gives -1 (never a wrapped, negative number).
// The text is untouched anonymous memory (zero bytes, which the primitives
// read like any other), so it costs address space, not memory.
TEST(Searching, PositionsPastIntMaxAreNotFound) {
  // 2^31 + 4096 bytes, just past INT_MAX. Only the few pages written below are touched.
  const std::size_t size = (std::size_t{1} << 31) + 4096;
  void* map =
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // GTEST_SKIP returns from the test, so nothing below runs without the mapping.
  if (map == MAP_FAILED) GTEST_SKIP() << "no room for a 2 GiB mapping";
  char* bytes = static_cast<char*>(map);
  const std::string_view text(bytes, size);
  const std::size_t last = INT_MAX - 1;  // the offset of position INT_MAX
  // Offset INT_MAX + 7 is position INT_MAX + 8, which cannot be returned as an int.
  bytes[last + 8] = 'x';
  EXPECT_EQ(findText(text, "x"), -1);
  EXPECT_EQ(findTextReverse(text, "x"), -1);
  bytes[last] = 'x';
  EXPECT_EQ(findText(text, "x"), INT_MAX);
  EXPECT_EQ(findTextReverse(text, "x"), -1);  // the last one lies past INT_MAX
  // With start INT_MAX only offsets below INT_MAX - 1 are searched, so the 'x' at that offset is
  // outside the range.
  EXPECT_EQ(findTextReverse(text, "x", INT_MAX), -1);
  bytes[100] = '[';
  EXPECT_EQ(textBetween(text, "[", "x"), "");
  bytes[last] = '[';
  EXPECT_EQ(textBetween(text, "[", "x", 200), "");  // the value would start past INT_MAX
  ::munmap(map, size);
}

// --- replacing -----------------------------------------------------------

struct ReplaceCase {
  // Like start, count is optional. A missing or negative count replaces every match, and 0
  // replaces none.
  std::string_view text, sought, replacement;
  Opt start, count;
  bool matchCase;
  std::string_view want;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text) << " " << testing::PrintToString(c.sought) << " "
      << testing::PrintToString(c.replacement) << " " << testing::PrintToString(c.start) << " "
      << testing::PrintToString(c.count) << " " << testing::PrintToString(c.matchCase);
}

class Replace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, Table) {
  const auto& c = GetParam();
  EXPECT_EQ(replaceText(c.text, c.sought, c.replacement, c.start, c.count, c.matchCase), c.want);
}

// Start 3 keeps the first two bytes as they are, and start 5 lies past the end. "\x81x" keeps its
// x because that x is a trail byte. With matchCase false, both header spellings fold to a match
// and are rewritten.
INSTANTIATE_TEST_SUITE_P(Table, Replace,
                         testing::Values(ReplaceCase{"aXbx", "x", "-", nullopt, nullopt, false, "a-b-"},
                                         ReplaceCase{"aXbx", "x", "-", nullopt, nullopt, true, "aXb-"},
                                         ReplaceCase{"aXbx", "x", "", nullopt, nullopt, true, "aXb"},
                                         ReplaceCase{"xxxx", "x", "-", 3, nullopt, true, "xx--"},
                                         ReplaceCase{"aaa", "aa", "b", nullopt, nullopt, true, "ba"},
                                         ReplaceCase{"aaaa", "a", "aa", nullopt, nullopt, true, "aaaaaaaa"},
                                         ReplaceCase{"xxxx", "x", "-", nullopt, 2, true, "--xx"},
                                         ReplaceCase{"xxxx", "x", "-", nullopt, -1, true, "----"},
                                         ReplaceCase{"xxxx", "x", "-", nullopt, 0, true, "xxxx"},
                                         ReplaceCase{"xxxx", "x", "-", 5, nullopt, true, "xxxx"},
                                         ReplaceCase{"", "x", "-", nullopt, nullopt, true, ""},
                                         ReplaceCase{"abc", "", "-", nullopt, nullopt, true, "abc"},
                                         ReplaceCase{"\x81x"
                                                     "x",
                                                     "x", "-", nullopt, nullopt, true, "\x81x-"},
                                         ReplaceCase{"ab\x81", "b", "B", nullopt, nullopt, true, "aB"},
                                         ReplaceCase{"ab\x81", "zz", "B", nullopt, nullopt, true, "ab\x81"},
                                         ReplaceCase{"Set-COOKIE: a\r\nset-cookie: b", "Set-Cookie",
                                                     "Set-Cookie", nullopt, nullopt, false,
                                                     "Set-Cookie: a\r\nSet-Cookie: b"}));

// --- splitting -----------------------------------------------------------

struct SplitCase {
  std::string_view text;
  // A missing delimiter acts as a comma, as the "a,b" case shows.
  std::optional<std::string_view> delimiter;
  Opt max;
  std::vector<std::string> want;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text) << " " << testing::PrintToString(c.delimiter) << " "
      << testing::PrintToString(c.max);
}

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, Table) {
  const auto& c = GetParam();
  std::vector<std::string> got;
  for (const Text& t : splitText(c.text, c.delimiter, c.max)) got.emplace_back(t.view());
  EXPECT_EQ(got, c.want);
}

// max keeps only the first max pieces, and 0 or a negative max gives none. "aXb" with "x" stays
// whole because splitting never folds case.
INSTANTIATE_TEST_SUITE_P(Table, Split,
                         testing::Values(SplitCase{"a,,b", ",", nullopt, {"a", "", "b"}},
                                         SplitCase{",a,", ",", nullopt, {"", "a"}},
                                         SplitCase{",", ",", nullopt, {""}}, SplitCase{"", ",", nullopt, {}},
                                         SplitCase{"abc", "", nullopt, {"abc"}},
                                         SplitCase{"a,b", nullopt, nullopt, {"a", "b"}},
                                         SplitCase{"a;b;c", ";", 2, {"a", "b"}},
                                         SplitCase{"a;b;c", ";", 0, {}}, SplitCase{"a;b;c", ";", -3, {}},
                                         SplitCase{"a\r\nb\r\n\r\n", "\r\n", nullopt, {"a", "b", ""}},
                                         SplitCase{"aXb", "x", nullopt, {"aXb"}},
                                         // The trail byte 0x2C of a two-byte character is no comma.
                                         SplitCase{"\x81,a,b", ",", nullopt, {"\x81,a", "b"}}));

// --- spaces, case, width -------------------------------------------------

struct MapCase {
  std::string_view in, want;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << testing::PrintToString(c.in); }

class Trim : public testing::TestWithParam<MapCase> {};
TEST_P(Trim, Table) { EXPECT_EQ(trimBoth(GetParam().in), GetParam().want); }
// Tabs are not spaces for trimBoth, while a trailing lone lead byte is removed.
INSTANTIATE_TEST_SUITE_P(Table, Trim,
                         testing::Values(MapCase{"\xA1\xA1x \r\n", "x \r\n"}, MapCase{"  a b  ", "a b"},
                                         MapCase{"\xA1\xA1\xA1\xA1", ""}, MapCase{"\ta\t", "\ta\t"},
                                         MapCase{"a \xA1\xA1 ", "a"}, MapCase{"a\x81", "a"},
                                         // 0xA1 0xA1 inside "\xB0\xA1\xA1\xA1" is not a space:
                                         // the characters are B0 A1 and A1 A1.
                                         MapCase{"\xB0\xA1\xA1\xA1", "\xB0\xA1"}, MapCase{"", ""}));

class RemoveSpaces : public testing::TestWithParam<MapCase> {};
TEST_P(RemoveSpaces, Table) { EXPECT_EQ(removeAllSpaces(GetParam().in), GetParam().want); }
// Only ' ' and the A1 A1 character are removed; tab, CR and LF stay, and a trailing lone lead is
// dropped.
INSTANTIATE_TEST_SUITE_P(Table, RemoveSpaces,
                         testing::Values(MapCase{"a b\xA1\xA1"
                                                 "c\t\r\n",
                                                 "abc\t\r\n"},
                                         MapCase{"\xB0\xA1\xA1\xA1 x", "\xB0\xA1x"}, MapCase{"a\x81", "a"}));

TEST(ToLowerCase, FoldsOnlyAsciiUppercaseOneByteCharacters) {
  // Bytes 0x80 and up are checked only as trail bytes, never alone.
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const char want = (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 0x20) : static_cast<char>(b);
    if (b < 0x80) {
      EXPECT_EQ(toLowerCase(one), std::string(1, want)) << b;
    }
    // As a trail byte it is never folded.
    const std::string two = std::string("\x81") + one;
    EXPECT_EQ(toLowerCase(two), two) << b;
  }
  // In "\xC4\x41X" the 'A' is a trail byte and stays, while the last 'X' is a one-byte character
  // and is folded.
  EXPECT_EQ(toLowerCase("HTTP://A.B/\xC4\x41X"), "http://a.b/\xC4\x41x");
}

TEST(WidthFolding, EveryByteValue) {
  for (int b = 1; b < 0x80; ++b) {
    const std::string one(1, static_cast<char>(b));
    const Text full = toFullWidth(one);
    // Only 0x20..0x7E widen, each to two bytes. Control bytes come back unchanged.
    if (b >= 0x20 && b <= 0x7E) {
      ASSERT_EQ(full.size(), 2u) << b;
      EXPECT_EQ(toHalfWidth(full), one) << b;  // printable ASCII round-trips
    } else {
      EXPECT_EQ(full, one) << b;
    }
  }
  EXPECT_EQ(toFullWidth("a~ "), "\xA3\xE1\xA1\xAB\xA1\xA1");
  EXPECT_EQ(toFullWidth("Malto-RK"), "\xA3\xCD\xA3\xE1\xA3\xEC\xA3\xF4\xA3\xEF\xA3\xAD\xA3\xD2\xA3\xCB");
  // Two different two-byte characters both give '*', so the half-width fold is not one-to-one.
  EXPECT_EQ(toHalfWidth("\xA1\xEE\xA1\xEF\xA3\xFE\xD6\xD0"), "**\x7E\xD6\xD0");
  // A trailing lone lead byte is dropped by toFullWidth, as it is by toHalfWidth on the next line.
  EXPECT_EQ(toFullWidth("\xD6\xD0x\x81"), "\xD6\xD0\xA3\xF8");
  EXPECT_EQ(toHalfWidth("x\xA3"), "x");
}

// --- numbers ---------------------------------------------------------------

struct IntCase {
  std::string_view text;
  int32_t want;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class ToInt : public testing::TestWithParam<IntCase> {};
TEST_P(ToInt, Table) { EXPECT_EQ(toInt(GetParam().text), GetParam().want) << GetParam().text; }
// Parsing skips leading spaces and full-width blanks, and reads a sign only when a digit follows
// it directly ("- 5" gives 0). It reads full-width digits too, and stops at the first other byte,
// so "0x1A" gives 0. Overflow wraps modulo 2^32: 4294967297 is 2^32 + 1, giving 1, and 10^20 - 1
// leaves 1661992959.
INSTANTIATE_TEST_SUITE_P(Table, ToInt,
                         testing::Values(IntCase{" 12ab", 12}, IntCase{"", 0}, IntCase{"0x1A", 0},
                                         IntCase{"\xA3\xB1\xA3\xB2", 12}, IntCase{"-7", -7}, IntCase{"+8", 8},
                                         IntCase{"\t\n\r 9", 9}, IntCase{"4294967297", 1},
                                         IntCase{"2147483648", INT32_MIN}, IntCase{"\xA1\xA1-\xA3\xB5", -5},
                                         IntCase{"- 5", 0}, IntCase{"99999999999999999999", 1661992959}));

TEST(IntToText, ShortestDecimal) {
  EXPECT_EQ(intToText(-12), "-12");
  EXPECT_EQ(intToText(0), "0");
  EXPECT_EQ(intToText(INT32_MIN), "-2147483648");
}

// --- cutting, buffers, bytes ----------------------------------------------

TEST(Cutting, ByteRules) {
  // midText takes a 1-based start and a length. A start of 0 or past the end gives "", and a
  // length beyond the end is cut short.
  EXPECT_EQ(midText("abc", 3, 5), "c");
  EXPECT_EQ(midText("abc", 4, 1), "");
  EXPECT_EQ(midText("abc", 0, 2), "");
  EXPECT_EQ(midText("abc", 2, INT32_MAX), "bc");
  EXPECT_EQ(leftText("abc", 5), "abc");
  EXPECT_EQ(leftText("abc", -1), "");
  EXPECT_EQ(rightText("abc", 0), "");
  EXPECT_EQ(rightText("abc", 2), "bc");
  EXPECT_EQ(rightText("\xD6\xD0", 1), "\xD0");  // cuts bytes, may split a character
  EXPECT_EQ(concatText({"a", "", "bc"}), "abc");
}

TEST(CompareText, UnsignedBytesShorterFirst) {
  // Bytes compare unsigned, so 0x81 sorts after 'a'. A prefix sorts first, and there is no case
  // folding, so 'A' sorts before 'a'.
  EXPECT_EQ(compareText("a", "a"), 0);
  EXPECT_EQ(compareText("a", "ab"), -1);
  EXPECT_EQ(compareText("\x81", "a"), 1);
  EXPECT_EQ(compareText("A", "a"), -1);
  EXPECT_EQ(compareText("", ""), 0);
}

TEST(TextValue, CutAtFirstZeroByte) {
  // A Text ends at its first zero byte, while Bytes keeps zeros.
  EXPECT_EQ(bytesToText(Bytes(std::string_view("a\0b", 3))), "a");
  EXPECT_EQ(Text(std::string("x\0y", 3)).size(), 1u);
  // A null pointer makes an empty Text.
  EXPECT_EQ(Text(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(blankText(3), "   ");
  EXPECT_EQ(blankText(0), "");
  // Code 0 gives "" because a Text cannot hold a zero byte.
  EXPECT_EQ(charFromCode(0), "");
  EXPECT_EQ(charFromCode(0x41), "A");
}

TEST(BytesValue, LengthsAndEquality) {
  const Bytes abc(std::string_view("a\0c", 3));
  // Bytes counts the zero byte, so the length is 3.
  EXPECT_EQ(bytesLength(abc), 3);
  // A negative length gives empty Bytes, and a length past the end keeps everything.
  EXPECT_TRUE(bytesLeft(abc, -1).empty());
  EXPECT_EQ(bytesLeft(abc, 9), abc);
  EXPECT_EQ(bytesLeft(abc, 2), Bytes(std::string_view("a\0", 2)));
  EXPECT_EQ(blankBytes(2), Bytes(std::string_view("\0\0", 2)));
  EXPECT_TRUE(blankBytes(-2).empty());
  EXPECT_TRUE(bytesEqual(concatBytes({abc.view(), ""}), abc));
  EXPECT_FALSE(bytesEqual(abc, Bytes()));
  EXPECT_TRUE(bytesEqual(Bytes(), concatBytes({})));
  EXPECT_EQ(textToBytes("hi"), Bytes(std::string_view("hi")));
  // Every value is ORed together: 0x80000000 | 0x10 | 0x4000 is 0x80004010.
  EXPECT_EQ(bitOr({INT32_MIN, 0x10, 0x4000}), static_cast<int32_t>(0x80004010));
}

TEST(ExecutableName, NoFolder) {
  // Passes only when the test binary is named text_tests. The name carries no folder.
  const Text name = executableName();
  EXPECT_EQ(name, "text_tests");
}

}  // namespace
}  // namespace srcpick
