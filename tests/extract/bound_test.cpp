/*
 * Checks the bounds that sourceLimits derives from a source's byte size. For these sizes the time
 * bound stays at two seconds up to just under one mebibyte and then grows, and the match table
 * gets at least 16 bytes per source byte.
 */
#include "extract/bound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "matches.h"
#include "support/twin_cases.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

TEST(SourceLimits, GrowWithTheSource) {
  struct Case {
    std::size_t bytes;
    std::chrono::milliseconds time;
  };
  for (const Case& c :
       {Case{0, std::chrono::milliseconds(2000)}, Case{(1u << 20) - 1, std::chrono::milliseconds(2000)},
        Case{8u << 20, std::chrono::milliseconds(4000)},
        Case{400u << 20, std::chrono::milliseconds(102000)}}) {
    EXPECT_EQ(sourceLimits(c.bytes).time, c.time) << c.bytes;
    // This is a floor, not an exact size: an 8 MiB source needs a table of at least 128 MiB.
    EXPECT_GE(sourceLimits(c.bytes).matchTableBytes, c.bytes * 16) << c.bytes;
  }
}

// --- one run over the whole source, or runs over its parts --------------------------

}  // namespace
}  // namespace srcpick
