// Conversion between UTF-8, UTF-16 and code page 936 (the window's and the
// regex engine's code page; the "ANSI code page" 0 means 936 here).
//
// Nothing fails and nothing is dropped silently:
//  - Invalid UTF-8 becomes U+FFFD for each maximal invalid subpart: C0 -> one
//    U+FFFD; C0 C0 80 -> three; E0 20 C0 -> U+FFFD, ' ', U+FFFD; ED A0 80 (a
//    surrogate) -> three; a sequence cut short by the end -> one.
//  - Invalid 936 becomes U+FFFD: a lead byte (81..FE) at the end, or before a
//    byte that cannot follow it (00..3F, 7F, FF), is one U+FFFD on its own,
//    and that next byte is read afresh ("\x81 " gives U+FFFD and ' ').
//  - A character the target lacks becomes '?', one per character: U+FEFF,
//    U+200B, U+1F600, Hangul, U+FFFD itself, unpaired surrogates. No best-fit
//    mapping is applied: U+30FB and U+00A5 give '?', not a look-alike.
//  - The table is the platform's: 0x80 is the euro sign, 0xFF is U+F8F5, the
//    user-defined area maps to the private use area (AA A1 <-> U+E000), and
//    every double-byte character 81..FE x 40..FE (but 7F) round-trips.
//  - Input ends at its first zero byte or zero unit.
// Every function is safe from any thread. Conversions run on flat tables
// compiled into the program (read out of ICU's "windows-936-2000" converter
// when it is built), with ASCII runs copied straight through; nothing is
// loaded at start-up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace srcpick {

inline constexpr int kCodePageUtf8 = 65001;
inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageAnsi = 0;  // stands for 936

// `text` read in `codePage` (left out: 65001; 936 and 0 are known too) as
// little-endian UTF-16 code units followed by one zero unit. An empty text
// (up to its first zero byte) or an unknown code page gives the empty Bytes,
// without a zero unit.
//   utf8ToWide("A") == Bytes("A\0\0\0", 4);  utf8ToWide("\xD6\xD0", 936) == "\x2D\x4E\0\0"
//   utf8ToWide("\xC0") == "\xFD\xFF\0\0";     utf8ToWide("A", 1252) is empty
[[nodiscard]] Bytes utf8ToWide(std::string_view text, std::optional<int> codePage = std::nullopt);

// `wide` (UTF-16LE, read up to its first zero unit, or to its end when there
// is none; an odd last byte is ignored) in `codePage` (left out: the ANSI code
// page, 936; 65001 is known too). Empty input or an unknown code page gives "".
//   wideToMultiByte("\x2D\x4E\0\0") == "\xD6\xD0";  with 65001: "\xE4\xB8\xAD"
[[nodiscard]] Text wideToMultiByte(const Bytes& wide, std::optional<int> codePage = std::nullopt);

// UTF-8 page text to code page 936: what utf8ToWide followed by
// wideToMultiByte(..., 936) gives, without the UTF-16 copy in between.
//   utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87") == "\xD6\xD0\xCE\xC4"
//   utf8ToGbk("a\xC0\xE2\x80\x8B") == "a??"  (a stray byte, then U+200B)
[[nodiscard]] Text utf8ToGbk(std::string_view text);

// Bytes that should be code page 936 already (a GBK page), checked: every
// valid character is copied as it is, and every invalid sequence becomes one
// '?' (a lead byte at the end or before a byte that cannot follow it, which
// is then read afresh; a pair the code page leaves unassigned). What
// utf16ToText(textToUtf16(text)) gives, in one pass.
//   checkedGbk("\xD6\xD0" "a\x81") == "\xD6\xD0" "a?";  checkedGbk("\x81 ") == "? "
[[nodiscard]] Text checkedGbk(std::string_view text);

// The window's and the regex engine's bridges, on the same tables.
// 936 text to UTF-16 (an invalid 936 sequence becomes U+FFFD, never dropped).
//   textToUtf16("\xD6\xD0" "a\x81") == u"\u4E2Da\uFFFD"
[[nodiscard]] std::u16string textToUtf16(std::string_view text);
// The same units written straight into `out`, which must have room for
// text.size() units (every byte gives at most one); returns how many it
// wrote. For big subjects: no string to grow, no copy afterwards.
//   char16_t u[3]; textToUtf16Into("\xD6\xD0" "a", u) == 2  (u: u"\u4E2Da")
//   textToUtf16Into("", u) == 0;  textToUtf16Into("a\0b", u) == 1
[[nodiscard]] std::size_t textToUtf16Into(std::string_view text, char16_t* out);
// UTF-16 to 936; unpaired surrogates and characters 936 lacks become '?';
// stops at the first zero unit.  utf16ToText(u"\u4E2D\uFEFF") == "\xD6\xD0?"
[[nodiscard]] Text utf16ToText(std::u16string_view text);
// 936 text to UTF-8 (for standard output, file names, shared-memory names).
[[nodiscard]] std::string textToUtf8(std::string_view text);

}  // namespace srcpick
