// The global scan: one compiled pattern run over a whole UTF-16 subject,
// every match's offsets appended to the match table, within the bounds.
// Internal to the regex library.
//
//   Scan scan(*translatePattern(u"b(.)", true), true, true, limits, deadline, {}, nullptr);
//   OffsetTable table; int count = 0;
//   scan.run(u"abcbd", false, true, table, count) == RegexOutcome::kDone; count == 2
//   // table: 1,3, 2,3,  3,5, 4,5   (start, end per group, the whole match first)
//
// Bounded in time whatever the pattern: the scan runs JIT code without
// callouts in windows of 1024 start positions with a step limit per start,
// reading the clock between calls, and moves to code with a callout that
// reads the clock (then to the interpreter) only where a start is slow. After
// an empty match it moves on by one unit, as the script engines do. The hints
// (RegexScanOptions) let it skip to the required text and, for a pattern that
// stays within lines, to the start of that text's line. A group that took no
// part is stored as -1, -1. Outcomes: kDone, or the bound struck (kTimeLimit,
// kMemoryLimit), or kRejected for an engine error at match time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "regex/bounds.h"
#include "regex/match_table.h"
#include "regex/regex_object.h"

namespace srcpick::regex_internal {

class Scan {
 public:
  // Compiles `pattern` (a translation, dialect.h); see compiled().
  Scan(std::u16string_view pattern, bool ignoreCase, bool multiline, const RegexLimits& limits,
       std::int64_t deadlineNs, const RegexScanOptions& hints, RegexBudget* budget);
  ~Scan();
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  // Whether PCRE2 took the pattern (it refuses only patterns over its size limits).
  [[nodiscard]] bool compiled() const;
  // The pattern's capture groups.
  [[nodiscard]] int groups() const;
  // Runs the pattern over `subject` and appends the offsets of each match to
  // `out` ((groups + 1) pairs per match; of the first match only with
  // firstMatchOnly), counting them in `count`. `mayHoldSurrogates` false:
  // every unit is a character of its own, and PCRE2 need not check the UTF-16.
  RegexOutcome run(std::u16string_view subject, bool mayHoldSurrogates, bool global, OffsetTable& out,
                   int& count);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace srcpick::regex_internal
