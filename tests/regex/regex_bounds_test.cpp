// Patterns and subjects that would freeze or exhaust a naive backtracking
// engine, and long scans whose results must not depend on how the scan is cut
// into bounded calls.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "regex/regex_object.h"

namespace srcpick {
namespace {

using namespace std::chrono_literals;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

void expectRejectedResult(const RegexObject& r) {
  EXPECT_EQ(r.matchCount(), 0);
  EXPECT_EQ(r.subMatchCount(), 0);
  EXPECT_EQ(r.matchText(1), "");
  EXPECT_EQ(r.replace("x"), "");
}

// --- bounds that strike ----------------------------------------------------------

struct BoundCase {
  const char* name;
  std::string pattern, subject;
  RegexLimits limits;
  RegexOutcome outcome;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

RegexLimits withTime(std::chrono::milliseconds t) {
  RegexLimits l;
  l.time = t;
  return l;
}

class Bound : public testing::TestWithParam<BoundCase> {};

TEST_P(Bound, GivesTheRejectedResultAndLeavesTheObjectUsable) {
  const auto& c = GetParam();
  RegexObject r;
  r.setLimits(c.limits);
  ASSERT_TRUE(r.create("a", "a"));
  EXPECT_FALSE(r.create(c.pattern, c.subject));
  EXPECT_EQ(r.outcome(), c.outcome);
  expectRejectedResult(r);
  EXPECT_EQ(r.getPattern(), c.pattern);
  ASSERT_TRUE(r.create("b+", "abbc"));
  EXPECT_EQ(r.matchText(1), "bb");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Bound,
    testing::Values(
        // Exponential backtracking at every start position.
        BoundCase{"NestedQuantifiers", "(a+)+b", repeat(std::string(28, 'a') + "c", 50) + "b",
                  withTime(300ms), RegexOutcome::kTimeLimit},
        BoundCase{"AlternationBlowUp", "(a|aa)*c", std::string(5000, 'a') + "bc", withTime(300ms),
                  RegexOutcome::kTimeLimit},
        // Every start position stays under the engine's per-position step
        // limit, but together they would run for many seconds.
        BoundCase{"ManyModestAttempts", "(a+)+b", repeat(std::string(15, 'a') + "c", 100000) + "b",
                  withTime(300ms), RegexOutcome::kTimeLimit},
        // One group level per character: recursion deeper than the JIT stack,
        // then more backtracking memory than allowed.
        BoundCase{"DeepRecursion", "(.|\\n)*?;", std::string(1 << 20, 'x') + ";",
                  RegexLimits{2000ms, 8u << 20, 256u << 20}, RegexOutcome::kMemoryLimit},
        // More matches than the match table may hold.
        BoundCase{"MatchTableFull", "(a)", std::string(2000, 'a'), RegexLimits{2000ms, 64u << 20, 4096},
                  RegexOutcome::kMemoryLimit}),
    [](const testing::TestParamInfo<BoundCase>& tc) { return std::string(tc.param.name); });

TEST(RegexBounds, DeadlineCoversTheWholeCreate) {
  RegexObject r;
  r.setLimits(withTime(0ms));
  EXPECT_FALSE(r.create("a", "aaa"));
  EXPECT_EQ(r.outcome(), RegexOutcome::kTimeLimit);
  EXPECT_EQ(r.limits().time, 0ms);
  const RegexObject c = r.copy();
  EXPECT_EQ(c.limits().time, 0ms);
}

// --- heavy but legitimate work that must still succeed --------------------------------

// These check results, not speed: a loaded machine must not turn them into
// time-outs.
RegexObject patient() {
  RegexObject r;
  r.setLimits(withTime(60s));
  return r;
}

TEST(RegexBounds, JitStackOverflowFallsBackToTheInterpreter) {
  // Deeper than the JIT stack allows, well within the interpreter's memory.
  const std::string subject = "<" + std::string(200000, 'x') + ";>";
  RegexObject r = patient();
  ASSERT_TRUE(r.create("<(.|\\n)*?;", subject));
  ASSERT_EQ(r.matchCount(), 1);
  EXPECT_EQ(r.matchSpan(1)->length, 200002);
  EXPECT_EQ(r.subMatchText(1, 1), "x");
}

TEST(RegexBounds, LongLazySpanBeyondTheFastStepLimit) {
  const std::string subject = "a id=" + std::string(300000, 'v') + "; id=2; b";
  RegexObject r = patient();
  ASSERT_TRUE(r.create("id=.*?;", subject));
  ASSERT_EQ(r.matchCount(), 2);
  EXPECT_EQ(r.matchSpan(1)->length, 300004);
  EXPECT_EQ(r.matchText(2), "id=2;");
}

TEST(RegexBounds, ModeratelyHeavyAttemptsStillComplete) {
  // Each start position needs more backtracking than a fast call allows.
  const std::string subject = repeat(std::string(17, 'a') + "c", 20) + "aab";
  RegexObject r = patient();
  ASSERT_TRUE(r.create("(a+)+b", subject));
  EXPECT_EQ(r.matchText(1), "aab");
}

// --- the scan is cut into windows: results must not show it ------------------------------

// Text of `n` units with the needle placed at each of `at`.
std::string withNeedles(std::size_t n, const std::vector<std::size_t>& at, std::string_view needle) {
  std::string s(n, '.');
  for (std::size_t p : at) s.replace(p, needle.size(), needle);
  return s;
}

TEST(RegexBounds, MatchesAfterLongGapsAreAllFound) {
  // Gaps around the window size, so that windows run out without a match
  // and the scan resumes at many different offsets.
  std::vector<std::size_t> at;
  std::size_t p = 5;
  for (std::size_t gap : {3, 1023, 1024, 1025, 1026, 1027, 2048, 2049, 2050, 3073, 4000, 3}) {
    p += gap;
    at.push_back(p);
  }
  // "^" looks behind the start of the call, at the unit before.
  const std::string subject = withNeedles(p + 3000, at, "\nab");
  RegexObject r;
  ASSERT_TRUE(r.create("^ab", subject));
  ASSERT_EQ(r.matchCount(), static_cast<int>(at.size()));
  for (std::size_t i = 0; i < at.size(); ++i) {
    EXPECT_EQ(r.matchSpan(static_cast<int>(i) + 1)->offset, static_cast<int>(at[i]) + 1);
  }
}

TEST(RegexBounds, LineStartsAtWindowEdgesAreAllFound) {
  // After each empty match at m the scan tries starts up to m + 1025 and
  // finds none; the next window would begin between the CR at m + 1024 and
  // the LF after it. CR and LF each end a line, so "^" matches after each.
  std::string subject(5000, 'x');
  for (std::size_t cr : {1024u, 2050u, 3076u, 4102u}) subject.replace(cr, 2, "\r\n");
  RegexObject r;
  ASSERT_TRUE(r.create("^", subject));
  std::vector<int> offsets;
  for (int i = 1; i <= r.matchCount(); ++i) offsets.push_back(r.matchSpan(i)->offset);
  EXPECT_EQ(offsets, (std::vector<int>{0, 1025, 1026, 2051, 2052, 3077, 3078, 4103, 4104}));
}

TEST(RegexBounds, AnchoredPatternIsTriedOnlyAtTheStart) {
  const std::string subject = std::string(3000, 'y') + "x";
  RegexObject r;
  ASSERT_TRUE(r.create("^x", subject, {}, false));
  EXPECT_EQ(r.matchCount(), 0);
}

TEST(RegexBounds, ManyMatchesOverABigSubject) {
  const std::string subject = repeat("name id=12;\r\n// \xD6\xD0\xCE\xC4 x\n", 20000);
  RegexObject r;
  ASSERT_TRUE(r.create("id=.*?;", subject));
  EXPECT_EQ(r.matchCount(), 20000);
  EXPECT_EQ(r.matchText(20000), "id=12;");
  EXPECT_EQ(r.matchSpan(20000)->offset, 19999 * 21 + 5);  // 23 bytes, 21 units a piece
}

// --- hints and a shared budget ------------------------------------------------------

struct HintCase {
  const char* name;
  std::string pattern, subject;
  RegexScanOptions hints;
  int count;
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

RegexScanOptions hints(bool withinLines, std::string required) {
  RegexScanOptions o;
  o.withinLines = withinLines;
  o.required = std::move(required);
  return o;
}

class Hint : public testing::TestWithParam<HintCase> {};

// Hints let the scan skip text; they never cost a match they allow.
TEST_P(Hint, KeepsEveryMatch) {
  const HintCase& c = GetParam();
  RegexObject r;
  r.setScanOptions(c.hints);
  ASSERT_TRUE(r.create(c.pattern, c.subject));
  EXPECT_EQ(r.matchCount(), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Hint,
    testing::Values(
        HintCase{"RequiredTextIgnoresAsciiCase", "x.*?ID", "x id x Id", hints(false, "ID"), 2},
        // A letter with a case outside ASCII may match its other case: not a filter.
        HintCase{"CasedGreekIsNoFilter", "a.*?\xA6\xB2", "a\xA6\xD2", hints(false, "\xA6\xB2"), 1},
        HintCase{"ChineseRequiredText", "a.*?\xD6\xD0", "a\xD6\xD0 a\xCE\xC4", hints(true, "\xD6\xD0"), 1},
        // The line of the required text is the first searched, after CR, LF or both.
        HintCase{"SkipsLinesWithoutIt", "a.*?;", repeat("aaaa\r", 3000) + "a;\r\na\na;", hints(true, ";"), 2},
        HintCase{"RequiredTextAcrossLinesIsNoSkip", "a[^;]*;", "a\n;", hints(false, ";"), 1},
        HintCase{"AbsentRequiredTextEndsTheScan", "a.*?q", std::string(200000, 'a'), hints(true, "q"), 0}),
    [](const testing::TestParamInfo<HintCase>& tc) { return std::string(tc.param.name); });

TEST(RegexBounds, FirstMatchOnlyStillCountsEveryMatch) {
  RegexObject r;
  RegexScanOptions first;
  first.firstMatchOnly = true;
  r.setScanOptions(first);
  ASSERT_TRUE(r.create("b(.)", "abcbdbe"));
  EXPECT_EQ(r.matchCount(), 3);
  EXPECT_EQ(r.matchText(1), "bc");
  EXPECT_EQ(r.subMatchText(1, 1), "c");
  EXPECT_EQ(r.matchText(2), "");
  EXPECT_EQ(r.replace("x"), "axbdbe");
}

TEST(RegexBounds, ABudgetStruckElsewhereStopsThisSearch) {
  auto budget = std::make_shared<RegexBudget>(std::chrono::steady_clock::now() + std::chrono::hours(1));
  RegexObject one, two;
  one.shareBudget(budget);
  two.shareBudget(budget);
  ASSERT_TRUE(one.create("a", "aaa"));
  budget->struck = RegexOutcome::kMemoryLimit;  // as a part searched elsewhere would
  EXPECT_FALSE(two.create("a", "aaa"));
  EXPECT_EQ(two.matchCount(), 0);
  EXPECT_EQ(budget->struck.load(), RegexOutcome::kMemoryLimit);  // the first bound is kept
}

TEST(RegexBounds, ABudgetSharesTheMatchTable) {
  // Two objects over one budget: together they may keep 8 bytes of offsets.
  auto budget = std::make_shared<RegexBudget>(std::chrono::steady_clock::now() + std::chrono::hours(1));
  RegexLimits limits;
  limits.matchTableBytes = 8;
  RegexObject one, two;
  for (RegexObject* r : {&one, &two}) {
    r->setLimits(limits);
    r->shareBudget(budget);
  }
  ASSERT_TRUE(one.create("a", "a"));
  EXPECT_FALSE(two.create("a", "a"));
  EXPECT_EQ(two.outcome(), RegexOutcome::kMemoryLimit);
  EXPECT_EQ(budget->struck.load(), RegexOutcome::kMemoryLimit);
}

}  // namespace
}  // namespace srcpick
