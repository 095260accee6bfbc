// Pages in their own charset: the charset found as browsers find it
// (text/sniff.h) and the text decoded to code page 936 (text/decoders.h).
//
// The charsets and their labels are those of the web's encoding standard
// (text/charset_names.h). Including this header gives the sniffing and the
// decoders too.
//
// Every function is safe from any thread.
#pragma once

#include <string_view>

#include "text/charset_names.h"
#include "text/decoders.h"
#include "text/sniff.h"

namespace srcpick {

// detectCharset, then the body after its byte-order mark decoded in that
// charset.
//   decodePage("<title>\xD6\xD0</title>", "text/html; charset=gbk").text == "<title>\xD6\xD0</title>"
[[nodiscard]] DecodedPage decodePage(std::string_view body, std::string_view contentType);

}  // namespace srcpick
