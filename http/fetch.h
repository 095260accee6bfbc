// One HTTP or HTTPS request, blocking, with the defaults a page-scraping tool
// needs: a fixed default header block, an optional text or byte body, an
// optional proxy, the raw response headers and the cookies the response set.
//
// Nothing throws and nothing reports an error code: a failure shows only as a
// short or empty body. Callers that want to know why may pass `error`.
//
// Part of srcpick::http_transfer, the library that links libcurl.
#pragma once

#include <string_view>

#include "http/fetch_params.h"
#include "text/text.h"

namespace srcpick {

// Performs one request and returns the whole response body, whatever the
// status (an error page is a body like any other). Redirects (301, 302, 303,
// 307, 308; http and https only, at most 10) are followed unless
// `noRedirect`, as browsers follow them: 303, and 301/302 after a POST, go on
// as GET without the body. TLS certificates and host names are verified
// unless `insecure`.
//
// The address is split by urlHost/urlPort/urlPath ("a.host.tld/x" is
// http://a.host.tld:80/x); the path goes out as typed except that spaces,
// control characters and non-ASCII bytes are percent-encoded (non-ASCII as
// UTF-8), CR and LF are dropped and the "#fragment" is not sent. User
// information ("http://user:pw@host/") goes out only as Basic authorization
// to that scheme, host and port, never in the Referer, which also loses the
// fragment and has its control bytes as %XX.
//
//   Text headers;
//   Text cookies("lang=en; uid=7");
//   FetchParams p;
//   p.headers = &headers;
//   p.cookies = &cookies;
//   Bytes body = fetchPage("http://a.host.tld/x", p);
//   // headers == "Accept: */*\r\nReferer: http://a.host.tld/x\r\n"
//   //            "Accept-Language: zh-cn\r\n"
//   //            "Content-Type: application/x-www-form-urlencoded\r\n"
//   //            "Cookie: lang=en; uid=7"
//   // a response setting "lang=zh; path=/" leaves cookies == "lang=zh; uid=7"
//
// Failures:
//   - A host that is empty or holds characters no host name has (spaces,
//     '?', '@', ...), a port that is not 0..65535 in digits (0 is the
//     scheme's default), or a proxy text that is not understood: empty
//     result at once, `error` says why, and no other variable is changed.
//   - Once the request is made every given variable is written as described;
//     a refused or dropped connection, an unknown host, a bad certificate, a
//     stall (no byte for 30 s; 60 s to connect), a head over 300 KB or a zero
//     byte in a response header line (libcurl refuses the response: "Nul
//     byte in header") gives a short or empty body and the reason in `error`.
// streamPage (http/stream.h) is the same request with the body handed over
// piece by piece as it arrives.
[[nodiscard]] Bytes fetchPage(std::string_view url, const FetchParams& params = {});

// fetchPage(url) with every optional parameter left out, cut before the
// body's first zero byte.   fetchPageText("http://a.host.tld/") == "<html>..."
[[nodiscard]] Text fetchPageText(std::string_view url);

}  // namespace srcpick
