// A UTF-8 page as the window shows it, written out as UTF-8 again, in pieces.
//
// The window shows utf8ToGbk(page); standard output wants textToUtf8 of that.
// Doing both over a page of hundreds of megabytes at once would hold two more
// copies of it, so the page is converted piece by piece instead. A piece ends
// right after an ASCII byte: an ASCII byte ends every pending UTF-8 sequence
// and is a character of its own in 936, so the pieces convert exactly as the
// whole page would.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace srcpick {

// Hands textToUtf8(utf8ToGbk(page)) to `sink` in order, in pieces made from
// about `pieceSize` bytes of the page each (more when no ASCII byte comes
// sooner); no piece is empty. The page is cut at its first zero byte, as
// utf8ToGbk cuts it. Characters that 936 lacks come out as '?', and so does
// each ill-formed UTF-8 sequence.
//   showPage("\xE4\xB8\xAD" "a\xF0\x9F\x98\x80", sink) hands over "\xE4\xB8\xAD" "a?"
void showPage(std::string_view page, const std::function<void(std::string_view)>& sink,
              std::size_t pieceSize = std::size_t{1} << 20);

}  // namespace srcpick
