// The Content-Type of a response, read from its raw head.
#pragma once

#include <string_view>

#include "text/text.h"

namespace srcpick {

// The Content-Type of a response, from its raw header block (as
// FetchParams::responseHeaders holds it): the values of every Content-Type
// line, names read in any case, joined by ", " in order. "" when none.
//   contentTypeOf("HTTP/1.1 200 OK\r\ncontent-type: text/html; charset=gbk\r\n")
//     == "text/html; charset=gbk"
[[nodiscard]] Text contentTypeOf(std::string_view responseHeaders);

}  // namespace srcpick
