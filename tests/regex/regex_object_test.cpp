/*
 * Checks RegexObject's observable contract. create compiles a pattern over a page 936 subject,
 * with optional case, multi-line, global and quote-marker flags, and stores the matches.
 * matchCount, matchText, subMatchText, matchSpan and replace then read those stored results back.
 * Parameterized tables cover the dialect, refused patterns, the position search and replacement
 * expansion. Plain tests cover what is left after a refusal, destroy, copy and move. Each create
 * replaces the previous result, so several tests make a successful create first and then check
 * that none of it survives.
 */
#include "regex/regex_object.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace srcpick {
namespace {

using std::nullopt;
using OptBool = std::optional<bool>;

// Code page 936 spellings of the non-ASCII characters used below.
#define ZH "\xD6\xD0"                   // 中 U+4E2D
#define WEN "\xCE\xC4"                  // 文 U+6587
#define QUOTE_MARK "#\xD2\xFD\xBA\xC5"  // #引号
#define SIGMA_UP "\xA6\xB2"             // Σ
#define SIGMA_LOW "\xA6\xD2"            // σ
#define DE_UP "\xA7\xA5"                // Д
#define DE_LOW "\xA7\xD5"               // д
#define FW_A_UP "\xA3\xC1"              // Ａ
#define FW_A_LOW "\xA3\xE1"             // ａ
#define FW_ONE "\xA3\xB1"               // １
#define FW_SPACE "\xA1\xA1"             // full-width space

// Match indices are 1-based, so the loop runs from 1 to matchCount inclusive. The result is empty
// when there is no match; str() turns each Text into a std::string for comparison.
std::vector<std::string> allMatches(const RegexObject& r) {
  std::vector<std::string> out;
  for (int i = 1; i <= r.matchCount(); ++i) out.push_back(r.matchText(i).str());
  return out;
}

// --- the dialect ------------------------------------------------------------

struct DialectCase {
  const char* name;
  std::string_view pattern, subject;
  // nullopt passes no value, so create falls back to its defaults. This lets the table tell an
  // unset flag apart from an explicit false.
  OptBool caseSensitive, multiline, global;
  std::vector<std::string> matches;
};

// gtest prints a parameter with this overload. Printing only the name keeps failure output free of
// raw double-byte subjects.
void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.name; }

class Dialect : public testing::TestWithParam<DialectCase> {};

TEST_P(Dialect, Matches) {
  const auto& c = GetParam();
  RegexObject r;
  // The optional flags go through unchanged, so rows with nullopt exercise create's defaults.
  ASSERT_TRUE(r.create(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global));
  EXPECT_EQ(allMatches(r), c.matches);
  // A successful create must also report kDone rather than an outcome left over from an earlier or
  // cut-short run.
  EXPECT_EQ(r.outcome(), RegexOutcome::kDone);
}

// gtest uses the row name as the test name, so every name must be unique and a valid identifier.
std::string dialectName(const testing::TestParamInfo<DialectCase>& tc) { return tc.param.name; }

