// A page's bytes in a known charset decoded to code page 936 for the window,
// whole or piece by piece.
//
// Decoding follows the conversion layer's rules (text/codepage.h): an invalid
// sequence and a character that 936 lacks each become '?', and the text ends
// at its first zero character. UTF-8 goes through utf8ToGbk, byte for byte;
// GBK is 936 already and is copied after a check; UTF-16 needs no table;
// everything else goes through ICU to UTF-16 and then to 936. Which charset a
// page is in is text/sniff.h's question, not this file's.
//
// Every function is safe from any thread; a PageDecoder is used by one
// thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "text/charset_names.h"
#include "text/text.h"

namespace srcpick {

// A page decoded to code page 936.
struct DecodedPage {
  Text text;
  Charset charset = Charset::kUtf8;
  CharsetSource source = CharsetSource::kDefault;
  // Byte offset in the body of the zero character that ended the text;
  // nullopt when the text holds the whole body.
  std::optional<std::size_t> zeroAt;
};

// `bytes` decoded as `charset`, with no look at a byte-order mark (one that
// stands there is decoded as a character, U+FEFF, which 936 lacks).
//   decodeText(s, Charset::kUtf8).text == utf8ToGbk(s)
[[nodiscard]] DecodedPage decodeText(std::string_view bytes, Charset charset);

// Decodes a page piece by piece, for pages too big to hold decoded whole:
// the pieces give the same text, in order, as decodeText of their
// concatenation, wherever they are cut.
class PageDecoder {
 public:
  explicit PageDecoder(Charset charset);
  ~PageDecoder();
  PageDecoder(const PageDecoder&) = delete;
  PageDecoder& operator=(const PageDecoder&) = delete;

  // The 936 text of the next piece. Bytes that may start a character the
  // next piece completes wait for it; `last` says that none follows (a
  // character cut short by the end is then '?'). After a zero character the
  // text has ended and every call gives "".
  [[nodiscard]] Text decode(std::string_view piece, bool last);
  // Offset of the zero character that ended the text, counted from the first
  // byte of the first piece; nullopt while none has been met.
  [[nodiscard]] std::optional<std::size_t> zeroAt() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace srcpick
