// Which charset a page is written in, found as browsers find it: a
// byte-order mark, then the charset parameter of its Content-Type, then a
// <meta> near its start, else UTF-8.
//
// Sniffing only names the charset (text/charset_names.h); decoding is
// text/decoders.h, and text/charset.h puts the two together.
//
// Every function is safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "text/charset_names.h"

namespace srcpick {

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

}  // namespace srcpick
