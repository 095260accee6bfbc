// A page as the window shows it, written out as UTF-8, in pieces.
//
// The window shows the page decoded from its charset into 936; standard
// output wants textToUtf8 of that. Doing both over a page of hundreds of
// megabytes at once would hold two more copies of it, so the page is
// converted piece by piece instead (PageDecoder), exactly as the whole page
// would be.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "text/charset.h"

namespace srcpick {

// Hands textToUtf8(decodeText(page, charset).text) to `sink` in order, in
// pieces made from about `pieceSize` bytes of the page each; no piece is
// empty. Characters that 936 lacks come out as '?', and so does each
// ill-formed sequence. Returns where a zero character cut the page
// (decodeText's zeroAt).
//   showPage("\xD6\xD0" "a", Charset::kGbk, sink) hands over "\xE4\xB8\xAD" "a"
std::optional<std::size_t> showPage(std::string_view page, Charset charset,
                                    const std::function<void(std::string_view)>& sink,
                                    std::size_t pieceSize = std::size_t{1} << 20);

// A UTF-8 page: textToUtf8(utf8ToGbk(page)), cut at its first zero byte.
//   showPage("\xE4\xB8\xAD" "a\xF0\x9F\x98\x80", sink) hands over "\xE4\xB8\xAD" "a?"
void showPage(std::string_view page, const std::function<void(std::string_view)>& sink,
              std::size_t pieceSize = std::size_t{1} << 20);

}  // namespace srcpick
