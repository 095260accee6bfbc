// The pure steps of fetchPage, apart from the transfer itself: what goes into
// the request line and the header block, and what is read out of the
// response head. Internal to the http library (and its tests).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace srcpick {

inline constexpr std::string_view kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The request target for a path as urlPath cut it: the "#fragment" goes, CR
// and LF go (as when an address is pasted across lines), non-ASCII is taken as
// code page 936 and sent as its UTF-8 form, and every byte that may not stand
// raw in a request line (space, controls, 0x7F, >= 0x80) becomes %XX.
// Everything else, "%XX" already typed and dot segments included, is kept.
//   requestTarget("/a b?q=1#top") == "/a%20b?q=1"
//   requestTarget("/\xD6\xD0") == "/%E4%B8%AD"   (the character 中)
//   requestTarget("/../%41") == "/../%41"
[[nodiscard]] std::string requestTarget(std::string_view path);

// Whether a connection can be made to `host` as urlHost gave it: not empty,
// only ASCII letters, digits, '-', '.', '_' and non-ASCII bytes (an
// international name). "host.tld?x=1", "a b" and "u@h" are not.
[[nodiscard]] bool isHostName(std::string_view host);

// The agent that the caller's header block asks for. When "User-Agent:"
// occurs in any case, it is the trimmed text after "User-Agent:" (spelled so)
// up to the next CR LF; when that is empty, the text after the block's first
// ':' trimmed. Otherwise the default agent. The result may hold CR or LF;
// oneLine makes it fit for the wire.
//   userAgentFor("User-Agent: Tool/1\r\nAccept: x") == "Tool/1"
//   userAgentFor("Accept: x\r\nUser-Agent: Tool/1") == "x\r\nUser-Agent: Tool/1"
//   userAgentFor("Accept: x") == kDefaultUserAgent
[[nodiscard]] Text userAgentFor(std::string_view headers);

// `text` with every CR and LF turned into a space, so that it cannot end a
// header line.   oneLine("a\r\nb") == "a  b"
[[nodiscard]] std::string oneLine(std::string_view text);

struct HeaderBlock {
  // The caller's block completed with the defaults it lacks, as the caller's
  // variable receives it.
  Text block;
  // The lines that go out in libcurl's form: the caller's lines (split on
  // CR LF; empty ones and ones without a name before a ':' left out; stray
  // CR or LF inside a line as a space; a blank value as "Name;", libcurl's
  // way to send an empty header), then the defaults added, then "Expect:"
  // (which keeps libcurl from waiting for 100 Continue).
  std::vector<std::string> wireLines;
};

// Completes `headers` as fetchPage does (case-sensitive tests, in order):
// "Accept: */*" (the whole block when it is empty), "Referer: " + url,
// "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
// and "Cookie: " + cookies when cookies are not empty; each added after CR LF.
//   completeHeaders("Accept: x", "h/", "").block ==
//     "Accept: x\r\nReferer: h/\r\nAccept-Language: zh-cn\r\n"
//     "Content-Type: application/x-www-form-urlencoded"
[[nodiscard]] HeaderBlock completeHeaders(std::string_view headers, std::string_view url,
                                          std::string_view cookies);

// The cookie text of a response head: for each CR LF line that holds
// "Set-Cookie", the trimmed text after "Set-Cookie:" up to the next ';', or
// (without a ';') the trimmed line with every "Set-Cookie:" removed; items
// joined by "; ".
//   collectCookies("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n")
//     == "a=1; b=2"
[[nodiscard]] Text collectCookies(std::string_view responseHeaders);

// The proxy for one request, as libcurl takes it ("" for a direct
// connection). The list that `proxy` stands for is "http=" + proxy for plain
// HTTP and proxy itself for HTTPS; of its entries (separated by spaces or
// ';') the first that names the request's scheme ("http=" or "https=") or no
// scheme at all is taken.
//   proxyFor("127.0.0.2:3128", false) == "http://127.0.0.2:3128"
//   proxyFor("a:1 https=b:2", false) == "http://a:1"   (http=a:1 https=b:2)
//   proxyFor("https=b:2 a:1", true) == "http://b:2"
//   proxyFor("socks5://c:3", true) == "socks5://c:3"
//   proxyFor("", true) == ""
[[nodiscard]] std::string proxyFor(std::string_view proxy, bool secure);

}  // namespace srcpick
