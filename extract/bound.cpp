/*
 * Grows the default regex limits with source size: 250 ms per whole megabyte, and at least 16
 * table bytes per byte.
 */
#include "extract/bound.h"

#include <algorithm>
#include <chrono>

namespace srcpick {

RegexLimits sourceLimits(std::size_t bytes) {
  RegexLimits limits;
  const auto megabytes = static_cast<long long>(bytes >> 20);
  limits.time += std::chrono::milliseconds(250) * megabytes;
  limits.matchTableBytes = std::max(limits.matchTableBytes, bytes * 16);
  return limits;
}

}  // namespace srcpick