// In SubjectCutAtZeroByte the view spans three bytes, one of them zero. The expected empty result
// shows that the subject stops at the zero byte and the "b" after it is never searched.
INSTANTIATE_TEST_SUITE_P(
    Table, Dialect,
    testing::Values(
        // Case: ignored unless caseSensitive is given as true.
        DialectCase{"CaseIgnoredByDefault", "A", "aA", nullopt, nullopt, nullopt, {"a", "A"}},
        DialectCase{"CaseIgnoredWhenFalse", "A", "aA", false, nullopt, nullopt, {"a", "A"}},
        DialectCase{"CaseKeptWhenTrue", "A", "aA", true, nullopt, nullopt, {"A"}},
        // Folding reaches beyond ASCII...
        DialectCase{"GreekFolds",
                    SIGMA_LOW,
                    SIGMA_UP "x" SIGMA_LOW,
                    nullopt,
                    nullopt,
                    nullopt,
                    {SIGMA_UP, SIGMA_LOW}},
        DialectCase{"CyrillicFolds", DE_UP, "x" DE_LOW, nullopt, nullopt, nullopt, {DE_LOW}},
        DialectCase{
            "FullWidthFolds", FW_A_LOW "+", FW_A_UP FW_A_LOW, nullopt, nullopt, nullopt, {FW_A_UP FW_A_LOW}},
        DialectCase{"GreekKeptWhenCaseSensitive", SIGMA_LOW, SIGMA_UP, true, nullopt, nullopt, {}},
        // ...while the classes stay ASCII.
        DialectCase{"WordIsAscii", "\\w+", ZH "ab" WEN "c", nullopt, nullopt, nullopt, {"ab", "c"}},
        DialectCase{"DigitIsAscii", "\\d", FW_ONE "1", nullopt, nullopt, nullopt, {"1"}},
        DialectCase{"SpaceIsAscii", "\\s", FW_SPACE "\t", nullopt, nullopt, nullopt, {"\t"}},
        DialectCase{"BoundaryIsAscii", "\\bb", ZH "b ab b", nullopt, nullopt, nullopt, {"b", "b"}},
        // "." matches neither LF nor CR, in any mode.
        DialectCase{"DotSkipsLf", "a.b", "a\nb", nullopt, nullopt, nullopt, {}},
        DialectCase{"DotSkipsCr", "a.b", "a\rb", nullopt, nullopt, nullopt, {}},
        DialectCase{
            "DotTakesOthers", "a.b", "a" ZH "b a\tb", nullopt, nullopt, nullopt, {"a" ZH "b", "a\tb"}},
        // Anchors: lines in multi-line mode (the default), the whole text otherwise.
        DialectCase{
            "CaretAtLineStarts", "^\\w", "a\nb\r\nc\rd", nullopt, nullopt, nullopt, {"a", "b", "c", "d"}},
        DialectCase{
            "DollarAtLineEnds", "\\w$", "a\nb\r\nc\rd", nullopt, nullopt, nullopt, {"a", "b", "c", "d"}},
        DialectCase{"CaretAtTextStartOnly", "^\\w", "a\nb", nullopt, false, nullopt, {"a"}},
        DialectCase{"DollarAtTextEndOnly", "\\w$", "a\nb", nullopt, false, nullopt, {"b"}},
        DialectCase{"WholeLineCrLf", "^b$", "a\r\nb\r\nc", nullopt, nullopt, nullopt, {"b"}},
        DialectCase{"CaretAfterFinalBreak", "^", "a\n", nullopt, nullopt, nullopt, {"", ""}},
        // Escapes of the script dialect.
        DialectCase{"UnicodeEscape", "\\u4E2d", "a" ZH, nullopt, nullopt, nullopt, {ZH}},
        DialectCase{"HexEscape", "\\x41\\x62", "aB Ab", true, nullopt, nullopt, {"Ab"}},
        DialectCase{"EmptyClassMatchesNothing", "a[]", "a", nullopt, nullopt, nullopt, {}},
        DialectCase{"NegatedEmptyClassMatchesAll", "[^]", "a\n", nullopt, nullopt, nullopt, {"a", "\n"}},
        // A back-reference to a group that took no part matches "".
        DialectCase{"UnsetBackReference", "(a)?b\\1", "b", nullopt, nullopt, nullopt, {"b"}},
        // Global scan: after an empty match move on by one unit.
        DialectCase{"LazyOptionalGivesEmpties", "a??", "aa", nullopt, nullopt, nullopt, {"", "", ""}},
        DialectCase{"StarAfterEmpty", "a*", "baa", nullopt, nullopt, nullopt, {"", "aa", ""}},
        DialectCase{"EmptyPatternEverywhere", "", ZH "a", nullopt, nullopt, nullopt, {"", "", ""}},
        DialectCase{"FirstOnlyWhenNotGlobal", "a", "aaa", nullopt, nullopt, false, {"a"}},
        // The extract command's pattern, lazy and line-bound.
        DialectCase{"ExtractPattern",
                    "id=.*?;",
                    "x ID=1;id=" ZH ";\nid=2\n;",
                    nullopt,
                    nullopt,
                    nullopt,
                    {"ID=1;", "id=" ZH ";"}},
        DialectCase{"SubjectCutAtZeroByte", "b", std::string_view("a\0b", 3), nullopt, nullopt, nullopt, {}}),
    dialectName);

