// The parts of an address as the fetch reads it. Internal to the http
// library (and its tests).
#pragma once

#include <string_view>

namespace srcpick {

// An address cut as browsers cut it: the scheme only at the very start (no
// "http://" or "https://" there reads as "http://"), the authority up to the
// first '/', '?' or '#', user information up to its last '@', then the host
// (a bracketed IPv6 literal kept whole) and, after a ':', the port text.
// Every part views `url`.
struct AddressParts {
  bool secure = false;         // "https://" at the start, in any case
  std::size_t schemeSize = 0;  // bytes of the scheme written at the start (0, 7 or 8)
  bool hasUserinfo = false;
  std::string_view userinfo;  // before the '@', not decoded
  std::string_view host;      // as typed (not lower-cased)
  bool hasPort = false;       // a ':' follows the host
  std::string_view port;      // after that ':'
  std::string_view rest;      // path, query and fragment as typed ("" or from '/', '?' or '#')
};

[[nodiscard]] AddressParts splitAddress(std::string_view url);

// The port text as a number: "" is 0 (the scheme's default); 1 to 5 digits
// of at most 65535; anything else is -1.
[[nodiscard]] int portNumber(std::string_view digits);

}  // namespace srcpick
