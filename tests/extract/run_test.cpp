/*
 * Tests extractRun, which gives an extraction's result boxes, its match spans as 936 byte offsets,
 * why it stopped and any zero byte it met. Its answers are held to the window's own path:
 * extractInto on one RegexObject, with characterSpans turning byte spans into the window's units.
 * Other tests cover a rejected pattern, a match-table bound, cancellation, streaming through
 * onMatch and a zero byte.
 */
#include "extract/run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "text/codepage.h"

namespace srcpick {
namespace {

// What the window computed on its own: extractInto on one object, then the
// UTF-16 span of every kept match.
struct WindowView {
  ExtractResult boxes;
  // Holds matchSpan's offset and length for each kept match.
  std::vector<ExtractSpan> units;
  RegexOutcome outcome;
};

WindowView windowView(const Text& page, std::string_view before, std::string_view after) {
  RegexObject regex;
  // Limits come from sourceLimits for the page size, so a bound stops this side as it would the
  // run.
  regex.setLimits(sourceLimits(page.size()));
  WindowView view;
  view.boxes = extractInto(regex, before, after, Text(page));
  view.outcome = regex.outcome();
  // Match indexes run from 1 to count. A match that has no span adds nothing.
  for (int i = 1; i <= view.boxes.count; ++i) {
    if (const auto span = regex.matchSpan(i)) view.units.push_back({span->offset, span->length});
  }
  return view;
}

struct RunCase {
  const char* name;
  std::string page;  // UTF-8, held as 936 as the window holds it
  const char* before;
  const char* after;
  friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

class ExtractRunTwin : public testing::TestWithParam<RunCase> {};

TEST_P(ExtractRunTwin, GivesWhatTheWindowComputed) {
  const RunCase& c = GetParam();
  const Text page = utf8ToGbk(c.page);
  const Text before = utf8ToGbk(c.before), after = utf8ToGbk(c.after);
  const WindowView window = windowView(page, before.view(), after.view());
  const ExtractRun run = extractRun(page.view(), before.view(), after.view(), {});
  EXPECT_EQ(run.boxes.firstMatch, window.boxes.firstMatch);
  EXPECT_EQ(run.boxes.count, window.boxes.count);
  EXPECT_EQ(run.boxes.countSentence, window.boxes.countSentence);
  // run.spans are byte spans, so characterSpans converts them to units before they are compared
  // with the window's.
  EXPECT_EQ(characterSpans(page.view(), run.spans), window.units);
  for (const ExtractSpan& span : run.spans) {
    const std::string_view bytes =
        page.view().substr(static_cast<std::size_t>(span.offset), static_cast<std::size_t>(span.length));
    RegexObject one;
    (void)extractInto(one, before.view(), after.view(), Text(bytes));
    // Each span, extracted again on its own, must give exactly its own bytes as the first match.
    EXPECT_EQ(one.matchText(1), bytes) << "a span that does not hold a match";
  }
  // The same page given as UTF-8 gives the same matches.
  ExtractRunOptions utf8;
  // Given as UTF-8, the run still reports spans in the 936 text, so they must equal those of the
  // 936 page.
  utf8.pageIsUtf8 = true;
  const ExtractRun fromUtf8 = extractRun(c.page, before.view(), after.view(), utf8);
  EXPECT_EQ(fromUtf8.boxes.count, run.boxes.count);
  EXPECT_EQ(fromUtf8.spans, run.spans);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractRunTwin,
    testing::Values(RunCase{"ascii", "id=a;id=B;\nid=c;", "ID=", ";"},
                    RunCase{"chinese", "名称：书；x名称：笔；\r\n名称：纸；", "名称：", "；"},
                    RunCase{"across_lines", "a\nb a\r\nb", "a\\s", "b"},
                    RunCase{"quote_marker", "title=\"x\" title=\"y\"", "title=#引号", "#引号"},
                    RunCase{"empty_matches", "abc", "", ""}, RunCase{"none", "abc", "x", "y"},
                    RunCase{"pattern_marker", "id=1;id=x;id=22;", "id=[0-9]", ";"}),
    [](const testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

TEST(ExtractRun, RejectedPatternSaysWhy) {
  const ExtractRun run = extractRun("a(b;", "(", ";", {});
  EXPECT_EQ(run.stop, ExtractStop::kRejected);
  EXPECT_EQ(run.reason, "missing ')' at the end of the pattern");
  EXPECT_EQ(run.boxes.count, 0);
  EXPECT_EQ(run.boxes.countSentence, countSentence(0));
  EXPECT_TRUE(run.spans.empty());
}

TEST(ExtractRun, BoundLeavesNoMatch) {
  ExtractRunOptions options;
  options.limits = [](std::size_t) {
    ExtractLimits limits;
    // Only one match fits in 8 bytes. The second overflows the table, and this bound stop keeps no
    // first match and a count of 0.
    limits.matchTableBytes = 8;  // one match
    return limits;
  };
  const ExtractRun run = extractRun("id=1;id=2;", "id=", ";", options);
  EXPECT_EQ(run.stop, ExtractStop::kMemoryLimit);
  EXPECT_TRUE(isBound(run.stop));
  EXPECT_EQ(run.boxes.firstMatch, "");
  EXPECT_EQ(run.boxes.count, 0);
  EXPECT_TRUE(run.spans.empty());
}

// A pattern that backtracks without end is stopped by the flag long before
// its bound of time.
TEST(ExtractRun, CancelStopsARunningMatch) {
  const std::string page(1 << 12, 'a');
  std::atomic<bool> cancel{false};
  ExtractRunOptions options;
  options.cancel = &cancel;
  options.limits = [](std::size_t) {
    ExtractLimits limits;
    limits.time = std::chrono::seconds(60);
    return limits;
  };
  std::thread raise([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  // The page holds no non-word character, so the pattern never matches and tries every way of
  // sharing the letters between its two branches.
  const ExtractRun run = extractRun(page, "(\\w|\\w)*\\W", "", options);
  raise.join();
  // The flag rises 100 ms in. Ending within ten seconds, far under the 60-second bound, shows that
  // the cancel stopped the run.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(run.stop, ExtractStop::kCancelled);
  EXPECT_FALSE(isBound(run.stop));
  EXPECT_EQ(run.boxes.count, 0);
}

// A flag raised before the call must stop both the 936 path and the UTF-8 path.
TEST(ExtractRun, CancelRaisedBeforeStopsEveryPath) {
  std::atomic<bool> cancel{true};
  ExtractRunOptions options;
  options.cancel = &cancel;
  for (const bool utf8 : {false, true}) {
    options.pageIsUtf8 = utf8;
    const ExtractRun run = extractRun("id=1;", "id=", ";", options);
    EXPECT_EQ(run.stop, ExtractStop::kCancelled) << utf8;
  }
}

TEST(ExtractRun, StreamsWithoutKeepingSpans) {
  std::vector<std::pair<std::string, std::int64_t>> seen;
  ExtractRunOptions options;
  options.onMatch = [&](const Text& text, std::int64_t offset) { seen.emplace_back(text.view(), offset); };
  // With onMatch set, each match goes to the callback with its byte offset and no spans are kept,
  // though the count is still kept.
  const ExtractRun run = extractRun("xid=1;id=2;", "id=", ";", options);
  EXPECT_EQ(run.boxes.count, 2);
  EXPECT_TRUE(run.spans.empty());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{{"id=1;", 1}, {"id=2;", 6}}));
}

TEST(ExtractRun, ZeroByteEndsThePage) {
  // The zero byte sits at index 5, so only "id=1;" before it is counted and zeroByte reports 5.
  const ExtractRun run = extractRun(std::string_view("id=1;\0id=2;", 11), "id=", ";", {});
  EXPECT_EQ(run.boxes.count, 1);
  EXPECT_EQ(run.zeroByte, std::optional<std::size_t>(5));
}

TEST(CharacterSpans, CountOneUnitPerCharacter) {
  const Text page = utf8ToGbk("中ab中文cd");
  // 中 and 文 take two bytes each in 936 but one unit each. Byte 2 is unit 1, byte 8 (after 中ab中文)
  // is unit 5, and bytes 4 to 8 hold 中文, which is units 3 and 4.
  EXPECT_EQ(characterSpans(page.view(), {{2, 2}, {8, 2}}), (std::vector<ExtractSpan>{{1, 2}, {5, 2}}));
  EXPECT_EQ(characterSpans(page.view(), {{4, 4}}), (std::vector<ExtractSpan>{{3, 2}}));
  EXPECT_TRUE(characterSpans(page.view(), {}).empty());
}

}  // namespace
}  // namespace srcpick
