// The ASCII facts every layer needs: case folding of 'A'..'Z', letters and
// digits, and hexadecimal digits in both directions.
//
// Each function looks at one code unit and consults no locale, so it works
// the same on a byte of a 936 text, a byte of UTF-8 and a UTF-16 unit: units
// outside ASCII (lead and trail bytes included) are never letters or digits
// and fold to themselves.
//   asciiLower('Q') == 'q';  asciiLower(u'Ä') == u'Ä';  asciiUpper('q') == 'Q'
//   hexValue('b') == 11;  hexValue('g') == -1;  kUpperHexDigits[11] == 'B'
#pragma once

namespace srcpick {

// 'A'..'Z' become 'a'..'z'; every other unit stays.
template <class C>
[[nodiscard]] constexpr C asciiLower(C c) noexcept {
  return c >= C('A') && c <= C('Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}

// 'a'..'z' become 'A'..'Z'; every other unit stays.
template <class C>
[[nodiscard]] constexpr C asciiUpper(C c) noexcept {
  return c >= C('a') && c <= C('z') ? static_cast<C>(c - ('a' - 'A')) : c;
}

template <class C>
[[nodiscard]] constexpr bool isAsciiLetter(C c) noexcept {
  return (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z'));
}

template <class C>
[[nodiscard]] constexpr bool isAsciiDigit(C c) noexcept {
  return c >= C('0') && c <= C('9');
}

template <class C>
[[nodiscard]] constexpr bool isAsciiAlnum(C c) noexcept {
  return isAsciiLetter(c) || isAsciiDigit(c);
}

// The value of a hexadecimal digit in either case, or -1 for any other unit.
template <class C>
[[nodiscard]] constexpr int hexValue(C c) noexcept {
  if (c >= C('0') && c <= C('9')) return static_cast<int>(c - C('0'));
  if (c >= C('a') && c <= C('f')) return static_cast<int>(c - C('a')) + 10;
  if (c >= C('A') && c <= C('F')) return static_cast<int>(c - C('A')) + 10;
  return -1;
}

// The digit of each value 0..15: upper case as percent-encoding writes it,
// lower case as the regex dialect writes code points.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

}  // namespace srcpick
