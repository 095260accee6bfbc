// A page decoded to code page 936 as its bytes arrive, for pages that are
// written out while they are still coming (srcpick-cli fetch).
//
// The charset is decided as browsers decide it before they render anything:
// from the Content-Type and the page's first kMetaPrescanBytes bytes (a
// byte-order mark, a <meta> found by the prescan); a <meta> that starts or
// ends later is not honoured. detectCharset reads no more than those bytes,
// so the pieces give exactly decodePage of the whole body, wherever the body
// is cut. Until that many bytes came (or the last piece), decode() gives
// nothing and holds them.
//
// Used by one thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/decoders.h"
#include "text/sniff.h"
#include "text/text.h"

namespace srcpick {

class StreamDecoder {
 public:
  // The charset is found from `contentType` and the first bytes.
  explicit StreamDecoder(std::string_view contentType);
  // The charset is `forced`: no sniffing, and a byte-order mark is decoded
  // like any other character (decodeText).
  explicit StreamDecoder(Charset forced);

  // The 936 text of the next piece, in order; `last` says that none follows.
  //   StreamDecoder d("text/html; charset=gbk");
  //   d.decode("\xD6", false) + d.decode("\xD0", true) == "\xD6\xD0"
  [[nodiscard]] Text decode(std::string_view piece, bool last);

  // The charset and where it came from; nullopt while undecided.
  [[nodiscard]] const std::optional<CharsetChoice>& choice() const { return choice_; }
  // Offset in the body (a byte-order mark counted) of the zero character
  // that ended the text; nullopt while none has been met.
  [[nodiscard]] std::optional<std::size_t> zeroAt() const;

 private:
  std::string contentType_;
  std::string first_;  // the bytes held until the charset is known
  std::optional<CharsetChoice> choice_;
  std::optional<PageDecoder> decoder_;
};

}  // namespace srcpick
