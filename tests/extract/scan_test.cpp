#include "extract/scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "extract/bound.h"
#include "extract/command.h"
#include "matches.h"
#include "support/twin_cases.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

using test::allMatches;
using test::Found;

struct Outcome {
  ExtractResult view;
  Found found;
  int parts;
  RegexOutcome outcome = RegexOutcome::kNone;
};

Outcome runOver(const std::string& before, const std::string& after, const std::string& source,
                std::size_t partSize, bool keepMatches = true,
                std::function<RegexLimits(std::size_t)> limits = {}) {
  SourceExtraction::Options options;
  options.keepMatches = keepMatches;
  options.keepSubject = keepMatches;
  options.partSize = partSize;
  options.limits = std::move(limits);
  const SourceExtraction extraction(utf8ToGbk(before), utf8ToGbk(after), source, options);
  Outcome run{extraction.result(), {}, extraction.parts(), extraction.outcome()};
  extraction.forEachMatch(
      [&](const Text& text, std::int64_t offset) { run.found.emplace_back(textToUtf8(text), offset); });
  return run;
}

// What the pattern itself gives over the source's 936 text.
Found patternFinds(const std::string& before, const std::string& after, const std::string& source) {
  const Text subject = utf8ToGbk(source);
  RegexObject regex;
  (void)regex.create(extractPattern(utf8ToGbk(before), utf8ToGbk(after)), subject.view(), kExtractOptions);
  return allMatches(regex, subject.view());
}

// Parts of every line, and of a few lines, give what one run gives, and that
// is what the pattern gives (plain ASCII markers are found without it).
void expectSameRuns(const std::string& before, const std::string& after, const std::string& source) {
  const Outcome whole = runOver(before, after, source, std::size_t(-1));
  EXPECT_EQ(whole.parts, 1);
  EXPECT_EQ(whole.found, patternFinds(before, after, source));
  for (const std::size_t partSize : {std::size_t{0}, std::size_t{7}}) {
    SCOPED_TRACE(partSize);
    const Outcome parts = runOver(before, after, source, partSize);
    EXPECT_EQ(parts.view.firstMatch, whole.view.firstMatch);
    EXPECT_EQ(parts.view.count, whole.view.count);
    EXPECT_EQ(parts.view.countSentence, whole.view.countSentence);
    EXPECT_EQ(parts.found, whole.found);
    // Parts that give their memory back at once still count and show alike.
    const Outcome released = runOver(before, after, source, partSize, false);
    EXPECT_EQ(released.view.firstMatch, whole.view.firstMatch);
    EXPECT_EQ(released.view.count, whole.view.count);
  }
}

class SplitTwin : public testing::TestWithParam<test::TwinCase> {};

TEST_P(SplitTwin, PartsShowWhatTheWholeShows) {
  const test::TwinCase& c = GetParam();
  expectSameRuns(c.before, c.after, c.source);
  // and with more lines around it, so there is a line feed to cut after
  expectSameRuns(c.before, c.after, c.source + "\n" + c.source + "\r\n" + c.source);
}

INSTANTIATE_TEST_SUITE_P(SourceExtraction, SplitTwin, testing::ValuesIn(test::loadTwinCases()),
                         test::twinCaseName);

TEST(SourceExtraction, RandomPagesGiveTheSameMatchesInParts) {
  std::mt19937 random(20);
  const std::vector<std::string> bits{
      "id=", ";", "ID=", "中文", "\r\n", "\n", "\r", "x", " ", "€", "\xF0\x9F\x98\x80", "\xC0"};
  for (int page = 0; page < 40; ++page) {
    std::string source;
    const int n = 20 + static_cast<int>(random() % 400);
    for (int i = 0; i < n; ++i) source += bits[random() % bits.size()];
    SCOPED_TRACE(source);
    expectSameRuns("id=", ";", source);
    expectSameRuns("中", "x", source);
  }
}

// A count over plain ASCII markers is found in the UTF-8 text itself; it
// must see what the pattern sees in the 936 text.
TEST(SourceExtraction, CountsInTheUtf8TextAsThePatternDoes) {
  for (const std::string source : {"a\xE2\x80\xA8"
                                   "b",  // U+2028 is not in 936: a '?', not a line end
                                   "a\xE4"
                                   "Ab\xC0\r\nab",         // invalid UTF-8 never swallows an ASCII byte
                                   "xAxB\rab aab\n\nAaB",  // case, CR alone, starts that share an after-text
                                   "a\U0001F600b 中A€b"}) {  // characters 936 lacks, and two-byte ones
    SCOPED_TRACE(source);
    expectSameRuns("a", "b", source);
    expectSameRuns("", "B", source);
    expectSameRuns("A", "", source);
  }
}

