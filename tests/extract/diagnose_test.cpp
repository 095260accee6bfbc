/*
 * Tests diagnoseNoMatch, which takes a page, its markers and the ExtractRun already made from
 * them. It names why nothing matched, along with how often the before-text occurs and how often
 * the after-text occurs only ahead of it. A rejected or cancelled run passes its cause through.
 */
#include "extract/diagnose.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "text/codepage.h"

namespace srcpick {
namespace {

struct DiagnoseCase {
  const char* name;
  std::string page;  // UTF-8
  const char* before;
  const char* after;
  NoMatchCause cause;
  // beforeCount is -1 where the before-text alone is refused as a pattern, even though the two
  // markers together are accepted.
  int beforeCount;
  int afterOnlyEarlier;
  friend void PrintTo(const DiagnoseCase& c, std::ostream* os) { *os << c.name; }
};

class Diagnose : public testing::TestWithParam<DiagnoseCase> {};

TEST_P(Diagnose, NamesTheCause) {
  const DiagnoseCase& c = GetParam();
  const Text page = utf8ToGbk(c.page), before = utf8ToGbk(c.before), after = utf8ToGbk(c.after);
  const ExtractRun run = extractRun(page.view(), before.view(), after.view(), {});
  const NoMatchDiagnosis d = diagnoseNoMatch(page.view(), before.view(), after.view(), run);
  EXPECT_EQ(d.cause, c.cause);
  EXPECT_EQ(d.beforeCount, c.beforeCount);
  EXPECT_EQ(d.afterOnlyEarlier, c.afterOnlyEarlier);
}

// In "swapped", 价格： occurs three times and 元 twice, and each 元 stands only ahead of a 价格：. So the
// count of after-texts found only earlier is 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Diagnose,
    testing::Values(
        DiagnoseCase{"matched", "id=1;", "id=", ";", NoMatchCause::kMatched, 0, 0},
        DiagnoseCase{"before_absent", "abc", "x", "c", NoMatchCause::kBeforeAbsent, 0, 0},
        DiagnoseCase{"swapped", "5 元 价格：\r\n6元价格：\n价格：", "价格：", "元",
                     NoMatchCause::kAfterNeverFollows, 3, 2},
        // The after-text on the next line does not follow: "." stops at a line end.
        DiagnoseCase{"next_line", "id=1\n;", "ID=", ";", NoMatchCause::kAfterNeverFollows, 1, 0},
        DiagnoseCase{"after_absent", "id=1 id=2", "id=", ";", NoMatchCause::kAfterNeverFollows, 2, 0},
        DiagnoseCase{"before_alone_refused", "(x", "(", "y)", NoMatchCause::kAfterNeverFollows, -1, 0},
        DiagnoseCase{"rejected", "abc", "a(", "c", NoMatchCause::kRejected, 0, 0}),
    [](const testing::TestParamInfo<DiagnoseCase>& p) { return std::string(p.param.name); });

// The rejection reason reaches the diagnosis unchanged. A run whose cancel flag was raised before
// it began is named as cancelled.
TEST(Diagnose, PassesOnTheReasonAndTheStop) {
  const ExtractRun rejected = extractRun("abc", "[", "c", {});
  EXPECT_EQ(diagnoseNoMatch("abc", "[", "c", rejected).reason, "missing ']' at the end of the pattern");
  std::atomic<bool> cancel{true};
  ExtractRunOptions options;
  options.cancel = &cancel;
  const ExtractRun cancelled = extractRun("abc", "a", "c", options);
  EXPECT_EQ(diagnoseNoMatch("abc", "a", "c", cancelled).cause, NoMatchCause::kCancelled);
}

}  // namespace
}  // namespace srcpick
