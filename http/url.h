// Splitting an address, as the user typed it, into host, port and path.
//
// The three never fail: odd input gives an odd but defined result, at worst
// an empty host, port 80 and path "/". Only "http://" and "https://" are
// known schemes; an address without one is read as http. The host is worked
// out on an ASCII-lower-cased copy, so it always comes back lower-case, while
// the path keeps the caller's case.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// The host of `url`, lower-case.
//
// Plain mode (`suffixDots` left out): the host runs from after the first
// "http://" (or a leading "https://") to the next "/"; a query or fragment
// that follows the host without a "/" stays part of it. With
// `mainDomainOnly` it is cut to its last two dot-separated labels.
//   urlHost("HTTPS://Sub.Host.Tld:444/P") == "sub.host.tld"
//   urlHost("http://host.tld?x=1") == "host.tld?x=1"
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
// `keepPort` keeps ":port" after the host; otherwise the text from the first
// ':' on is dropped.
[[nodiscard]] Text urlHost(std::string_view url, std::optional<bool> mainDomainOnly = std::nullopt,
                           std::optional<bool> keepPort = std::nullopt,
                           std::optional<int> suffixDots = std::nullopt);

// The port after the host's last ':' (toInt of what follows; a bare ':'
// gives 0), else 443 when the address starts with "https" in any case, else 80.
//   urlPort("sub.host.tld:81/p") == 81;  urlPort("https://a.host.tld") == 443
[[nodiscard]] int urlPort(std::string_view url);

// Everything from the first "/" at or after the host to the end of the
// address, in the caller's case (query and fragment included); "/" when
// there is none.
//   urlPath("http://a.host.tld/x/y?q=1") == "/x/y?q=1";  urlPath("localhost") == "/"
[[nodiscard]] Text urlPath(std::string_view url);

}  // namespace srcpick
