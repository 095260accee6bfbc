// The clock of a regex run: a deadline read between match calls and from
// PCRE2's callout, which also stops when a shared budget was struck or its
// cancel flag raised. Internal to the regex library.
//
//   Deadline d{nowNs() + 2'000'000'000, 0, &budget};
//   pcre2_set_callout(context, checkDeadline, &d);
//   // the match call returns kDeadlineHit once d.passed()
//
// checkDeadline reads the clock only every 1024th call, so a callout at
// every step costs little.
#pragma once

#include <pcre2.h>

#include <cstdint>

#include "regex/bounds.h"

namespace srcpick::regex_internal {

// The coarse monotonic clock, in nanoseconds.
[[nodiscard]] std::int64_t nowNs() noexcept;

struct Deadline {
  std::int64_t at = 0;
  std::uint32_t ticks = 0;
  RegexBudget* budget = nullptr;  // shared with other searches, or none
  [[nodiscard]] bool passed() const noexcept {
    return nowNs() >= at ||
           (budget && (budget->struck.load(std::memory_order_relaxed) != RegexOutcome::kNone ||
                       (budget->cancel && budget->cancel->load(std::memory_order_relaxed))));
  }
};

// Returned by the callout when the deadline has passed; PCRE2 gives it back
// from the match call. Outside PCRE2's own error codes.
constexpr int kDeadlineHit = -10000;

// PCRE2's callout: kDeadlineHit once the deadline in `data` (a Deadline) has
// passed, else 0.
int checkDeadline(pcre2_callout_block*, void* data);

}  // namespace srcpick::regex_internal
