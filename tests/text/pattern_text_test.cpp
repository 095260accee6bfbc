/*
 * Checks that patternFromUtf8 and patternFromUtf16 turn user text into 936 pattern text. Each
 * character with no 936 form is written as the escaped question mark \? and recorded, in order, in
 * unmappable. A question mark the user typed stays unescaped. Invalid UTF-8 and unpaired
 * surrogates are recorded as U+FFFD, and the byte order mark U+FEFF counts as unmappable.
 */
#include "text/pattern_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace srcpick {
namespace {

struct PatternCase {
  const char* name;
  std::string utf8;
  std::string text;  // the 936 pattern text
  // In every case here, the nth \? in text stands for the nth character of unmappable.
  std::u32string unmappable;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class PatternFromUtf8 : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternFromUtf8, UnmappableCharactersBecomeTheLiteralQuestionMark) {
  const PatternCase& c = GetParam();
  const PatternText p = patternFromUtf8(c.utf8);
  EXPECT_EQ(p.text, c.text);
  EXPECT_EQ(p.unmappable, c.unmappable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PatternFromUtf8,
    testing::Values(PatternCase{"Emoji", "Z\xF0\x9F\x98\x80", "Z\\?", U"\U0001F600"},
                    PatternCase{"EmojiAlone", "\xF0\x9F\x98\x80", "\\?", U"\U0001F600"},
                    PatternCase{"TypedQuestionMarkStays", "a?b", "a?b", U""},
                    PatternCase{"Mappable", "\xE4\xB8\xAD<t>", "\xD6\xD0<t>", U""},
                    PatternCase{"ZeroWidthAndHangul", "\xE2\x80\x8B\xEA\xB0\x80", "\\?\\?", U"\u200B\uAC00"},
                    PatternCase{"InvalidUtf8",
                                "a\xC0"
                                "b",
                                "a\\?b", U"\uFFFD"},
                    PatternCase{"Empty", "", "", U""}),
    [](const testing::TestParamInfo<PatternCase>& tc) { return std::string(tc.param.name); });

TEST(PatternFromUtf16, UnpairedSurrogatesAndTheMarkAreUnmappable) {
  // D800 is followed by 'x', so it is unpaired and is recorded as U+FFFD. U+FEFF becomes the other
  // \?, while 'x' passes through.
  const PatternText p = patternFromUtf16(u"\u4E2D\uFEFF\xD800x");
  EXPECT_EQ(p.text, "\xD6\xD0\\?\\?x");
  EXPECT_EQ(p.unmappable, U"\uFEFF\uFFFD");
}

}  // namespace
}  // namespace srcpick
