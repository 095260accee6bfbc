// Markers typed outside code page 936 (UTF-8 on the command line, UTF-16 in
// the window) as the 936 text of a pattern.
//
// A character that 936 cannot hold becomes '?' in the page as in any 936
// text (text/codepage.h), so in a marker it stands for that literal '?':
// it is written as the dialect's escaped "\?", never as the bare '?' that a
// pattern would read as a quantifier. Every other character converts as
// utf16ToText converts it. The characters that became "\?" are reported, so
// that a front end can say the marker held some.
//   patternFromUtf8("Z\xF0\x9F\x98\x80").text == "Z\\?"  (U+1F600 reported)
//   patternFromUtf8("a?").text == "a?"  (a typed '?' stays the operator it is)
//   patternFromUtf16(u"\u4E2D\uFEFF").text == "\xD6\xD0\\?"
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace srcpick {

struct PatternText {
  Text text;
  // The characters that 936 cannot hold, in order (U+FFFD for each invalid
  // UTF-8 sequence or unpaired surrogate).
  std::u32string unmappable;
};

// Input ends at its first zero byte.
[[nodiscard]] PatternText patternFromUtf8(std::string_view utf8);
// Input ends at its first zero unit.
[[nodiscard]] PatternText patternFromUtf16(std::u16string_view utf16);

}  // namespace srcpick
