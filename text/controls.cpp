/*
 * Scans the UTF-8 bytes one at a time, writing each C0 control, DEL and two-byte C1 sequence as a
 * hex escape and copying every other byte as it is.
 */
#include "text/controls.h"

#include "text/ascii.h"

namespace srcpick {
namespace {

void appendEscaped(std::string& out, unsigned code) {
  out += "\\x";
  out += kLowerHexDigits[(code >> 4) & 15];
  out += kLowerHexDigits[code & 15];
}

}  // namespace

std::string escapeControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x20 || b == 0x7F) {
      appendEscaped(out, b);
    } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // Skips the C2 lead and escapes only the second byte, whose value is the C1 code point: C2
      // 9B gives \x9b.
      appendEscaped(out, static_cast<unsigned char>(utf8[++i]));
    } else {
      out += utf8[i];
    }
  }
  return out;
}

}  // namespace srcpick