TEST(SourceExtraction, CutsOnlyLineLocalPatternsOfSourcesWithALineFeed) {
  const std::string lines = "id=1;\nid=2;\nid=3;\n";
  EXPECT_EQ(runOver("id=", ";", lines, 0).parts, 3);
  EXPECT_EQ(runOver("id=", ";", lines, 8).parts, 2);
  EXPECT_EQ(runOver("id=", ";", lines, lines.size()).parts, 1);  // small enough
  EXPECT_EQ(runOver("id", "=\\s*\\d;", lines, 0).parts, 1);      // \s can match a line end
  EXPECT_EQ(runOver("[i]d=", "\\d;", lines, 0).parts, 1);        // no leading text to require
  EXPECT_EQ(runOver("id", "=\\d;", lines, 0).parts, 3);          // within lines, "id" in each match
  EXPECT_EQ(runOver("id=", ";", "id=1;id=2;", 0).parts, 1);      // one line
  // A line is never cut: a part ends at the first line feed past its size.
  const std::string longLine = "a\n" + std::string(100, 'x') + "id=" + std::string(100, 'y') + ";\nid=z;";
  const Outcome parts = runOver("id=", ";", longLine, 50);
  EXPECT_EQ(parts.parts, 2);
  EXPECT_EQ(parts.view.count, 2);
  EXPECT_EQ(parts.found[1], std::make_pair(std::string("id=z;"), std::int64_t(longLine.size() - 5)));
}

TEST(SourceExtraction, AZeroByteEndsTheSourceAndIsReported) {
  using namespace std::string_literals;
  struct Case {
    std::string source;
    std::size_t partSize;
    int count;
    std::optional<std::size_t> zero;
  };
  for (const Case& c : {Case{"id=1;\nid=2;\n"s, 0, 2, std::nullopt}, Case{"id=1;\n\0id=2;\n"s, 0, 1, 6},
                        Case{"id=1;\nid=2\0;\nid=3;"s, 0, 1, 10}, Case{"\0id=1;"s, 0, 0, 0},
                        Case{"id=1;\nid=2;\n\0"s, std::size_t(-1), 2, 12}}) {
    SCOPED_TRACE(c.source);
    SourceExtraction::Options options;
    options.partSize = c.partSize;
    const SourceExtraction extraction("id=", ";", c.source, options);
    EXPECT_EQ(extraction.result().count, c.count);
    EXPECT_EQ(extraction.zeroByte(), c.zero);
  }
}

TEST(SourceExtraction, APartStruckByABoundLeavesNoMatch) {
  SourceExtraction::Options options;
  options.partSize = 0;
  options.keepMatches = true;  // a count alone keeps no table to bound
  // A bound the whole cannot meet: the table holds no match.
  options.limits = [](std::size_t bytes) {
    RegexLimits limits;
    if (bytes > 20) limits.matchTableBytes = 1;
    return limits;
  };
  const std::string source = "id=1;\n" + std::string(40, 'x') + "id=2;";
  const SourceExtraction extraction("id=", ";", source, options);
  ASSERT_EQ(extraction.parts(), 2);
  EXPECT_EQ(extraction.outcome(), RegexOutcome::kMemoryLimit);
  EXPECT_EQ(extraction.result().count, 0);
  EXPECT_EQ(extraction.result().firstMatch, "");
  int visited = 0;
  extraction.forEachMatch([&](const Text&, std::int64_t) { ++visited; });
  EXPECT_EQ(visited, 0);
}

// One bound for the whole: the parts share the match table's cap, so they
// strike exactly where one run over the whole strikes, and give the same
// answer on either side of it.
TEST(SourceExtraction, PartsAndTheWholeStrikeTheSameBound) {
  std::string source;
  for (int i = 0; i < 10; ++i) source += "id=" + std::to_string(i) + ";\n";
  // Each match keeps one pair of 32-bit offsets: 10 matches take 80 bytes.
  for (const std::size_t cap : {std::size_t{79}, std::size_t{80}}) {
    SCOPED_TRACE(cap);
    const auto limits = [cap](std::size_t) {
      RegexLimits l;
      l.matchTableBytes = cap;
      return l;
    };
    const Outcome whole = runOver("id=", ";", source, std::size_t(-1), true, limits);
    const Outcome parts = runOver("id=", ";", source, 0, true, limits);
    EXPECT_EQ(whole.parts, 1);
    EXPECT_EQ(parts.parts, 10);
    EXPECT_EQ(whole.outcome, cap < 80 ? RegexOutcome::kMemoryLimit : RegexOutcome::kDone);
    EXPECT_EQ(parts.outcome, whole.outcome);
    EXPECT_EQ(parts.view.count, whole.view.count);
    EXPECT_EQ(parts.view.firstMatch, whole.view.firstMatch);
    EXPECT_EQ(parts.found, whole.found);
  }
}

