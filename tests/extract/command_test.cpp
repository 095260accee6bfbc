/*
 * Tests extractInto and forEachMatch on a RegexObject: the first match, the count and the 936
 * count sentence, the offset of every kept match as bytes of the 936 subject, and the choice to
 * keep only the first match's text. A randomized test holds the line-skipping scan to what one
 * plain regex, created from extractPattern, finds over the same text.
 */
#include "extract/command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "matches.h"
#include "support/twin_cases.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

using test::allMatches;
using test::Found;

// The before-marker "ID=" finds "id=", so the markers match without regard to case. matchText
// counts from 1, so index 2 is the second match.
TEST(RunExtract, ShowsFirstMatchAndSentence) {
  RegexObject regex;
  const ExtractResult view = extractInto(regex, "ID=", ";", Text("id=a;id=B;"));
  EXPECT_EQ(view.firstMatch, "id=a;");
  EXPECT_EQ(view.count, 2);
  EXPECT_EQ(view.countSentence, utf8ToGbk("你获取的匹配文本数量为2个。谢谢你的使用！"));
  EXPECT_EQ(regex.matchText(2), "id=B;");
}

// A lone "(" is refused as a pattern, yet the result still carries an empty first match and the
// sentence for zero.
TEST(RunExtract, RejectedPatternShowsZero) {
  RegexObject regex;
  const ExtractResult view = extractInto(regex, "(", ";", Text("a(b;"));
  EXPECT_EQ(view.firstMatch, "");
  EXPECT_EQ(view.countSentence, utf8ToGbk("你获取的匹配文本数量为0个。谢谢你的使用！"));
  EXPECT_EQ(regex.outcome(), RegexOutcome::kRejected);
}

struct OffsetCase {
  const char* name;
  std::string source;  // UTF-8, turned into 936 as the window holds it
  const char* before;
  const char* after;
  Found expected;
  friend void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }
};

class MatchOffsets : public testing::TestWithParam<OffsetCase> {};

// Each offset is checked twice: against the expected table, and by cutting the match's 936 bytes
// out of the subject at that offset.
TEST_P(MatchOffsets, AreByteOffsetsInThe936Text) {
  const OffsetCase& c = GetParam();
  const Text subject = utf8ToGbk(c.source);
  RegexObject regex;
  (void)extractInto(regex, utf8ToGbk(c.before), utf8ToGbk(c.after), Text(subject));
  const Found found = allMatches(regex, subject.view());
  EXPECT_EQ(found, c.expected);
  for (const auto& [text, offset] : found) {
    EXPECT_EQ(subject.view().substr(static_cast<std::size_t>(offset), utf8ToGbk(text).size()),
              utf8ToGbk(text).view());
  }
}

INSTANTIATE_TEST_SUITE_P(
    ForEachMatch, MatchOffsets,
    testing::Values(
        OffsetCase{"ascii", "id=a;id=B;", "id=", ";", {{"id=a;", 0}, {"id=B;", 5}}},
        // Two-byte characters ahead of a match: UTF-16 offsets 3 and 6, bytes 5 and 8. A search
        // for the match text from the UTF-16 offset would find the first "ab" twice.
        OffsetCase{"chinese_ahead", "中中xab ab", "a", "b", {{"ab", 5}, {"ab", 8}}},
        OffsetCase{"chinese_inside",
                   "名称：书；名称：笔；",
                   "名称：",
                   "；",
                   {{"名称：书；", 0}, {"名称：笔；", 10}}},
        // The euro sign is one byte (0x80) in 936; a character 936 lacks becomes one '?'.
        OffsetCase{
            "single_byte_characters", "€€id=1; \U0001F600id=2;", "id=", ";", {{"id=1;", 2}, {"id=2;", 9}}},
        // trail bytes '\\' and '|' belong to their characters
        OffsetCase{"trail_bytes_that_look_like_ascii",
                   "乗亅id=1;乗id=2;",
                   "id=",
                   ";",
                   {{"id=1;", 4}, {"id=2;", 11}}},
        OffsetCase{"none", "nothing here", "id=", ";", {}}),
    [](const testing::TestParamInfo<OffsetCase>& tc) { return std::string(tc.param.name); });

// Each record is "中文" (four bytes in 936), "id=", the number and ";". Its match therefore starts
// four bytes in, and the record takes 8 bytes plus the digit count, giving offsets 4, 13, 22 and
// so on.
TEST(ForEachMatch, ManyMatchesAfterChineseTextKeepTheirOffsets) {
  std::string source;
  std::vector<std::int64_t> expected;
  std::int64_t bytes = 0;
  for (int i = 0; i < 2000; ++i) {
    source += "中文id=" + std::to_string(i) + ";";
    expected.push_back(bytes + 4);
    bytes += 4 + 4 + static_cast<std::int64_t>(std::to_string(i).size());
  }
  const Text subject = utf8ToGbk(source);
  RegexObject regex;
  ASSERT_EQ(extractInto(regex, "id=", ";", Text(subject)).count, 2000);
  std::vector<std::int64_t> offsets;
  forEachMatch(regex, subject.view(), [&](const Text&, std::int64_t offset) { offsets.push_back(offset); });
  EXPECT_EQ(offsets, expected);
}

// The scan skips what the after-text rules out; every match it keeps is one
// the pattern gives without that help.
TEST(RunExtract, SkippingLinesFindsWhatAPlainScanFinds) {
  // A fixed seed keeps the 60 random pages the same from run to run.
  std::mt19937 random(14);
  const std::vector<std::string> bits{"id=", ";", "ID=", "iD",  "中文", "\r\n", "\n", "\r", "x",
                                      "a",   "b", "B",   "aab", " ",    "€",    "\"", "乗", "=;"};
  // The pairs include an empty before-text, an empty after-text and the quote marker "#引号".
  const std::vector<std::pair<std::string, std::string>> markers{
      {"id=", ";"}, {"a", "b"}, {"", "B"}, {"中", "x"}, {"x", ""}, {"a", "#引号"}, {"乗", "="}};
  for (int page = 0; page < 60; ++page) {
    std::string source;
    const int n = 20 + static_cast<int>(random() % 300);
    for (int i = 0; i < n; ++i) source += bits[random() % bits.size()];
    const Text subject = utf8ToGbk(source);
    for (const auto& [before, after] : markers) {
      SCOPED_TRACE(before + " " + after + " in " + source);
      const Text b = utf8ToGbk(before), a = utf8ToGbk(after);
      // hinted goes through extractInto with its scan. plain is created from the same pattern over
      // the whole subject, with no hint.
      RegexObject hinted, plain;
      (void)extractInto(hinted, b, a, Text(subject));
      ASSERT_TRUE(plain.create(extractPattern(b, a), subject.view(), kExtractOptions));
      EXPECT_EQ(allMatches(hinted, subject.view()), allMatches(plain, subject.view()));
    }
  }
}

// The trailing false keeps only the first match's text. The count stays 3, but later indexes give
// empty text.
TEST(RunExtract, KeepsOnlyTheFirstMatchWhenAsked) {
  RegexObject regex;
  const ExtractResult view = extractInto(regex, "id=", ";", Text("id=1;id=2;id=3;"), false);
  EXPECT_EQ(view.firstMatch, "id=1;");
  EXPECT_EQ(view.count, 3);
  EXPECT_EQ(regex.matchCount(), 3);
  EXPECT_EQ(regex.matchText(2), "");
}

}  // namespace
}  // namespace srcpick
