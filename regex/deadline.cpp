#include "regex/deadline.h"

#include <time.h>

namespace srcpick::regex_internal {

// The coarse clock costs a few nanoseconds, little enough to read after every
// match call; its few milliseconds of granularity do not matter against a
// deadline of seconds.
std::int64_t nowNs() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int checkDeadline(pcre2_callout_block*, void* data) {
  auto* deadline = static_cast<Deadline*>(data);
  if ((++deadline->ticks & 0x3FF) != 0) return 0;
  return deadline->passed() ? kDeadlineHit : 0;
}

}  // namespace srcpick::regex_internal
