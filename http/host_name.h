// The host of an http or https address as browsers read it before they
// connect: the URL Standard's host parser for special schemes.
//
// The host is percent-decoded, then goes through UTS #46 (ICU, non-
// transitional; CheckBidi and CheckJoiners on; CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off): mapped (case, width, zero-width
// characters removed), validated and turned into A-labels, labels already in
// "xn--" form decoded and validated the same way. A result holding a
// character no host may hold is refused; one that ends in a number is read
// as an IPv4 address in any of its forms ("0x7f.1" is 127.0.0.1). An IPv6
// literal in brackets is lower-cased and kept.
//
//   asciiHost("MÜNCHEN.de").host == "xn--mnchen-3ya.de"
//   asciiHost("faß.example").host == "xn--fa-hia.example"
//   asciiHost("GOO\u200bgoo.com").host == "googoo.com"
//   asciiHost("xn--a.example").error names the label that does not decode
#pragma once

#include <string>
#include <string_view>

namespace srcpick {

struct AsciiHost {
  std::string host;   // the host that goes on the wire, "" on failure
  std::string error;  // why the host is refused ("" when it is not)
};

// `host` as typed, in UTF-8 (without brackets' contents changed, without a
// port).
[[nodiscard]] AsciiHost asciiHost(std::string_view host);

}  // namespace srcpick
