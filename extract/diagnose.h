// Why the extract command found nothing, in terms a person can act on: the
// before-text is not in the page, or it is but the after-text never follows
// it on its line (and at how many of its places the after-text stands only
// earlier on the line, as when the two were swapped), or the pattern was
// refused, or the run was stopped. For a tooltip or a message; it runs the
// two texts alone over the page, so call it only when a run found nothing.
//
//   page "price 5 元 ; 价格：" , before "价格：", after "元"
//     -> cause kAfterNeverFollows, beforeCount 1, afterOnlyEarlier 1
//   page "abc", before "x", after "c"  -> cause kBeforeAbsent
//
// Edge cases: a run that matched gives kMatched and nothing else is looked
// at; a before-text that is not a pattern on its own (only "(" with ")" after)
// or that strikes the bound gives kAfterNeverFollows with beforeCount -1.
#pragma once

#include <string>
#include <string_view>

#include "extract/run.h"

namespace srcpick {

enum class NoMatchCause {
  kMatched,            // the run found matches: nothing to explain
  kBeforeAbsent,       // the before-text occurs nowhere in the page
  kAfterNeverFollows,  // it occurs, but the after-text never follows it on its line
  kRejected,           // the pattern was refused (see reason)
  kStopped,            // the bound struck
  kCancelled,          // the run was cancelled
};

struct NoMatchDiagnosis {
  NoMatchCause cause = NoMatchCause::kMatched;
  int beforeCount = 0;       // with kAfterNeverFollows: places of the before-text, -1 unknown
  int afterOnlyEarlier = 0;  // of those, how many have the after-text earlier on their line
  std::string reason;        // with kRejected: why, in English
};

// Explains `run`, the result of extractRun(page, before, after, ...) over
// the 936 `page`.
[[nodiscard]] NoMatchDiagnosis diagnoseNoMatch(std::string_view page, std::string_view before,
                                               std::string_view after, const ExtractRun& run);

}  // namespace srcpick