// --- create's options and the quote marker ---------------------------------------

TEST(RegexObject, QuoteMarkerBecomesQuoteOnlyWhenAsked) {
  RegexObject r;
  // The subject holds one value in ordinary double quotes and one in the marker, so either reading
  // of the pattern finds exactly one match.
  const std::string_view subject = "a=\"v\" b=" QUOTE_MARK "w" QUOTE_MARK;
  // With the sixth argument true, the marker in the pattern becomes a double quote before
  // compiling. So only the ordinary quotes match, and getPattern returns the rewritten pattern.
  ASSERT_TRUE(r.create("=" QUOTE_MARK "(.*?)" QUOTE_MARK, subject, nullopt, nullopt, nullopt, true));
  EXPECT_EQ(allMatches(r), std::vector<std::string>{"=\"v\""});
  EXPECT_EQ(r.getPattern(), "=\"(.*?)\"");
  // Both an explicit false and an unset flag leave the marker literal. The marker-quoted value
  // then matches and the stored pattern is unchanged.
  for (OptBool flag : {OptBool(false), OptBool()}) {
    ASSERT_TRUE(r.create("=" QUOTE_MARK "(.*?)" QUOTE_MARK, subject, nullopt, nullopt, nullopt, flag));
    EXPECT_EQ(allMatches(r), std::vector<std::string>{"=" QUOTE_MARK "w" QUOTE_MARK});
    EXPECT_EQ(r.getPattern(), "=" QUOTE_MARK "(.*?)" QUOTE_MARK);
  }
}

TEST(RegexObject, EachCreateStartsAfresh) {
  RegexObject r;
  // These arguments mean case kept, single-line and not global. Over "ab Ab Ab" only the first
  // "Ab" is taken, giving one match with two groups.
  ASSERT_TRUE(r.create("(A)(b)", "ab Ab Ab", true, false, false));
  EXPECT_EQ(r.matchCount(), 1);
  EXPECT_EQ(r.subMatchCount(), 2);
  // Defaults again: ignore case, multi-line, global; no groups.
  ASSERT_TRUE(r.create("^a", "xa\nA\na"));
  EXPECT_EQ(allMatches(r), (std::vector<std::string>{"A", "a"}));
  EXPECT_EQ(r.subMatchCount(), 0);
  EXPECT_EQ(r.getPattern(), "^a");
}

// --- rejected patterns and no matches ------------------------------------------------

class Rejected : public testing::TestWithParam<std::string_view> {};

TEST_P(Rejected, GivesNoMatchesAndNoFailure) {
  RegexObject r;
  ASSERT_TRUE(r.create("a", "aaa"));  // earlier results must not survive
  // The subject holds the same bracket, brace and backslash characters the parameters use. If a
  // parameter were read as literal text it could match, and matchCount would show it.
  EXPECT_FALSE(r.create(GetParam(), "a(b)c [a] a{2,1} \\"));
  EXPECT_EQ(r.outcome(), RegexOutcome::kRejected);
  EXPECT_EQ(r.matchCount(), 0);
  EXPECT_EQ(r.subMatchCount(), 0);
  EXPECT_EQ(r.matchText(1), "");
  EXPECT_EQ(r.subMatchText(1, 1), "");
  EXPECT_EQ(r.replace("x"), "");
  EXPECT_EQ(r.getPattern(), GetParam());  // the pattern was set before it failed
  // The position is seeded with 7 so that the write of 0 can be seen.
  int position = 7;
  EXPECT_EQ(r.matchText(1, &position), "");
  EXPECT_EQ(position, 0);  // "" is found at the start of a non-empty subject
}

