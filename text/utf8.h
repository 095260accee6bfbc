// One code point written as UTF-8: the one encoder for texts that spell
// characters by number (JSON's \u escapes, a shell's $'\u...').
#pragma once

#include <cstdint>
#include <string>

namespace srcpick {

// Appends `codePoint` as UTF-8 (1 to 4 bytes). A value that is no Unicode
// scalar value, a surrogate (U+D800..U+DFFF) or one above U+10FFFF, is
// written as U+FFFD, so the output is always well-formed UTF-8.
//   appendUtf8(out, 0x4E2D) appends "\xE4\xB8\xAD"; appendUtf8(out, 0xD800) appends "\xEF\xBF\xBD"
void appendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace srcpick
