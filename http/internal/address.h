// The parts of an address as the fetch reads it. Internal to the http
// library (and its tests).
#pragma once

#include <string>
#include <string_view>

#include "http/host_name.h"

namespace srcpick {

// An address cut as browsers cut it: the scheme only at the very start
// ("http:" or "https:" in any case, then any run of '/' and '\'; none there
// reads as "http://"), the authority up to the first '/', '\', '?' or '#',
// user information up to its last '@', then the host (a bracketed IPv6
// literal kept whole) and, after a ':', the port text. Every part views `url`.
struct AddressParts {
  bool secure = false;         // "https:" at the start, in any case
  std::size_t schemeSize = 0;  // bytes of the scheme and the slashes after it written at the start
  // Another scheme written at the start ("ftp://", "file:/", "mailto:"), which
  // is not fetched; the parts below are then cut as if "http://" stood before
  // the whole address.
  std::string_view otherScheme;
  bool hasUserinfo = false;
  std::string_view userinfo;  // before the '@', not decoded
  std::string_view host;      // as typed (not lower-cased)
  bool hasPort = false;       // a ':' follows the host
  std::string_view port;      // after that ':'
  std::string_view rest;      // path, query and fragment as typed ("" or from '/', '?' or '#')
};

[[nodiscard]] AddressParts splitAddress(std::string_view url);

// The port text as a number: "" is 0 (the scheme's default); digits (leading
// zeros allowed) of 1 to 65535; anything else, 0 written out included, is -1.
[[nodiscard]] int portNumber(std::string_view digits);

// The host of an address whose text is code page 936 (as fetchPage takes
// it) in its ASCII form (asciiHost), or why it is refused.
[[nodiscard]] AsciiHost addressHost(const AddressParts& parts);

// Path, query and fragment as typed, except that a backslash in the path
// (before any '?' or '#') is '/', as browsers read http addresses.
//   withSlashes("\\a\\b?c\\d") == "/a/b?c\\d"
[[nodiscard]] std::string withSlashes(std::string_view rest);

// "%XX" as its byte; a '%' without two hex digits stays as it is.
[[nodiscard]] std::string percentDecoded(std::string_view text);

}  // namespace srcpick
