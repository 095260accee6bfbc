// Byte-exact primitives over code-page-936 text.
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

// Replaces occurrences of `sought` by `replacement`; steps by characters.
// The first start - 1 bytes are copied unsearched. At most `count`
// replacements are made (left out or negative: all; 0: none). `matchCase`
// true compares exactly, false folds 'A'..'Z'. Replacements never overlap and
// are never searched again. A lead byte that ends the text is dropped when
// the scan reaches it. The text comes back unchanged when it or `sought` is
// empty, the start lies past the end, or count is 0.
//   replaceText("aXbx", "x", "-", {}, {}, false) == "a-b-"
//   replaceText("xxxx", "x", "-", 3, {}, true) == "xx--"
//   replaceText("aaa", "aa", "b", {}, {}, true) == "ba"
[[nodiscard]] Text replaceText(std::string_view text, std::string_view sought,
                               std::string_view replacement = {}, std::optional<int> start = std::nullopt,
                               std::optional<int> count = std::nullopt, bool matchCase = true);

// Splits on `delimiter` (left out: ","; never ignores case); steps by
// characters. At most `maxElements` elements (left out: no limit; negative
// counts as 0), the rest of the text being dropped once the limit is reached.
// A leading delimiter gives an empty first element, two adjacent ones an empty
// element between them, a trailing one no empty last element.
//   splitText("a,,b") == {"a", "", "b"};  splitText(",a,") == {"", "a"}
//   splitText(",") == {""};  splitText("") == {};  splitText("abc", "") == {"abc"}
//   splitText("a;b;c", ";", 2) == {"a", "b"}
[[nodiscard]] TextArray splitText(std::string_view text,
                                  std::optional<std::string_view> delimiter = std::nullopt,
                                  std::optional<int> maxElements = std::nullopt);

// Removes leading and trailing spaces (0x20, 0xA1 0xA1); steps by characters.
// A lead byte that ends the text is cut off. Tabs, CR and LF are no spaces.
[[nodiscard]] Text trimBoth(std::string_view text);

// Drops every 0x20 and 0xA1 0xA1; steps by characters; a lead byte that ends
// the text is dropped.
[[nodiscard]] Text removeAllSpaces(std::string_view text);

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
