// What a caller asks of one HTTP or HTTPS request: the method, the optional
// body, header block, cookies and proxy, and where the response's head and
// cookies go. Pure data: making the request is http/fetch.h's (the transfer
// library, the only part of http/ that links libcurl).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// The longest body a response may have unless the caller says otherwise: 1 GiB.
inline constexpr long long kDefaultMaxFileSize = 1LL << 30;

// The longest response header line libcurl holds (its own fixed limit); a
// longer one fails the request with "header line over 102400 bytes".
inline constexpr long long kMaxHeaderLine = 102400;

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
  // given: the process-wide in-memory store sends and keeps cookies. Along
  // a redirect chain, cookies a hop sets go to later hops of its host, and
  // the caller's go only to the address's own scheme, host and port.
  Text* cookies = nullptr;
  // Out: "name=value" items of every Set-Cookie line of the response, joined
  // by "; " ("" when there are none). Along a redirect chain the cookies of
  // each hop are folded in order with mergeCookies (a later value wins).
  // When `cookies` is given it then loses every space (mergeCookies).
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
  // by CR LF, every case variant of "Set-Cookie" spelled exactly so; the
  // answers of 1xx, a proxy's CONNECT answer and a chunked body's trailers
  // are no part of it. Kept whole up to libcurl's cap of 300 KB for a head;
  // a larger one fails the request with that reason. "" when no response
  // arrived.
  Text* responseHeaders = nullptr;
  // True: a redirect comes back as it is (status 3xx, its body).
  bool noRedirect = false;
  // In/out: the body of a POST or HEAD; when empty it first receives the
  // bytes of `postText`.
  Bytes* postBytes = nullptr;
  // "host:port": the proxy for both schemes (CONNECT for HTTPS). Also takes a
  // list of entries separated by spaces or ';': "http=host:port" or
  // "https=host:port" for one scheme (it wins over a plain entry), "ftp=..."
  // (ignored), or a proxy address such as "socks5://host:port". A scheme the
  // list names no entry for goes direct. A text that is not such a list is
  // an early failure: nothing is sent. Empty: direct, whatever proxy the
  // environment names.
  Text proxy;
  // A PEM file of authorities to trust instead of the system store (a
  // private CA); empty: the system store.
  std::string caFile;
  // True: certificates and host names are not verified at all.
  bool insecure = false;
  // A method other than the three ("PUT", "PATCH", "DELETE", "OPTIONS", or
  // "GET" with a body), sent as it is with `postBytes` (when not empty) as
  // its body; `method` then only says how a 303 goes on (as GET). Empty:
  // `method` alone.
  std::string customMethod;
  // True: the request asks for every content coding libcurl was built with
  // (gzip, deflate, br, zstd). False: no Accept-Encoding is sent (unless the
  // caller's header block has one). Either way a body that comes with one of
  // those codings, in Content-Encoding or Transfer-Encoding, comes back
  // decoded, as browsers decode it.
  bool compressed = false;
  // The most bytes the body of one response may have, counted after
  // decoding (0: no limit). Past it the transfer stops with "body over N
  // bytes" ("decoded body over N bytes" when a coding was undone), and a
  // Content-Length over it is refused before the body is read; the body
  // then holds at most N bytes.
  long long maxFileSize = kDefaultMaxFileSize;
  // True: HTTP/2 where the server agrees to it, else HTTP/1.1 (the default).
  bool http2 = false;
  // Longest time for the whole transfer and for the connection, in
  // milliseconds; 0: no limit on the whole, the default for the connection.
  long maxTimeMs = 0;
  long connectTimeoutMs = 0;
  // Out: "" on success, else why the request failed (libcurl's reason, a
  // host, port or proxy that no request can be made with, "out of memory",
  // a redirect not followed). The body received so far still comes back.
  std::string* error = nullptr;
  // Called now and then while the body arrives, with the bytes received so
  // far and the announced total (0 when unknown). May be empty.
  std::function<void(long long received, long long total)> progress;
  // Called once for each response of the chain (redirect hops included),
  // with the address asked (as libcurl was given it) and the head as
  // `responseHeaders` gets it; a cookie jar reads every Set-Cookie from
  // here. May be empty.
  std::function<void(std::string_view url, std::string_view head)> onResponseHead;
  // With `cookies` given: called for each redirect hop, with its address (as
  // libcurl is given it); the cookie text it returns goes to that hop in
  // place of `cookies` (which are meant for the address alone), before the
  // cookies the chain set. A cookie file's cookies go so to every host and
  // path their domain and path match, as curl sends them. May be empty.
  std::function<std::string(std::string_view url)> hopCookies;
};

// Why fetchPage would refuse `proxy` before sending anything; "" when it
// takes it.   proxyError("http=h:1;https=h:1") == ""
[[nodiscard]] std::string proxyError(std::string_view proxy);

}  // namespace srcpick
