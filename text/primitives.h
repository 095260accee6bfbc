// Byte-exact primitives over code-page-936 text.
//
// The searching, replacing, splitting, space and folding primitives each have
// a header of their own (text/search.h, text/replace.h, text/split.h,
// text/spaces.h, text/fold.h), which this one includes; declared here are the
// small ones: lengths, cuts, comparing, numbers and bytes. The rules below
// hold for all of them.
//
// Every function here is pure: it reads its arguments, keeps no state and
// returns a new value. None fails; every combination of arguments, positions
// far outside the text included, has a defined result.
//
// Characters. A byte of 0x80 or more is the lead byte of a two-byte character
// (that byte and the next); every other byte is a character of its own. The
// rule looks at the byte value alone and consults no code-page table. The
// functions marked "steps by characters" advance one character at a time from
// the byte where their scan begins and recognise a match, a space or a letter
// only at a character start, so the trail byte of a two-byte character (which
// in 936 may lie in 0x40..0x7E) is never taken for a character of its own. A
// lead byte that is the last byte of the text ends such a scan. The functions
// marked "cuts bytes" count and cut bytes and may split a two-byte character.
//
// Positions are 1-based byte positions, held in an int: a search whose answer
// would lie past INT_MAX (in a text over 2^31 - 1 bytes) gives -1, as if
// nothing were found. The searches take linear time, whatever the texts.
// Ignoring case folds the bytes 'A'..'Z' only, on both sides, over every byte
// compared (trail bytes included); no locale is consulted. The spaces that
// trimBoth and removeAllSpaces know are 0x20 and the full-width space
// 0xA1 0xA1, nothing else.
//
// A left-out optional argument is std::nullopt; where "left out" and "given
// as empty" differ (splitText's delimiter) the contract says so.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "text/fold.h"
#include "text/replace.h"
#include "text/search.h"
#include "text/spaces.h"
#include "text/split.h"
#include "text/text.h"

namespace srcpick {

// Number of bytes.  textLength("中a") == 3.
[[nodiscard]] int textLength(std::string_view text) noexcept;

// Byte-wise comparison as unsigned values: -1, 0 or 1; a text that is the
// beginning of the other is the smaller. Never ignores case. Cuts bytes.
[[nodiscard]] int compareText(std::string_view a, std::string_view b) noexcept;

// The texts one after another.  concatText({"a", "", "bc"}) == "abc".
[[nodiscard]] Text concatText(std::initializer_list<std::string_view> parts);

// Cuts bytes.  leftText("abc", 5) == "abc"; n <= 0 gives "".
[[nodiscard]] Text leftText(std::string_view text, int n);
// Cuts bytes.  rightText("abc", 2) == "bc"; n <= 0 gives "".
[[nodiscard]] Text rightText(std::string_view text, int n);
// Cuts bytes: positions p .. min(p + n - 1, L). "" when p < 1, p > L or n <= 0.
//   midText("abc", 3, 5) == "c"; midText("abc", 4, 1) == ""; midText("abc", 0, 2) == "".
[[nodiscard]] Text midText(std::string_view text, int p, int n);

// Decimal integer after toHalfWidth: skips leading 0x09..0x0D and 0x20, one
// optional sign, then digits read modulo 2^32. No digits: 0. Never fails.
//   toInt(" 12ab") == 12; toInt("0x1A") == 0; toInt("4294967297") == 1
[[nodiscard]] int32_t toInt(std::string_view text);

// Shortest decimal form.  intToText(-12) == "-12".
[[nodiscard]] Text intToText(int32_t value);

// The one-byte text holding `code`; 0 (or anything outside 1..255) gives "".
[[nodiscard]] Text charFromCode(int code);

// n spaces (an output buffer); n <= 0 gives "".
[[nodiscard]] Text blankText(int n);

// The bytes of the text, no terminator.
[[nodiscard]] Bytes textToBytes(std::string_view text);
// The bytes before the first zero byte.  bytesToText("a\0b") == "a".
[[nodiscard]] Text bytesToText(const Bytes& bytes);
[[nodiscard]] int bytesLength(const Bytes& bytes) noexcept;
// The first max(0, min(n, length)) bytes.
[[nodiscard]] Bytes bytesLeft(const Bytes& bytes, int n);
// n zero bytes; n <= 0 gives the empty Bytes.
[[nodiscard]] Bytes blankBytes(int n);
[[nodiscard]] Bytes concatBytes(std::initializer_list<std::string_view> parts);
[[nodiscard]] bool bytesEqual(const Bytes& a, const Bytes& b) noexcept;

// Bitwise OR of its arguments.
[[nodiscard]] int32_t bitOr(std::initializer_list<int32_t> values) noexcept;

// The running program's file name without its folder (from /proc/self/exe),
// also once its file was removed (Linux then adds " (deleted)" to the link).
[[nodiscard]] Text executableName();

}  // namespace srcpick
