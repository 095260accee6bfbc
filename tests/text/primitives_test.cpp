#include "text/primitives.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace srcpick {
namespace {

using std::nullopt;
using Opt = std::optional<int>;

// --- searching -----------------------------------------------------------

struct FindCase {
  std::string_view text, sought;
  Opt start;
  bool ignoreCase;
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

// --- replacing -----------------------------------------------------------

struct ReplaceCase {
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
INSTANTIATE_TEST_SUITE_P(Table, Trim,
                         testing::Values(MapCase{"\xA1\xA1x \r\n", "x \r\n"}, MapCase{"  a b  ", "a b"},
                                         MapCase{"\xA1\xA1\xA1\xA1", ""}, MapCase{"\ta\t", "\ta\t"},
                                         MapCase{"a \xA1\xA1 ", "a"}, MapCase{"a\x81", "a"},
                                         // 0xA1 0xA1 inside "\xB0\xA1\xA1\xA1" is not a space:
                                         // the characters are B0 A1 and A1 A1.
                                         MapCase{"\xB0\xA1\xA1\xA1", "\xB0\xA1"}, MapCase{"", ""}));

class RemoveSpaces : public testing::TestWithParam<MapCase> {};
TEST_P(RemoveSpaces, Table) { EXPECT_EQ(removeAllSpaces(GetParam().in), GetParam().want); }
INSTANTIATE_TEST_SUITE_P(Table, RemoveSpaces,
                         testing::Values(MapCase{"a b\xA1\xA1"
                                                 "c\t\r\n",
                                                 "abc\t\r\n"},
                                         MapCase{"\xB0\xA1\xA1\xA1 x", "\xB0\xA1x"}, MapCase{"a\x81", "a"}));

TEST(ToLowerCase, FoldsOnlyAsciiUppercaseOneByteCharacters) {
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
  EXPECT_EQ(toLowerCase("HTTP://A.B/\xC4\x41X"), "http://a.b/\xC4\x41x");
}

TEST(WidthFolding, EveryByteValue) {
  for (int b = 1; b < 0x80; ++b) {
    const std::string one(1, static_cast<char>(b));
    const Text full = toFullWidth(one);
    if (b >= 0x20 && b <= 0x7E) {
      ASSERT_EQ(full.size(), 2u) << b;
      EXPECT_EQ(toHalfWidth(full), one) << b;  // printable ASCII round-trips
    } else {
      EXPECT_EQ(full, one) << b;
    }
  }
  EXPECT_EQ(toFullWidth("a~ "), "\xA3\xE1\xA1\xAB\xA1\xA1");
  EXPECT_EQ(toFullWidth("Malto-RK"), "\xA3\xCD\xA3\xE1\xA3\xEC\xA3\xF4\xA3\xEF\xA3\xAD\xA3\xD2\xA3\xCB");
  EXPECT_EQ(toHalfWidth("\xA1\xEE\xA1\xEF\xA3\xFE\xD6\xD0"), "**\x7E\xD6\xD0");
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
  EXPECT_EQ(compareText("a", "a"), 0);
  EXPECT_EQ(compareText("a", "ab"), -1);
  EXPECT_EQ(compareText("\x81", "a"), 1);
  EXPECT_EQ(compareText("A", "a"), -1);
  EXPECT_EQ(compareText("", ""), 0);
}

TEST(TextValue, CutAtFirstZeroByte) {
  EXPECT_EQ(bytesToText(Bytes(std::string_view("a\0b", 3))), "a");
  EXPECT_EQ(Text(std::string("x\0y", 3)).size(), 1u);
  EXPECT_EQ(Text(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(blankText(3), "   ");
  EXPECT_EQ(blankText(0), "");
  EXPECT_EQ(charFromCode(0), "");
  EXPECT_EQ(charFromCode(0x41), "A");
}

TEST(BytesValue, LengthsAndEquality) {
  const Bytes abc(std::string_view("a\0c", 3));
  EXPECT_EQ(bytesLength(abc), 3);
  EXPECT_TRUE(bytesLeft(abc, -1).empty());
  EXPECT_EQ(bytesLeft(abc, 9), abc);
  EXPECT_EQ(bytesLeft(abc, 2), Bytes(std::string_view("a\0", 2)));
  EXPECT_EQ(blankBytes(2), Bytes(std::string_view("\0\0", 2)));
  EXPECT_TRUE(blankBytes(-2).empty());
  EXPECT_TRUE(bytesEqual(concatBytes({abc.view(), ""}), abc));
  EXPECT_FALSE(bytesEqual(abc, Bytes()));
  EXPECT_TRUE(bytesEqual(Bytes(), concatBytes({})));
  EXPECT_EQ(textToBytes("hi"), Bytes(std::string_view("hi")));
  EXPECT_EQ(bitOr({INT32_MIN, 0x10, 0x4000}), static_cast<int32_t>(0x80004010));
}

TEST(ExecutableName, NoFolder) {
  const Text name = executableName();
  EXPECT_EQ(name, "text_tests");
}

}  // namespace
}  // namespace srcpick
