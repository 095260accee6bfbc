// Conversion between UTF-8, UTF-16 and code page 936 (the window's and the
// regex engine's code page; the "ANSI code page" 0 means 936 here).
//
// Nothing fails. Invalid UTF-8 becomes U+FFFD for each maximal invalid
// subsequence (C0 -> one U+FFFD; C0 C0 80 -> three; E0 20 C0 -> U+FFFD, ' ',
// U+FFFD). A character that code page 936 lacks becomes '?' (zero-width and
// byte-order marks included: nothing is dropped silently). Byte 0x80 is the
// euro sign; the user-defined area round-trips. Multibyte input ends at its
// first zero byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace srcpick {

inline constexpr int kCodePageUtf8 = 65001;
inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageAnsi = 0;  // stands for 936

// `text` read in `codePage` (left out: 65001) as little-endian UTF-16 code
// units followed by one zero unit. Empty text, or an unknown code page, gives
// the empty Bytes.
//   utf8ToWide("A") == Bytes("A\0\0\0", 4);  utf8ToWide("\xD6\xD0", 936) == "\x2D\x4E\0\0"
[[nodiscard]] Bytes utf8ToWide(std::string_view text, std::optional<int> codePage = std::nullopt);

// `wide` (UTF-16LE, read up to its first zero unit) in `codePage` (left out:
// the ANSI code page, 936). Empty input or an unknown code page gives "".
[[nodiscard]] Text wideToMultiByte(const Bytes& wide, std::optional<int> codePage = std::nullopt);

// UTF-8 page text to code page 936 through UTF-16.
//   utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87") == "\xD6\xD0\xCE\xC4"
[[nodiscard]] Text utf8ToGbk(std::string_view text);

// The window's and the regex engine's bridges, on the same converters.
// 936 text to UTF-16 (an invalid 936 sequence becomes U+FFFD, never dropped).
[[nodiscard]] std::u16string textToUtf16(std::string_view text);
// UTF-16 to 936; unpaired surrogates and characters 936 lacks become '?';
// stops at the first zero unit.
[[nodiscard]] Text utf16ToText(std::u16string_view text);
// 936 text to UTF-8 (for standard output, file names, shared-memory names).
[[nodiscard]] std::string textToUtf8(std::string_view text);

}  // namespace srcpick
