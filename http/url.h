// Splitting an address, as the user typed it, into host, port and path.
//
// The three never fail: odd input gives an odd but defined result, at worst
// an empty host, port 80 and path "/". Only "http://" and "https://" at the
// very start are schemes; an address without one is read as http. The
// authority runs to the first '/', '?' or '#'; user information before its
// last '@' is no part of the host. The host always comes back lower-case,
// while the path keeps the caller's case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// The host of `url`, lower-case.
//
// Plain mode (`suffixDots` left out): the host of the authority, a
// bracketed IPv6 literal kept whole. With `mainDomainOnly` it is cut to its
// last two dot-separated labels.
//   urlHost("HTTPS://Sub.Host.Tld:444/P") == "sub.host.tld"
//   urlHost("http://host.tld?x=1") == "host.tld"
//   urlHost("http://user:pw@site.tld/x") == "site.tld"
//   urlHost("http://[::1]:8080/") == "[::1]"
//   urlHost("http://10.0.0.5/a", true) == "0.5"
//
// Suffix mode (`suffixDots` given, any value; below 1 acts as 0): both
// schemes are removed wherever they stand, the text is cut at the first "/",
// and with a public suffix of `suffixDots` dots the result keeps the last
// suffixDots + 1 labels with `mainDomainOnly`, one label more without it
// (the whole host when it has no more). A dot in the last byte never counts.
//   urlHost("a.b.c.host.tld", true, {}, 1) == "host.tld"
//   urlHost("a.b.c.host.tld", false, {}, 1) == "c.host.tld"
//
// `keepPort` keeps ":port" after the host (in suffix mode, the text from the
// first ':' on is dropped otherwise).
[[nodiscard]] Text urlHost(std::string_view url, std::optional<bool> mainDomainOnly = std::nullopt,
                           std::optional<bool> keepPort = std::nullopt,
                           std::optional<int> suffixDots = std::nullopt);

// The port written after the host: 1 to 65535 in digits, leading zeros
// allowed ("" gives 0, the scheme's default), -1 for anything else (0
// written out included); without one 443 for "https:", else 80.
//   urlPort("sub.host.tld:81/p") == 81;  urlPort("https://a.host.tld") == 443
//   urlPort("h.tld:0080") == 80;  urlPort("h.tld:0") == -1
//   urlPort("h.tld:65536") == -1;  urlPort("h.tld:8o") == -1
[[nodiscard]] int urlPort(std::string_view url);

// What follows the authority, in the caller's case (query and fragment
// included), with a "/" put before a bare query or fragment; "/" when
// nothing follows. A backslash in the path is '/', as browsers read http
// addresses ("http://h.tld\\@evil/x" is host h.tld, path "/@evil/x").
//   urlPath("http://a.host.tld/x/y?q=1") == "/x/y?q=1";  urlPath("localhost") == "/"
//   urlPath("http://h.tld?next=/admin") == "/?next=/admin"
[[nodiscard]] Text urlPath(std::string_view url);

// An address typed in UTF-8 (as a terminal, a script or the window's box
// gives it) in the form the routines here and fetchPage take: the host in
// its ASCII form (asciiHost: an international name as its A-labels, so it
// never passes through code page 936), every byte of 0x80 or more elsewhere
// as %XX, so that it goes out as the UTF-8 form browsers send. Everything
// else is kept as typed. A host that asciiHost refuses gives "" and the
// reason in `error`.
//   addressFromUtf8("http://h.tld/a\xF0\x9F\x98\x80b") == "http://h.tld/a%F0%9F%98%80b"
//   addressFromUtf8("http://M\xC3\x9CNCHEN.de/x") == "http://xn--mnchen-3ya.de/x"
[[nodiscard]] Text addressFromUtf8(std::string_view utf8, std::string* error = nullptr);

// Why no request can be made to `url` (a code-page-936 address, as fetchPage
// takes it), "" when one can: a scheme other than http and https ("scheme
// ftp is not supported"), a host asciiHost refuses, a port that is not 1 to
// 65535, user information holding %00. fetchPage refuses such an address
// before sending anything.
[[nodiscard]] std::string addressError(std::string_view url);

}  // namespace srcpick
