// Pages in their own charset: which charset a page is written in, found as
// browsers find it, and its text decoded to code page 936 for the window.
//
// The charsets and their labels are those of the web's encoding standard
// (text/data/encodings.json): "gb2312", "GB_2312-80" and "x-gbk" all mean
// GBK, "latin1" and "iso-8859-1" mean windows-1252, and so on. Decoding
// follows the conversion layer's rules (text/codepage.h): an invalid sequence
// and a character that 936 lacks each become '?', and the text ends at its
// first zero character. UTF-8 goes through utf8ToGbk, byte for byte; GBK is
// 936 already and is copied after a check; everything else goes through ICU
// to UTF-16 and then to 936.
//
// Every function is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// Every encoding of the standard, in its order.
enum class Charset : std::uint8_t {
#define SRCPICK_CHARSET(id, name, icu) id,
#include "text/charset_names.inc"
#undef SRCPICK_CHARSET
};

inline constexpr int kCharsetCount = 0
#define SRCPICK_CHARSET(id, name, icu) +1
#include "text/charset_names.inc"
#undef SRCPICK_CHARSET
    ;

// The encoding's name in lower case: "utf-8", "gbk", "big5", "shift_jis",
// "utf-16le", ... Each is one of its own labels.
[[nodiscard]] std::string_view charsetName(Charset charset);

// The charset a label names, read as browsers read it: ASCII white space
// around it is ignored, and so is ASCII case. nullopt for a label the
// standard does not know.
//   charsetForLabel(" GB2312 ") == kGbk;  charsetForLabel("latin1") == kWindows1252
//   charsetForLabel("utf-7") == nullopt
[[nodiscard]] std::optional<Charset> charsetForLabel(std::string_view label);

// A byte-order mark at the start of `body`: EF BB BF (UTF-8), FE FF
// (UTF-16BE) or FF FE (UTF-16LE), and its length in bytes.
struct ByteOrderMark {
  Charset charset;
  std::size_t length;
};
[[nodiscard]] std::optional<ByteOrderMark> byteOrderMark(std::string_view body);

// The charset that the `charset` parameter of a Content-Type value names,
// parsed as browsers parse media types. The value may be several header
// values joined by commas; the last valid media type counts, and a charset
// given with an earlier value of the same type carries over. nullopt when
// there is no valid media type, no charset parameter or an unknown label.
//   charsetFromContentType("text/html; charset=\"GB2312\"") == kGbk
//   charsetFromContentType("charset=gbk") == nullopt  (no media type)
[[nodiscard]] std::optional<Charset> charsetFromContentType(std::string_view contentType);

// The charset that a <meta charset> or <meta http-equiv="Content-Type"
// content="...charset=..."> names within the first 1024 bytes of `body`,
// found by the browsers' prescan: comments and other tags are stepped over,
// a tag cut off by the 1024th byte counts as absent. A meta naming UTF-16
// means UTF-8 (the bytes read so far were not UTF-16), and x-user-defined
// means windows-1252.
//   charsetFromMeta("<meta charset=gbk>") == kGbk
//   charsetFromMeta("<!-- <meta charset=gbk> -->") == nullopt
[[nodiscard]] std::optional<Charset> charsetFromMeta(std::string_view body);

inline constexpr std::size_t kMetaPrescanBytes = 1024;

// Where a page's charset came from.
enum class CharsetSource : std::uint8_t { kByteOrderMark, kContentType, kMeta, kDefault };

struct CharsetChoice {
  Charset charset = Charset::kUtf8;
  CharsetSource source = CharsetSource::kDefault;
  // Bytes to drop from the start of the body: the byte-order mark.
  std::size_t skip = 0;
};

// The charset of a page, in the browsers' order: a byte-order mark, the
// charset of the Content-Type value, a <meta> in the first 1024 bytes, else
// UTF-8. An unknown label is passed over for the next source. Reads at most
// the first 1024 bytes of `body`.
[[nodiscard]] CharsetChoice detectCharset(std::string_view body, std::string_view contentType);

// A page decoded to code page 936.
struct DecodedPage {
  Text text;
  Charset charset = Charset::kUtf8;
  CharsetSource source = CharsetSource::kDefault;
  // Byte offset in the body of the zero character that ended the text;
  // nullopt when the text holds the whole body.
  std::optional<std::size_t> zeroAt;
};

// detectCharset, then the body after its byte-order mark decoded in that
// charset.
//   decodePage("<title>\xD6\xD0</title>", "text/html; charset=gbk").text == "<title>\xD6\xD0</title>"
[[nodiscard]] DecodedPage decodePage(std::string_view body, std::string_view contentType);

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