TEST(SourceExtraction, APartThatStrikesStopsTheWhole) {
  // The after-text stands before a long run of starts, each of which scans
  // to the end of the line: slow in itself, where the bound must strike. The
  // lines after it are not run once it has. Cyrillic letters have a case, so
  // the markers go through the regular expression.
  std::string source = "ДД";
  for (int i = 0; i < (1 << 20); ++i) source += "Ж";
  source += "\n";
  for (int i = 0; i < 2000; ++i) source += "ЖДД\n";
  SourceExtraction::Options options;
  options.partSize = 0;
  options.threads = 1;
  options.limits = [](std::size_t) {
    RegexLimits l;
    l.time = std::chrono::milliseconds(200);
    return l;
  };
  const SourceExtraction extraction(utf8ToGbk("Ж"), utf8ToGbk("ДД"), source, options);
  EXPECT_GT(extraction.parts(), 1);
  EXPECT_EQ(extraction.outcome(), RegexOutcome::kTimeLimit);
  EXPECT_EQ(extraction.result().count, 0);
}

// Matches handed over while the search runs are those kept to the end, in
// order, with the same offsets.
TEST(SourceExtraction, StreamedMatchesAreTheKeptOnes) {
  std::string source;
  for (int i = 0; i < 3000; ++i) source += "中文 id=" + std::to_string(i) + "; x\r\n";
  for (const std::size_t partSize : {std::size_t{0}, std::size_t{1000}, std::size_t(-1)}) {
    SCOPED_TRACE(partSize);
    SourceExtraction::Options options;
    options.partSize = partSize;
    Found streamed;
    options.onMatch = [&](const Text& text, std::int64_t offset) {
      streamed.emplace_back(textToUtf8(text), offset);
    };
    const SourceExtraction extraction("id=", ";", source, options);
    EXPECT_EQ(extraction.result().count, 3000);
    EXPECT_EQ(streamed, runOver("id=", ";", source, std::size_t(-1)).found);
  }
}

// --- what grep answers at once is answered at once ------------------------------------

struct QuickCase {
  const char* name;
  std::string source;
  const char* before;
  const char* after;
  int count;
  friend void PrintTo(const QuickCase& c, std::ostream* os) { *os << c.name; }
};

std::string oneLinePage(std::size_t bytes) {
  std::string page;
  for (int i = 0; page.size() < bytes; ++i)
    page += "<a href=\"/p/" + std::to_string(i) + "?q=xxx\">text</a> ";
  return page;
}

class QuickAnswer : public testing::TestWithParam<QuickCase> {};

// Under the default bounds these once ran into the time limit: each start of
// a long line scanned to its end for an after-text that was not there.
TEST_P(QuickAnswer, IsFoundWithinTheDefaultBound) {
  const QuickCase& c = GetParam();
  RegexObject regex;
  const ExtractResult window = extractInto(regex, c.before, c.after, Text(c.source));
  EXPECT_EQ(regex.outcome(), RegexOutcome::kDone);
  EXPECT_EQ(window.count, c.count);
  SourceExtraction::Options options;
  options.limits = sourceLimits;
  const SourceExtraction command(c.before, c.after, c.source, options);
  EXPECT_EQ(command.outcome(), RegexOutcome::kDone);
  EXPECT_EQ(command.result().count, c.count);
}

INSTANTIATE_TEST_SUITE_P(
    SourceExtraction, QuickAnswer,
    testing::Values(
        QuickCase{"after_text_absent", std::string(200'000, 'a'), "a", "q", 0},
        QuickCase{"after_text_absent_from_a_long_page_line", oneLinePage(1 << 20), "x", "NOTPRESENT", 0},
        QuickCase{"after_text_on_the_next_line", std::string(55'000, 'a') + "\nab\n", "a", "b", 1},
        QuickCase{"lines_without_it_between",
                  [] {
                    std::string s;
                    for (int i = 0; i < 20; ++i) s += std::string(55'000, 'a') + "\nab\n";
                    return s;
                  }(),
                  "a", "b", 20}),
    [](const testing::TestParamInfo<QuickCase>& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace srcpick
