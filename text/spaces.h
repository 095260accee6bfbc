// The spaces of a 936 text, 0x20 and the full-width space A1 A1 (nothing
// else): trimmed at both ends or removed everywhere.
// Characters, positions and case are as text/primitives.h describes them:
// a byte of 0x80 or more leads a two-byte character, positions are 1-based
// byte positions in an int, and ignoring case folds 'A'..'Z' only.
#pragma once

#include <string_view>

#include "text/text.h"

namespace srcpick {

// Removes leading and trailing spaces (0x20, 0xA1 0xA1); steps by characters.
// A lead byte that ends the text is cut off. Tabs, CR and LF are no spaces.
[[nodiscard]] Text trimBoth(std::string_view text);

// Drops every 0x20 and 0xA1 0xA1; steps by characters; a lead byte that ends
// the text is dropped.
[[nodiscard]] Text removeAllSpaces(std::string_view text);

}  // namespace srcpick