// The list mixes plain syntax errors with syntax this dialect does not accept: possessive repeats,
// inline options, look-behind, duplicate named groups and recursion. Each one must be refused.
INSTANTIATE_TEST_SUITE_P(Table, Rejected,
                         testing::Values("a(", "(", "a)", "[a", "*a", "a{2,1}", "a\\", "(?<n",
                                         "(?P<n>a)(?P<n>b)", "x{99999999}", "(?C1)a(?R", "(?<=a)b", "a++",
                                         "(?i)a"));

// Why a pattern is refused, where the user can act on it.
TEST(RegexObject, RejectionSaysWhyAndWhere) {
  // Character positions are 1-based. Most point at the offending character: in "a)b" the ')' is
  // character 2, and in "a++" the second '+' is character 3. The brace and class checks report the
  // character after the construct: "a{2,1}b" gives 7, the 'b', and "[z-a]" gives 5, the ']'.
  // Errors noticed only when the input runs out say "at the end of the pattern".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a(", "missing ')' at the end of the pattern"},
      {"a)b", "unmatched ')' at character 2"},
      {"[ab", "missing ']' at the end of the pattern"},
      {"*a", "nothing to repeat at character 1"},
      {"a++", "nothing to repeat at character 3"},
      {"a{2,1}b", "numbers out of order in {} quantifier at character 7"},
      {"x{99999999}", "number too big in {} quantifier at the end of the pattern"},
      {"[z-a]", "range out of order in character class at character 5"},
      {"(?<=a)b", "unsupported group syntax (? at character 2"},
      {"a\\", "lone '\\' at the end of the pattern"},
      {"^*", "an anchor cannot be repeated at character 2"},
  };
  for (const auto& [pattern, reason] : cases) {
    // A fresh object per case keeps each message from depending on an earlier call.
    RegexObject r;
    EXPECT_FALSE(r.create(pattern, "abc"));
    EXPECT_EQ(r.rejection(), reason) << pattern;
  }
  // A successful create leaves rejection empty.
  RegexObject r;
  ASSERT_TRUE(r.create("a", "abc"));
  EXPECT_EQ(r.rejection(), "");
}

// The arguments ignore case and turn on multi-line, global and the quote marker. The unbalanced
// "(" from the before-text still makes the joined pattern fail, and no match from the literal
// subject "f(x)y" appears.
TEST(RegexObject, UnbalancedBeforeTextIsRejectedWithQuoteMarkerOn) {
  RegexObject r;
  // before-text "f(x", after-text "y", joined as the extract command does
  EXPECT_FALSE(
      r.create("f(x"
               ".*?"
               "y",
               "f(x)y", false, true, true, true));
  EXPECT_EQ(r.matchCount(), 0);
  EXPECT_EQ(r.matchText(1), "");
}

TEST(RegexObject, ValidPatternWithoutMatches) {
  RegexObject r;
  // The pattern is valid but matches nothing, so create still returns true and the outcome is
  // kDone.
  EXPECT_TRUE(r.create("(x)(y)", "abc"));
  EXPECT_EQ(r.outcome(), RegexOutcome::kDone);
  EXPECT_EQ(r.matchCount(), 0);
  EXPECT_EQ(r.subMatchCount(), 0);  // no first match to count the groups of
  EXPECT_EQ(r.matchText(1), "");
  // With no matches, replace returns the subject unchanged. A refused pattern instead gives "".
  EXPECT_EQ(r.replace("z"), "abc");
}

// --- reading matches ----------------------------------------------------------------

TEST(RegexObject, BeforeAnyCreate) {
  // A never-created object answers every query with empty values. Its outcome kNone tells it apart
  // from kDone and kRejected.
  RegexObject r;
  EXPECT_EQ(r.matchCount(), 0);
  EXPECT_EQ(r.subMatchCount(), 0);
  EXPECT_EQ(r.getPattern(), "");
  EXPECT_EQ(r.replace("x"), "");
  EXPECT_EQ(r.outcome(), RegexOutcome::kNone);
  EXPECT_EQ(r.matchSpan(1), nullopt);
  int position = 7;
  EXPECT_EQ(r.matchText(1, &position), "");
  EXPECT_EQ(position, 0);  // the subject is then the number 0, as text "0"
  position = 7;
  EXPECT_EQ(r.subMatchText(1, 1, &position), "");
  EXPECT_EQ(position, 0);
  // noop must leave the empty state as it was.
  r.noop();
  EXPECT_EQ(r.matchCount(), 0);
}

