/*
 * Tests textBetween, which returns the text after the first before marker up to the next after
 * marker. It also tests headerValue, which returns what follows the first colon with spaces
 * trimmed from both ends. The cases fix the empty results for missing, unclosed or empty markers,
 * and ASCII case folding. They also fix 1-based start positions, and that a marker byte sitting
 * inside a two-byte character does not count.
 */
#include "text/markers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace srcpick {
namespace {

struct BetweenCase {
  std::string_view text, before, after;
  bool ignoreCase;
  std::string_view want;
};

void PrintTo(const BetweenCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text) << " " << testing::PrintToString(c.before) << " "
      << testing::PrintToString(c.after) << " " << testing::PrintToString(c.ignoreCase);
}

class TextBetween : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetween, CutsBetweenMarkers) {
  const auto& c = GetParam();
  // The fourth argument {} leaves the start position at its default.
  EXPECT_EQ(textBetween(c.text, c.before, c.after, {}, c.ignoreCase), c.want)
      << "text=" << c.text << " before=" << c.before << " after=" << c.after;
}

// An empty before marker means the text's beginning ("ab;c" gives "ab"), while an empty after
// marker gives "". With ignoreCase false, "user-agent:" does not match "USER-AGENT:", so the
// result is "".
INSTANTIATE_TEST_SUITE_P(
    Table, TextBetween,
    testing::Values(BetweenCase{"a[b]c", "[", "]", false, "b"}, BetweenCase{"a[]c", "[", "]", false, ""},
                    BetweenCase{"a[bc", "[", "]", false, ""}, BetweenCase{"abc", "[", "]", false, ""},
                    BetweenCase{"x=1;y=2;", "=", ";", false, "1"}, BetweenCase{"ab[", "[", "]", false, ""},
                    BetweenCase{"ab;c", "", ";", false, "ab"}, BetweenCase{"a[b]c", "[", "", false, ""},
                    BetweenCase{"name=\"v\"", "name=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5", false, "v"},
                    BetweenCase{"USER-AGENT: x;", "user-agent:", ";", true, " x"},
                    BetweenCase{"USER-AGENT: x;", "user-agent:", ";", false, ""},
                    // The marker's trail byte 0x5D (']') must not close the value.
                    BetweenCase{"[\x81\x5D]", "[", "]", false, "\x81\x5D"}));

TEST(TextBetween, StartPositionSkipsEarlierMarkers) {
  // Start is a 1-based position. Position 4 is the first ';', so the next "=" is the one before
  // "2".
  EXPECT_EQ(textBetween("x=1;y=2;", "=", ";", 4), "2");
  // A negative start acts like the beginning.
  EXPECT_EQ(textBetween("x=1;", "=", ";", -5), "1");
  // A start past the end gives "" even when the before marker is empty.
  EXPECT_EQ(textBetween("x=1;", "", ";", 9), "");
}

struct HeaderCase {
  std::string_view text, want;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class HeaderValue : public testing::TestWithParam<HeaderCase> {};

// Trailing CR and LF are kept ("v \r\n"), while trailing ASCII spaces and the A1 A1 pair are
// removed. Text without a colon gives "".
TEST_P(HeaderValue, TrimsAfterFirstColon) { EXPECT_EQ(headerValue(GetParam().text), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Table, HeaderValue,
                         testing::Values(HeaderCase{"User-Agent:  abc ", "abc"}, HeaderCase{"a:b:c", "b:c"},
                                         HeaderCase{"Name:", ""}, HeaderCase{"no colon", ""},
                                         HeaderCase{"k: v \r\n", "v \r\n"},
                                         HeaderCase{"k:\xA1\xA1v\xA1\xA1", "v"}));

}  // namespace
}  // namespace srcpick
