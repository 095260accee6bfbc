// One HTTP or HTTPS request, blocking, with the defaults a page-scraping tool
// needs: a fixed default header block, an optional text or byte body, an
// optional proxy, the raw response headers and the cookies the response set.
//
// Nothing throws and nothing reports an error code: a failure shows only as a
// short or empty body. Callers that want to know why may pass `error`.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// The request method. HEAD sends its body like POST but reads no response
// body. A value outside these three is taken as GET.
enum class HttpMethod { kGet = 0, kPost = 1, kHead = 2 };

// The optional parameters of fetchPage. A null pointer means "not given": the
// routine then works on a scratch value of its own and drops what it writes.
// Given pointers are read and written as described below; nothing is kept.
struct FetchParams {
  HttpMethod method = HttpMethod::kGet;
  // The body of a POST or HEAD when `postBytes` is empty (sent as its bytes,
  // no conversion).
  Text postText;
  // In/out. Given and not empty: sent as one "Cookie: " line. Given (even
  // empty): the process-wide cookie store is neither read nor filled, and
  // afterwards this receives mergeCookies(cookies, responseCookies). Not
  // given: the process-wide in-memory store sends and keeps cookies.
  Text* cookies = nullptr;
  // Out: "name=value" items of every Set-Cookie line of the final response,
  // joined by "; " ("" when there are none). When `cookies` is given it then
  // loses every space (mergeCookies).
  Text* responseCookies = nullptr;
  // In/out: the caller's header lines joined by CR LF; completed in place with
  // the defaults that it lacks (case-sensitive tests), in this order:
  //   "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
  //   "Content-Type: application/x-www-form-urlencoded",
  //   and "Cookie: " + cookies when cookies are not empty.
  // An empty block becomes "Accept: */*" (no CR LF before the first default).
  // A "User-Agent:" line replaces the default agent
  // "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)".
  Text* headers = nullptr;
  // Out: the status line and header lines of the final response, each ended
  // by CR LF, every case variant of "Set-Cookie" spelled exactly so. Kept
  // whole however long. "" when no response arrived.
  Text* responseHeaders = nullptr;
  // True: a redirect comes back as it is (status 3xx, its body).
  bool noRedirect = false;
  // In/out: the body of a POST or HEAD; when empty it first receives the
  // bytes of `postText`.
  Bytes* postBytes = nullptr;
  // "host:port": the proxy for both schemes (CONNECT for HTTPS). Also takes a
  // list of entries separated by spaces or ';', "http=host:port" or
  // "https=host:port" naming the scheme an entry applies to. Empty: direct,
  // whatever proxy the environment names.
  Text proxy;
  // Out: "" on success, else why the transfer failed (libcurl's reason, or a
  // host or port that no connection can be made to).
  std::string* error = nullptr;
  // Called now and then while the body arrives, with the bytes received so
  // far and the announced total (0 when unknown). May be empty.
  std::function<void(long long received, long long total)> progress;
};

// Performs one request and returns the whole response body, whatever the
// status (an error page is a body like any other). Redirects (http and https
// only, at most 10) are followed unless `noRedirect`; TLS certificates and
// host names are verified.
//
// The address is split by urlHost/urlPort/urlPath ("a.host.tld/x" is
// http://a.host.tld:80/x); the path goes out as typed except that spaces,
// control characters and non-ASCII bytes are percent-encoded (non-ASCII as
// UTF-8), CR and LF are dropped and the "#fragment" is not sent.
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
//     '?', '#', '@', ...), or a port outside 0..65535 (0 is the scheme's
//     default): empty result at once, and no given variable is changed.
//   - Once the request is made nothing counts as a failure: a refused or
//     dropped connection, an unknown host, a bad certificate or a stall (no
//     byte for 30 s; 60 s to connect) gives a short or empty body, and every
//     given variable is written as described.
[[nodiscard]] Bytes fetchPage(std::string_view url, const FetchParams& params = {});

// fetchPage(url) with every optional parameter left out, cut before the
// body's first zero byte.   fetchPageText("http://a.host.tld/") == "<html>..."
[[nodiscard]] Text fetchPageText(std::string_view url);

}  // namespace srcpick