// "(a)(b)?" over "a ab" gives two matches: "a" with group 2 unset, and "ab" with both groups set.
TEST(RegexObject, IndicesOutsideTheMatches) {
  RegexObject r;
  ASSERT_TRUE(r.create("(a)(b)?", "a ab"));
  ASSERT_EQ(r.matchCount(), 2);
  // Index 0, negative indices, one past the count and a very large value all give "" or nullopt
  // rather than failing.
  for (int index : {0, -1, 3, 1 << 30}) {
    EXPECT_EQ(r.matchText(index), "") << index;
    EXPECT_EQ(r.subMatchText(index, 1), "") << index;
    EXPECT_EQ(r.matchSpan(index), nullopt) << index;
  }
  EXPECT_EQ(r.subMatchText(2, 2), "b");
  EXPECT_EQ(r.subMatchText(1, 2), "");  // took no part
  EXPECT_EQ(r.matchSpan(1, 2), nullopt);
  // Group indices in subMatchText start at 1, so 0 and anything above the group count give "".
  EXPECT_EQ(r.subMatchText(1, 0), "");
  EXPECT_EQ(r.subMatchText(1, 3), "");
  EXPECT_EQ(r.subMatchCount(), 2);
}

// Each double-byte character is one UTF-16 unit. The units run 0 and 1 for the two characters, 2
// for "a", 3 for the first "b", 4 for the third character and 5 for the last "b". That gives
// offset 3 for match 1 and 5 for group 1 of match 2.
TEST(RegexObject, SpansCountUtf16Units) {
  RegexObject r;
  ASSERT_TRUE(r.create("(b)(x)?", ZH WEN "ab" ZH "b"));
  ASSERT_EQ(r.matchCount(), 2);
  auto span = r.matchSpan(1);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->offset, 3);
  EXPECT_EQ(span->length, 1);
  span = r.matchSpan(2, 1);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->offset, 5);
  EXPECT_EQ(r.matchText(2), "b");
}

// --- positions -------------------------------------------------------------------

struct PositionCase {
  const char* name;
  std::string_view pattern, subject;
  OptBool caseSensitive;
  int matchIndex, subMatchIndex;  // subMatchIndex 0: matchText
  std::string text;
  int position;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class Position : public testing::TestWithParam<PositionCase> {};

// The UTF-16 offset of the match is used as the byte start of a search for its text, and the
// position reported is where that search lands. Example: in CaseKeptInSearch match 1 is at unit 7.
// The search starts at byte 7 and, comparing exactly, skips "AB" to find "ab" at byte 11.
TEST_P(Position, IsFoundByByteSearchFromTheUtf16Offset) {
  const auto& c = GetParam();
  RegexObject r;
  // The result of create is not asserted, because the RejectedPattern row expects it to fail.
  r.create(c.pattern, c.subject, c.caseSensitive);
  // The odd seed value makes sure every row's expected position was actually written.
  int position = 12345;
  const Text text = c.subMatchIndex == 0 ? r.matchText(c.matchIndex, &position)
                                         : r.subMatchText(c.matchIndex, c.subMatchIndex, &position);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(position, c.position);
}

// A position of -2 means the search found nothing, as when the subject is empty. An empty text in
// a non-empty subject is found at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Position,
    testing::Values(PositionCase{"AsciiSubject", "c", "abc", nullopt, 1, 0, "c", 2},
                    // Offset 1 in UTF-16, byte 2 in the text: the search starts before
                    // the match and finds it.
                    PositionCase{"DoubleByteAhead", "ab", ZH "ab", nullopt, 1, 0, "ab", 2},
                    PositionCase{"SecondMatch", "ab", ZH "ab" ZH "ab", nullopt, 2, 0, "ab", 6},
                    // The start lands on a trail byte and the character-wise search
                    // walks past the text: not found.
                    PositionCase{"StartOnTrailByte", "ab", ZH ZH "ab", nullopt, 1, 0, "ab", -2},
                    // An invalid byte pair turns into U+FFFD, read back as '?', which the
                    // subject does not hold.
                    PositionCase{"TextNotSurvivingConversion", "^.", "\x81 x", nullopt, 1, 0, "?", -2},
                    // The search may meet an earlier occurrence first (here the first
                    // match, in other case, as the pattern ignored case)...
                    PositionCase{"EarlierOccurrenceWins", "ab", ZH ZH ZH ZH "AB ab", nullopt, 2, 0, "ab", 8},
                    // ...but compares exactly when the pattern kept case.
                    PositionCase{"CaseKeptInSearch", "ab", ZH ZH ZH ZH "AB ab", true, 1, 0, "ab", 11},
                    // Sub-matches are searched from the whole match's start.
                    PositionCase{"SubMatchFromMatchStart", "a(b)c(b)", "xabcb", nullopt, 1, 2, "b", 2},
                    PositionCase{"UnsetGroupIsEmptyText", "a(x)?", "ba", nullopt, 1, 1, "", 0},
                    // Nothing at that index: "" searched from the start.
                    PositionCase{"IndexOutOfRange", "a", "ba", nullopt, 5, 0, "", 0},
                    PositionCase{"EmptySubject", "x", "", nullopt, 1, 0, "", -2},
                    PositionCase{"RejectedPattern", "(", "abc", nullopt, 1, 0, "", 0}),
    [](const testing::TestParamInfo<PositionCase>& tc) { return std::string(tc.param.name); });

