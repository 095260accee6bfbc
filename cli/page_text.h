// A page as the window shows it, written out as UTF-8, in pieces.
//
// The window shows the page decoded from its charset into 936; standard
// output wants textToUtf8 of that. Doing both over a page of hundreds of
// megabytes at once would hold two more copies of it, and a page that is
// still arriving is not whole yet, so the page is converted piece by piece
// instead (text/stream_decoder.h), exactly as the whole page would be.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "text/charset.h"
#include "text/stream_decoder.h"

namespace srcpick {

// Hands the UTF-8 text of a page to `sink` as the page's bytes come; no
// piece handed over is empty. Characters that 936 lacks come out as '?', and
// so does each ill-formed sequence; the text ends at a zero character.
//   ShownPage page("text/html; charset=gbk", sink);
//   page.take("\xD6", false); page.take("\xD0" "a", true);  // sink gets "\xE4\xB8\xAD" "a"
class ShownPage {
 public:
  using Sink = std::function<void(std::string_view)>;
  // The charset found from the Content-Type and the first bytes, as the
  // window finds it.
  ShownPage(std::string_view contentType, Sink sink) : decoder_(contentType), sink_(std::move(sink)) {}
  // The charset given.
  ShownPage(Charset charset, Sink sink) : decoder_(charset), sink_(std::move(sink)) {}

  // The next bytes of the page; `last` says that none follow.
  void take(std::string_view piece, bool last);
  // Where a zero byte ended the text (an offset in the page), once met.
  [[nodiscard]] std::optional<std::size_t> zeroAt() const { return decoder_.zeroAt(); }

 private:
  StreamDecoder decoder_;
  Sink sink_;
};

// A whole page in `charset` (no byte-order mark looked at), through a
// ShownPage in pieces of about `pieceSize` bytes. Returns where a zero
// character cut the page (decodeText's zeroAt).
//   showPage("\xD6\xD0" "a", Charset::kGbk, sink) hands over "\xE4\xB8\xAD" "a"
std::optional<std::size_t> showPage(std::string_view page, Charset charset,
                                    const std::function<void(std::string_view)>& sink,
                                    std::size_t pieceSize = std::size_t{1} << 20);

// A UTF-8 page: textToUtf8(utf8ToGbk(page)), cut at its first zero byte.
//   showPage("\xE4\xB8\xAD" "a\xF0\x9F\x98\x80", sink) hands over "\xE4\xB8\xAD" "a?"
void showPage(std::string_view page, const std::function<void(std::string_view)>& sink,
              std::size_t pieceSize = std::size_t{1} << 20);

}  // namespace srcpick
