/*
 * Converts each typed character to 936 on its own. One that comes back as '?' without having been
 * '?' is written as an escaped literal and has its code point recorded. The UTF-8 entry first
 * widens its input, then takes the UTF-16 path.
 */
#include "text/pattern_text.h"

#include <cstddef>

#include "text/codepage.h"

namespace srcpick {

PatternText patternFromUtf16(std::u16string_view utf16) {
  PatternText out;
  std::string text;
  text.reserve(utf16.size() * 2);
  for (std::size_t i = 0; i < utf16.size() && utf16[i] != 0;) {
    const char16_t u = utf16[i];
    const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
                      utf16[i + 1] <= 0xDFFF;
    const std::size_t n = pair ? 2 : 1;
    const Text one = utf16ToText(utf16.substr(i, n));
    if (one.view() == "?" && u != u'?') {
      text += "\\?";
      char32_t code = u;
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      if (pair) code = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      if (u >= 0xD800 && u <= 0xDFFF && !pair) code = 0xFFFD;
      out.unmappable += code;
    } else {
      text += one.view();
    }
    i += n;
  }
  out.text = Text(std::move(text));
  return out;
}

PatternText patternFromUtf8(std::string_view utf8) {
  // UTF-8 to UTF-16 as utf8ToWide reads it (each invalid sequence one
  // U+FFFD), then character by character as above.
  const Bytes wide = utf8ToWide(utf8);
  const std::string_view bytes = wide.view();
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Units are read low byte first, and an odd last byte is left out.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return patternFromUtf16(units);
}

}  // namespace srcpick