// --- replace -----------------------------------------------------------------------

struct ReplaceCase {
  const char* name;
  std::string_view pattern, subject;
  // nullopt stands for a replacement that was left out, which deletes each match (see
  // LeftOutDeletes).
  std::optional<std::string_view> replacement;
  OptBool global;
  std::string result;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class Replace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, ExpandsTheReplacement) {
  const auto& c = GetParam();
  RegexObject r;
  // The global flag is optional, so nullopt rows replace every match and false rows replace only
  // the first.
  ASSERT_TRUE(r.create(c.pattern, c.subject, nullopt, nullopt, c.global));
  EXPECT_EQ(r.replace(c.replacement), c.result);
}

// "$n" takes two digits only when that many groups exist. With one group, "$10" is group 1
// followed by "0", so "(b)" over "abc" gives "ab0c". "$$" is one dollar, and a "$" before anything
// else, or before a group number beyond the count, stays literal.
INSTANTIATE_TEST_SUITE_P(
    Table, Replace,
    testing::Values(ReplaceCase{"Groups", "(\\w+)@(\\w+)", "a@b c@d", "$2@$1", nullopt, "b@a d@c"},
                    ReplaceCase{"WholeMatch", "b", "abc", "[$&]", nullopt, "a[b]c"},
                    ReplaceCase{"Before", "b", "abc", "[$`]", nullopt, "a[a]c"},
                    ReplaceCase{"After", "b", "abc", "[$']", nullopt, "a[c]c"},
                    ReplaceCase{"Dollar", "b", "abc", "$$", nullopt, "a$c"},
                    ReplaceCase{"DoubleDollarThenDigit", "(b)", "abc", "$$1", nullopt, "a$1c"},
                    ReplaceCase{"LoneDollar", "b", "abc", "$", nullopt, "a$c"},
                    ReplaceCase{"DollarOther", "b", "abc", "$x$0", nullopt, "a$x$0c"},
                    ReplaceCase{"MissingGroupIsLiteral", "(b)", "abc", "$2", nullopt, "a$2c"},
                    ReplaceCase{"OneDigitGroupThenDigit", "(b)", "abc", "$10", nullopt, "ab0c"},
                    ReplaceCase{"TwoDigitGroup", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "$10$1",
                                nullopt, "ja"},
                    ReplaceCase{"UnsetGroupIsEmpty", "(x)?b", "abc", "[$1]", nullopt, "a[]c"},
                    ReplaceCase{"LeftOutDeletes", "b", "abcb", nullopt, nullopt, "ac"},
                    ReplaceCase{"FirstOnlyWhenNotGlobal", "b", "abab", "x", false, "axab"},
                    ReplaceCase{"EmptyMatches", "x*", "ab", "-", nullopt, "-a-b-"},
                    ReplaceCase{"NonAscii", "b", ZH "b" WEN, ZH "$&" ZH, nullopt, ZH ZH "b" ZH WEN},
                    ReplaceCase{"NoMatchGivesSubject", "x", "a" ZH, "y", nullopt, "a" ZH}),
    [](const testing::TestParamInfo<ReplaceCase>& tc) { return std::string(tc.param.name); });

