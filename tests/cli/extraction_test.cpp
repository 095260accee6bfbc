/*
 * Tests the search the window performs. extractLikeWindow runs the before and after markers over a
 * 936-encoded Text, fills the given RegexObject, and returns a WindowView holding the first match,
 * the count and the count sentence in 936. Each test calls it first, then reads the same
 * RegexObject back through matchText or forEachMatch. forEachMatch hands each match's text and its
 * byte offset in the 936 subject to a callback. appendJsonEscaped is tested on its own, appending
 * to a string that already holds one character.
 */
#include "cli/extraction.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text/codepage.h"

namespace srcpick {
namespace {

using Found = std::vector<std::pair<std::string, std::int64_t>>;  // UTF-8 text, byte offset

// Gathers every match as UTF-8 text with its byte offset, in the order forEachMatch reports them.
Found allMatches(const RegexObject& regex, std::string_view subject) {
  Found found;
  forEachMatch(regex, subject, [&](const Text& text, std::int64_t offset) {
    found.emplace_back(textToUtf8(text), offset);
  });
  return found;
}

TEST(ExtractLikeWindow, ShowsFirstMatchAndSentence) {
  RegexObject regex;
  const WindowView view = extractLikeWindow(regex, "ID=", ";", Text("id=a;id=B;"));
  EXPECT_EQ(view.firstMatch, "id=a;");
  EXPECT_EQ(view.count, 2);
  EXPECT_EQ(view.countSentence, utf8ToGbk("你获取的匹配文本数量为2个。谢谢你的使用！"));
  // Matches are numbered from 1, so 2 is the second match. It is found as lowercase id= although
  // the marker reads ID=.
  EXPECT_EQ(regex.matchText(2), "id=B;");
}

TEST(ExtractLikeWindow, RejectedPatternShowsZero) {
  RegexObject regex;
  const WindowView view = extractLikeWindow(regex, "(", ";", Text("a(b;"));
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

TEST_P(MatchOffsets, AreByteOffsetsInThe936Text) {
  const OffsetCase& c = GetParam();
  const Text subject = utf8ToGbk(c.source);
  RegexObject regex;
  (void)extractLikeWindow(regex, utf8ToGbk(c.before), utf8ToGbk(c.after), Text(subject));
  const Found found = allMatches(regex, subject.view());
  EXPECT_EQ(found, c.expected);
  for (const auto& [text, offset] : found) {
    // Each offset must point at the 936 bytes of its own text. With repeated text, an offset into
    // the wrong copy would fail this check.
    EXPECT_EQ(subject.view().substr(static_cast<std::size_t>(offset), utf8ToGbk(text).size()), utf8ToGbk(text).view());
  }
}

INSTANTIATE_TEST_SUITE_P(
    ForEachMatch, MatchOffsets,
    testing::Values(
        OffsetCase{"ascii", "id=a;id=B;", "id=", ";", {{"id=a;", 0}, {"id=B;", 5}}},
        // Two-byte characters ahead of a match: UTF-16 offsets 3 and 6, bytes 5 and 8. A search
        // for the match text from the UTF-16 offset would find the first "ab" twice.
        OffsetCase{"chinese_ahead", "中中xab ab", "a", "b", {{"ab", 5}, {"ab", 8}}},
        OffsetCase{"chinese_inside", "名称：书；名称：笔；", "名称：", "；", {{"名称：书；", 0}, {"名称：笔；", 10}}},
        // The euro sign is one byte (0x80) in 936; a character 936 lacks becomes one '?'.
        OffsetCase{"single_byte_characters", "€€id=1; \U0001F600id=2;", "id=", ";", {{"id=1;", 2}, {"id=2;", 9}}},
        OffsetCase{"none", "nothing here", "id=", ";", {}}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

TEST(ForEachMatch, ManyMatchesAfterChineseTextKeepTheirOffsets) {
  std::string source;
  std::vector<std::int64_t> expected;
  std::int64_t bytes = 0;
  for (int i = 0; i < 2000; ++i) {
    source += "中文id=" + std::to_string(i) + ";";
    // Each record starts with 4 bytes of Chinese, then id=, the number and ;, so each match starts
    // 4 bytes into its record. For i = 0 the match is at 4 and the record is 9 bytes long, which
    // puts the next match at 13.
    expected.push_back(bytes + 4);
    bytes += 4 + 4 + static_cast<std::int64_t>(std::to_string(i).size());
  }
  const Text subject = utf8ToGbk(source);
  RegexObject regex;
  ASSERT_EQ(extractLikeWindow(regex, "id=", ";", Text(subject)).count, 2000);
  std::vector<std::int64_t> offsets;
  forEachMatch(regex, subject.view(), [&](const Text&, std::int64_t offset) { offsets.push_back(offset); });
  EXPECT_EQ(offsets, expected);
}

struct JsonCase {
  std::string_view in;
  std::string_view out;
};

class JsonEscape : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonEscape, KeepsTheStringValid) {
  std::string out = "x";
  appendJsonEscaped(out, GetParam().in);
  EXPECT_EQ(out, "x" + std::string(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Json, JsonEscape,
    testing::Values(JsonCase{"plain 中文", "plain 中文"}, JsonCase{"a\"b\\c", "a\\\"b\\\\c"},
                    JsonCase{"\r\n\t\b\f", "\\r\\n\\t\\b\\f"}, JsonCase{std::string_view("\x01\x1f\0", 3), "\\u0001\\u001f\\u0000"},
                    JsonCase{"</script>\x7f", "</script>\x7f"}));

}  // namespace
}  // namespace srcpick
