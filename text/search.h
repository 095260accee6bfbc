// Searching a 936 text for another, forward and backward, in linear time
// whatever the texts; both step by characters, so no match starts on a
// trail byte.
// Characters, positions and case are as text/primitives.h describes them:
// a byte of 0x80 or more leads a two-byte character, positions are 1-based
// byte positions in an int, and ignoring case folds 'A'..'Z' only.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// Forward search; steps by characters. Returns the 1-based position of the
// first occurrence of `sought` that starts at a character start at or after
// `start`, or -1. The scan begins exactly at byte `start` (even on a trail
// byte); a start of 0 or below (or left out) means position 1; a start past
// the end finds nothing. An empty `sought` gives 1 when the range is not
// empty, else -1. A first occurrence past position INT_MAX gives -1.
//   findText("abcabc", "abc", 2) == 4;  findText("abc", "x", 4) == -1
//   findText("abc", "", 3) == 1;         findText("", "", {}) == -1
//   findText("\x81\x41", "A") == -1 (no match starts on a trail byte)
[[nodiscard]] int findText(std::string_view text, std::string_view sought,
                           std::optional<int> start = std::nullopt, bool ignoreCase = false) noexcept;

// Backward search; steps by characters. The range is the first min(start - 1,
// L) bytes (the whole text when `start` is left out; empty when start <= 1);
// an occurrence counts only when it lies wholly inside the range. Returns the
// position of the last occurrence, or -1; -1 too when the last occurrence
// lies past position INT_MAX. Empty `sought`: 1 when the range is not empty,
// else -1.
//   findTextReverse("a.b.", ".") == 4;  findTextReverse("a.b.", ".", 4) == 2
//   findTextReverse("a.b.", ".", 0) == -1
[[nodiscard]] int findTextReverse(std::string_view text, std::string_view sought,
                                  std::optional<int> start = std::nullopt, bool ignoreCase = false) noexcept;

}  // namespace srcpick
