// A fetched page as its author wrote it: fetchPage, then the body decoded
// from its own charset (text/charset.h) into code page 936, the way a
// browser would read it. Part of srcpick::http_transfer.
#pragma once

#include <string_view>

#include "http/content_type.h"
#include "http/fetch.h"
#include "text/charset.h"
#include "text/text.h"

namespace srcpick {

// fetchPage(url, params), then decodePage of its body and the response's
// Content-Type: the charset found and the page's text in 936 in one call.
// Everything `params` names is written as fetchPage writes it. A failed
// fetch gives what its short or empty body gives.
//   DecodedPage page = fetchDecodedPage("http://a.host.tld/gbk-page");
//   // page.charset == Charset::kGbk, page.source == CharsetSource::kContentType
[[nodiscard]] DecodedPage fetchDecodedPage(std::string_view url, const FetchParams& params = {});

}  // namespace srcpick
