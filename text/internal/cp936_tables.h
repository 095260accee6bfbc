// The code page 936 tables the conversions run on. The build generates them
// from ICU's "windows-936-2000" converter (gen_cp936_tables.cpp) and compiles
// them in as constant data; a test holds them against ICU.
#pragma once

#include <array>
#include <cstdint>

namespace srcpick {

struct GbkTables {
  std::array<bool, 256> lead;        // bytes that start a two-byte character
  std::array<char16_t, 256> single;  // what every other byte reads as
  // (lead << 8 | trail) -> its character, U+FFFD for a pair the code page
  // leaves unassigned (both bytes are consumed); 0 when the lead byte is
  // invalid before this trail byte: it becomes U+FFFD on its own and the
  // trail byte is read again as the start of the next character.
  std::array<char16_t, 0x10000> pair;
  // BMP character -> its bytes (below 0x100: one byte; else two, lead in the
  // high half); 0 when code page 936 has no round-trip mapping for it.
  std::array<std::uint16_t, 0x10000> fromUnicode;
};

extern const GbkTables kGbkTables;

}  // namespace srcpick
