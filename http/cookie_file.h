// Cookie files in the Netscape format that curl, wget and browser extensions
// read and write: one cookie a line, seven fields separated by tabs
//
//   domain  subdomains  path  secure  expires  name  value
//   .h.tld  TRUE        /     FALSE   0        sid   7
//
// "#HttpOnly_" before the domain marks an HttpOnly cookie; other lines
// starting with '#' and blank lines are comments. A domain with a leading
// '.' (or the subdomains field TRUE) also matches the hosts below it;
// expires is seconds since 1970, 0 for a cookie of the session.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace srcpick {

struct StoredCookie {
  std::string domain;  // lower-case, without a leading '.'
  bool subdomains = false;
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  std::int64_t expires = 0;  // 0: ends with the session
  std::string name, value;
};

struct CookieFileRead {
  std::vector<StoredCookie> cookies;
  std::string error;  // "line 3: ..." when a line is not a cookie
};

// The cookies of a file's text, in order.
[[nodiscard]] CookieFileRead readCookieFile(std::string_view text);

// The file's text for `cookies` (those of the session included, with
// expires 0), with the format's header line first.
[[nodiscard]] std::string writeCookieFile(const std::vector<StoredCookie>& cookies);

// The cookie text ("a=1; b=2") a request to `host` (lower-case ASCII) for
// `path` sends: cookies whose domain and path match, not expired at `now`,
// secure ones only over https; longer paths first, as browsers order them.
[[nodiscard]] std::string cookieTextFor(const std::vector<StoredCookie>& cookies, std::string_view host,
                                        std::string_view path, bool secure, std::int64_t now);

// cookieTextFor the host and path of `address` (as fetchPage takes it),
// secure cookies only when its scheme is https.
[[nodiscard]] std::string cookieTextForAddress(const std::vector<StoredCookie>& cookies,
                                               std::string_view address, std::int64_t now);

// One Set-Cookie value ("sid=7; Path=/; Domain=.h.tld; Max-Age=60") as a
// response from `host` for `path` sets it, stored into `cookies`: it
// replaces a cookie of the same name, domain and path, and an expired one
// removes it. A Domain that `host` is not within is refused (nothing kept).
void storeSetCookie(std::vector<StoredCookie>& cookies, std::string_view setCookie, std::string_view host,
                    std::string_view path, std::int64_t now);

// storeSetCookie for each value in order, in one pass over `cookies`: linear
// in the jar and the values, however many one response sets.
void storeSetCookies(std::vector<StoredCookie>& cookies, std::span<const std::string_view> setCookies,
                     std::string_view host, std::string_view path, std::int64_t now);

}  // namespace srcpick
