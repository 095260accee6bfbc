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
// and either only ASCII letters, digits, '-', '.', '_' and non-ASCII bytes
// (an international name), or an IPv6 literal in brackets (hex digits, ':'
// and '.').  "host.tld?x=1", "a b", "u@h" and "[::1" are not.
[[nodiscard]] bool isHostName(std::string_view host);

// The Referer that an address gives: the address as typed without its user
// information and fragment, CR and LF dropped, other control bytes as %XX.
//   refererFor("http://u:p@h.tld/a\tb#top") == "http://h.tld/a%09b"
[[nodiscard]] std::string refererFor(std::string_view url);

// The lines of a CR LF separated block, cut at every CR LF byte pair, whatever
// bytes stand before it (a header value may end in a byte of 0x80 or more).
[[nodiscard]] std::vector<std::string_view> headerLines(std::string_view block);

// trimBoth for a header value, except that a byte of 0x80 or more that ends
// the value is kept: there it is the last byte of a character in another
// encoding (a UTF-8 cookie value), not a lone lead byte.
//   trimValue(" a=\xE7\x8E\x8B ") == "a=\xE7\x8E\x8B";  trimValue(" a ") == "a"
[[nodiscard]] Text trimValue(std::string_view value);

// The agent that the caller's header block asks for. When "User-Agent:"
// occurs in any case, it is the trimmed text after "User-Agent:" (spelled so)
// up to the next CR LF (as headerLines cuts); when that is empty, the text after the block's first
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
  // The lines that go out in libcurl's form: the caller's lines (split as
  // headerLines splits; empty ones and ones without a name before a ':' left out; stray
  // CR or LF inside a line as a space; a blank value as "Name;", libcurl's
  // way to send an empty header), then the defaults added, then "Expect:"
  // (which keeps libcurl from waiting for 100 Continue).
  std::vector<std::string> wireLines;
  // Where in wireLines the Cookie line of the caller's cookies stands; -1
  // when there is none.
  int cookieLine = -1;
};

// Completes `headers` as fetchPage does (case-sensitive tests, in order):
// "Accept: */*" (the whole block when it is empty), "Referer: " + referer,
// "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
// and "Cookie: " + cookies when cookies are not empty; each added after CR LF.
//   completeHeaders("Accept: x", "h/", "").block ==
//     "Accept: x\r\nReferer: h/\r\nAccept-Language: zh-cn\r\n"
//     "Content-Type: application/x-www-form-urlencoded"
[[nodiscard]] HeaderBlock completeHeaders(std::string_view headers, std::string_view referer,
                                          std::string_view cookies);

// The cookie text of a response head: for each line (as headerLines cuts) that holds
// "Set-Cookie", the text (trimValue) after "Set-Cookie:" up to the next ';', or
// (without a ';') the trimmed line with every "Set-Cookie:" removed; items
// joined by "; ".
//   collectCookies("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n")
//     == "a=1; b=2"
[[nodiscard]] Text collectCookies(std::string_view responseHeaders);

// The proxies a proxy text names, one per scheme, each in libcurl's form
// ("" for a direct connection). The text is a list of entries separated by
// ';' or spaces: "host:port" for both schemes, "http=host:port" or
// "https=host:port" for one (it wins over a plain entry wherever it stands;
// of two for one scheme the first counts), "ftp=..." ignored, and a proxy
// address "scheme://host:port" (http, https, socks4, socks4a, socks5,
// socks5h) for both. Hosts as isHostName takes them, ports 1 to 65535 in
// digits. Anything else makes `error` say which entry is not understood and
// leaves both proxies empty: the caller must then send nothing.
//   parseProxies("127.0.0.2:3128").http == "http://127.0.0.2:3128"
//   parseProxies("https=b:2;a:1") -> http "http://a:1", https "http://b:2"
//   parseProxies("https=b:2").http == ""   (plain HTTP goes direct)
//   parseProxies("a:b").error == "proxy entry 'a:b' is not host:port"
struct ProxyChoice {
  std::string error;
  std::string http;
  std::string https;
};
[[nodiscard]] ProxyChoice parseProxies(std::string_view proxy);

}  // namespace srcpick