// --- life cycle: destroy, copy, move ---------------------------------------------------

TEST(RegexObject, DestroyReleasesEverything) {
  // After destroy the object reads like a new one, except that its subject is now empty rather
  // than the number 0. That is why the position below is -2 and not 0.
  RegexObject r;
  ASSERT_TRUE(r.create("(b)", "abc"));
  r.destroy();
  EXPECT_EQ(r.matchCount(), 0);
  EXPECT_EQ(r.subMatchCount(), 0);
  EXPECT_EQ(r.getPattern(), "");
  EXPECT_EQ(r.replace("x"), "");
  EXPECT_EQ(r.outcome(), RegexOutcome::kNone);
  int position = 7;
  EXPECT_EQ(r.matchText(1, &position), "");
  EXPECT_EQ(position, -2);            // the subject is now empty
  EXPECT_TRUE(r.create("c", "abc"));  // and the object can be used again
  EXPECT_EQ(r.matchText(1, &position), "c");
  EXPECT_EQ(position, 2);
}

// copy takes a snapshot of pattern, subject and matches. A later create or destroy on the source
// must not reach the copy.
TEST(RegexObject, CopySharesResultsButNotLaterChanges) {
  RegexObject r;
  ASSERT_TRUE(r.create("(b)", "abcb", true));
  const RegexObject c = r.copy();
  // The create result is ignored; only its effect on the copy matters.
  r.create("z", "zz");
  EXPECT_EQ(c.matchCount(), 2);
  EXPECT_EQ(c.subMatchText(2, 1), "b");
  EXPECT_EQ(c.getPattern(), "(b)");
  EXPECT_EQ(c.replace("[$1]"), "a[b]c[b]");
  r.destroy();
  int position = 0;
  EXPECT_EQ(c.matchText(2, &position), "b");
  // The second "b" of "abcb" is at byte 3 of the copy's subject, which survives the source's
  // destroy.
  EXPECT_EQ(position, 3);
  // Copying a destroyed object gives an empty result.
  EXPECT_EQ(r.copy().matchCount(), 0);
  EXPECT_EQ(RegexObject().copy().matchText(1, &position), "");
  EXPECT_EQ(position, 0);  // a copy of a fresh object still holds the number 0
}

TEST(RegexObject, MoveKeepsResults) {
  RegexObject r;
  ASSERT_TRUE(r.create("b", "abc"));
  // The moved-from object is not read again; only the destination's results are checked, after
  // both move construction and move assignment.
  RegexObject moved(std::move(r));
  EXPECT_EQ(moved.matchText(1), "b");
  RegexObject assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.matchCount(), 1);
}

// createTaking takes the subject Text by move. Its matches, texts and positions must equal those
// of create over the same bytes.
TEST(RegexObject, CreateTakingMatchesCreate) {
  const std::string subject = "x ID=" ZH ";id=2;";
  RegexObject a, b;
  ASSERT_TRUE(a.create("id=.*?;", subject));
  Text owned(subject);
  ASSERT_TRUE(b.createTaking("id=.*?;", std::move(owned)));
  ASSERT_EQ(b.matchCount(), a.matchCount());
  for (int i = 1; i <= a.matchCount(); ++i) {
    // Positions are compared match by match, so a different subject layout would show up even when
    // the texts agree.
    int pa = 0, pb = 0;
    EXPECT_EQ(a.matchText(i, &pa), b.matchText(i, &pb));
    EXPECT_EQ(pa, pb);
  }
}

}  // namespace
}  // namespace srcpick
