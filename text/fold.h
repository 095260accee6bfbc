// Folding a 936 text: ASCII case, and ASCII to and from its full-width
// forms. Two-byte characters other than those forms are copied unchanged.
// Characters, positions and case are as text/primitives.h describes them:
// a byte of 0x80 or more leads a two-byte character, positions are 1-based
// byte positions in an int, and ignoring case folds 'A'..'Z' only.
#pragma once

#include <string_view>

#include "text/text.h"

namespace srcpick {

// 'A'..'Z' as one-byte characters become 'a'..'z'; two-byte characters are
// copied unchanged (trail bytes are never folded); steps by characters.
[[nodiscard]] Text toLowerCase(std::string_view text);

// Printable ASCII to its full-width form: 0x20 -> A1 A1, '~' -> A1 AB,
// 0x21..0x7D -> A3 (c + 0x80). Controls and two-byte characters are kept; a
// lead byte that ends the text is dropped.
//   toFullWidth("a~ ") == "\xA3\xE1\xA1\xAB\xA1\xA1"
[[nodiscard]] Text toFullWidth(std::string_view text);

// The inverse folding: A3 (0xA1..0xFE) -> one byte t - 0x80, A1 A1 -> ' ',
// A1 AB -> '~', A1 EE and A1 EF -> '*'. Everything else is kept; a lead byte
// that ends the text is dropped.
[[nodiscard]] Text toHalfWidth(std::string_view text);

}  // namespace srcpick
