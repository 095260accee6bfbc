// Control characters of outside text made visible, for messages that a
// terminal shows: a redirect's Location, a typed address, a file name or a
// server's reason may hold ESC sequences that would retitle the terminal or
// clear its screen if written raw.
//
// Every C0 control (U+0000..U+001F), DEL (U+007F) and C1 control
// (U+0080..U+009F, written in UTF-8 as C2 80..C2 9F) becomes "\xHH", HH being
// the character's code in lower-case hex; every other byte is kept, so UTF-8
// text, invalid bytes included, reads as before. A backslash is kept as it is.
//   escapeControls("a\x1b]0;t\x07") == "a\\x1b]0;t\\x07"
//   escapeControls("\xC2\x9B" "2J") == "\\x9b2J";  escapeControls("中") == "中"
#pragma once

#include <string>
#include <string_view>

namespace srcpick {

[[nodiscard]] std::string escapeControls(std::string_view utf8);

}  // namespace srcpick
