/*
 * Tests what is learned from a pair of markers. requiredLiteral gives the text every match must
 * hold and whether that text begins the match. isLineLocalPattern and patternInfo say whether a
 * match can never cross a line end. isLineLocal, in the cases shown, accepts plain texts and
 * refuses pattern syntax, anchors and line ends.
 */
#include "extract/plan.h"

#include <gtest/gtest.h>

#include <string>

#include "regex/pattern_info.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

struct RequiredCase {
  const char* before;
  const char* after;
  const char* text;
  bool atStart;
  // lineLocalPattern is the expected isLineLocalPattern answer for the same pair of markers.
  bool lineLocalPattern;
};

// The text every match holds, and whether a source may be searched only in
// the lines that hold it: a wrong answer here loses matches, so the table
// holds the traps (quantifiers, alternatives, classes that reach a line end).
TEST(RequiredLiteral, IsHeldByEveryMatch) {
  // The required text may come from the after-marker, as with "[a-z]+" and "</b>", and is then not
  // at the start. An empty text means nothing is required.
  const RequiredCase cases[] = {
      {"id=[0-9]", ";", "id=", true, true},
      {"href=\"/p/\\d+", "\"", "href=\"/p/", true, true},
      {"href=#引号/p/\\d+", "#引号", "href=\"/p/", true, true},
      {"[a-z]+", "</b>", "</b>", false, true},
      {"ab*", "c", "a", true, true},
      {"ab{2}", "\\d", "a", true, true},
      {"a|b", "c", "", false, false},
      {"a", "(b|c)", "", false, false},
      {"\\bid=", ";", ";", false, true},
      {"[i]d", "\\d", "", false, false},
      {"id=\\s", ";", "id=", true, false},   // \s reaches a line end
      {"id=[^;]", ";", "id=", true, false},  // so does a negated class
      {"id=\\D", ";", "id=", true, false},
      {"id=\\n", ";", "id=", true, false},
      {"id=[\\x00-\\x20]", ";", "id=", true, false},
      {"id=.", ";", "id=", true, true},
      {"价格：\\d", "元", "", false, false},  // only ASCII is required
  };
  for (const RequiredCase& c : cases) {
    const Text before = utf8ToGbk(c.before), after = utf8ToGbk(c.after);
    SCOPED_TRACE(std::string(c.before) + " ... " + c.after);
    const RequiredLiteral need = requiredLiteral(before.view(), after.view());
    EXPECT_EQ(need.text, c.text);
    // With no required text, atStart carries no meaning, so it is not compared.
    if (!need.text.empty()) {
      EXPECT_EQ(need.atStart, c.atStart);
    }
    EXPECT_EQ(isLineLocalPattern(before.view(), after.view()), c.lineLocalPattern);
  }
}

// Every pattern in the table must parse, so withinLines is judged only on valid patterns. An
// invalid pattern reports false for both fields.
TEST(PatternInfo, SaysWhetherMatchesStayWithinLines) {
  const std::pair<const char*, bool> cases[] = {
      {"a.b", true},     {"a\\sb", false},    {"a\\Sb", true},     {"a[^x]b", false},
      {"a[\\n]", false}, {"a\\x0a", false},   {"a\\u2028", false}, {"a\\cJ", false},
      {"a\\r", false},   {"(?=\\n)a", false}, {"a(?!b)", true},    {"^a$", true},
      {"(a)\\1", true},  {"[\\d]", true},     {"[\\W]", false},    {"a[\\t-\\r]", false},
  };
  for (const auto& [pattern, within] : cases) {
    EXPECT_EQ(patternInfo(pattern).withinLines, within) << pattern;
    EXPECT_TRUE(patternInfo(pattern).valid) << pattern;
  }
  EXPECT_FALSE(patternInfo("a(").valid);
  EXPECT_FALSE(patternInfo("a(").withinLines);
}

struct LineLocalCase {
  const char* before;
  const char* after;
  bool lineLocal;
};

class LineLocal : public testing::TestWithParam<LineLocalCase> {};

TEST_P(LineLocal, OnlyPlainTextsQualify) {
  // Both markers are converted to 936 first, the form in which the window holds them.
  EXPECT_EQ(isLineLocal(utf8ToGbk(GetParam().before), utf8ToGbk(GetParam().after)), GetParam().lineLocal);
}

// An empty before-text passes when the after-text is plain, but two empty markers do not. Anchors,
// lookbehind, alternatives, a dot, a quantifier, a tab and a newline each disqualify a pair.
INSTANTIATE_TEST_SUITE_P(
    SourceExtraction, LineLocal,
    testing::Values(LineLocalCase{"id=", ";", true}, LineLocalCase{"<title>", "</title>", true},
                    LineLocalCase{"title=#引号", "#引号", true}, LineLocalCase{"价格：", "元", true},
                    LineLocalCase{"a-b_c@d!e%f&g'h,i/j:k~l`m", "x", true},
                    // 乗 is 0x81 '\\' and 亅 is 0x81 '|' in 936: still one literal character each
                    LineLocalCase{"乗", "亅乕", true}, LineLocalCase{"", ";", true},
                    LineLocalCase{"", "", false}, LineLocalCase{"a\\s", ";", false},
                    LineLocalCase{"id", "[^;]", false}, LineLocalCase{"^id", ";", false},
                    LineLocalCase{"id", ";$", false}, LineLocalCase{"(?<=x)id", ";", false},
                    LineLocalCase{"id", "x|\\n", false}, LineLocalCase{"a.c", ";", false},
                    LineLocalCase{"a*", ";", false}, LineLocalCase{"a\tb", ";", false},
                    LineLocalCase{"id", ";\n", false}));

}  // namespace
}  // namespace srcpick
