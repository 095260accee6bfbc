// How far one regex run may go, and how it ended: the limits of a `create`
// (time, backtracking memory, match table), a budget that several objects
// searching parts of one text share, and the outcome that says which bound
// struck.
//
//   RegexLimits limits;                 // 2 s, 64 MiB backtracking, 256 MiB table
//   auto budget = std::make_shared<RegexBudget>(now + limits.time);
//   a.shareBudget(budget); b.shareBudget(budget);
//   // a strikes its table cap -> budget->struck == kMemoryLimit, b stops too
//
// Edge cases: a raised `cancel` flag stops every sharer as the deadline does
// (outcome kTimeLimit); the first bound struck is the one the budget keeps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

namespace srcpick {

// How the last `create` ended.
enum class RegexOutcome {
  kNone,         // no `create` since construction or `destroy`
  kDone,         // the pattern ran; there may be no match
  kRejected,     // not a pattern of the dialect, or one too big for the engine
  kTimeLimit,    // matching took longer than the time limit
  kMemoryLimit,  // backtracking memory or the match table reached its cap,
                 // or the subject is longer than 2^31 - 1 bytes
};

// One time budget shared by several objects that search parts of one text:
// each stops at the common deadline, and all stop as soon as one strikes a
// bound, so the parts end as one `create` over the whole would.
struct RegexBudget {
  explicit RegexBudget(std::chrono::steady_clock::time_point until) : deadline(until) {}
  std::chrono::steady_clock::time_point deadline;
  // The outcome of the first part that struck a bound; kNone while none has.
  std::atomic<RegexOutcome> struck{RegexOutcome::kNone};
  // Match-table memory taken by all of them, against RegexLimits::matchTableBytes
  // of each.
  std::atomic<std::size_t> tableBytes{0};
  // When set and true, every object sharing the budget stops as at the
  // deadline (outcome kTimeLimit): a caller's way to cancel from another thread.
  const std::atomic<bool>* cancel = nullptr;
};

// Bounds for one `create`. The defaults suit interactive use.
struct RegexLimits {
  std::chrono::milliseconds time{2000};      // whole `create`, conversion included
  std::size_t backtrackBytes = 64u << 20;    // interpreter heap for backtracking
  std::size_t matchTableBytes = 256u << 20;  // stored match offsets
};

}  // namespace srcpick
