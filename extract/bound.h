// The bound of one extract run: how long it may take and how many matches
// it may keep, growing with the source so that a big page gets its true
// count while a pattern that backtracks without end is still stopped.
//
//   sourceLimits(0).time == 2000 ms;  sourceLimits(8 << 20).time == 4000 ms
//   sourceLimits(100 << 20).matchTableBytes == 1600 MiB  (16 bytes per source byte)
#pragma once

#include <cstddef>

#include "regex/bounds.h"

namespace srcpick {

// Bounds for running the command over `bytes` of 936 text: the regex
// object's defaults (two seconds suit a page typed at) plus a quarter second
// per MB, with a match table that grows with the source, so a page of
// hundreds of megabytes gets its true count while a pattern that backtracks
// without end is still stopped.
//   sourceLimits(0).time == 2000 ms;  sourceLimits(8 << 20).time == 4000 ms
[[nodiscard]] RegexLimits sourceLimits(std::size_t bytes);

}  // namespace srcpick
