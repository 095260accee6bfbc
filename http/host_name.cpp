/*
 * Turns a host as typed in an address into the ASCII form a request uses, or into a reason it
 * cannot be used. A bracketed IPv6 literal is only checked for its characters and lowercased. Any
 * other host is percent-decoded, checked as UTF-8 and mapped by ICU's UTS #46 converter, with
 * hyphen and length errors ignored. The result is then checked for forbidden code points and, when
 * its last label is a number, read as an IPv4 address and written in dotted decimal.
 */
#include "http/host_name.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "http/internal/address.h"
#include "text/ascii.h"

namespace srcpick {
namespace {

// A typed host quoted for a message: control bytes as \xHH.
std::string quoted(std::string_view host) {
  // Only the first 200 bytes are shown, then "..."; a control byte appears as \x and two hex
  // digits, so "a\nb" is shown as 'a\x0Ab'.
  std::string out = "'";
  for (const char ch : host.substr(0, 200)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kUpperHexDigits[c >> 4];
      out += kUpperHexDigits[c & 15];
    } else {
      out += ch;
    }
  }
  if (host.size() > 200) out += "...";
  return out + "'";
}

// The checks this reading leaves off, whose error bits browsers ignore:
// CheckHyphens and VerifyDnsLength.
constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                   UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                   UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Pairs one ICU error bit with the words a message uses for it.
struct ErrorName {
  std::uint32_t bit;
  const char* reason;
};
// The order here is the order in which reasons appear in a message.
constexpr std::array kErrorNames{
    ErrorName{UIDNA_ERROR_LEADING_COMBINING_MARK, "a label starts with a combining mark"},
    ErrorName{UIDNA_ERROR_DISALLOWED, "it holds a character no host name may hold"},
    ErrorName{UIDNA_ERROR_PUNYCODE, "an xn-- label is not valid Punycode"},
    ErrorName{UIDNA_ERROR_LABEL_HAS_DOT, "a label holds a dot"},
    ErrorName{UIDNA_ERROR_INVALID_ACE_LABEL, "an xn-- label does not decode to a valid label"},
    ErrorName{UIDNA_ERROR_BIDI, "it mixes right-to-left and left-to-right text against the Bidi rule"},
    ErrorName{UIDNA_ERROR_CONTEXTJ, "a zero-width joiner or non-joiner stands where it may not"},
    ErrorName{UIDNA_ERROR_CONTEXTO_PUNCTUATION, "a punctuation character stands where it may not"},
    ErrorName{UIDNA_ERROR_CONTEXTO_DIGITS, "digits of two scripts are mixed"},
};

// Joins the reason of each listed bit with "; "; when no listed bit is set, the mask is given as a
// decimal number.
std::string idnaReason(std::uint32_t errors) {
  std::string reasons;
  for (const ErrorName& e : kErrorNames) {
    if (!(errors & e.bit)) continue;
    if (!reasons.empty()) reasons += "; ";
    reasons += e.reason;
  }
  return reasons.empty() ? "IDNA error " + std::to_string(errors) : reasons;
}

// Lets the thread_local unique_ptr close the converter when its thread ends.
struct IdnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One converter per thread (ICU's UIDNA is thread-safe, but opening it
// costs; one per thread keeps it simple and lock-free).
const UIDNA* uts46() {
  // Runs once per thread; a failed open stores null, is not tried again on that thread, and
  // asciiHost then reports the IDNA data as missing.
  thread_local const std::unique_ptr<UIDNA, IdnaDeleter> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                                        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                                    &status);
    return std::unique_ptr<UIDNA, IdnaDeleter>(U_SUCCESS(status) ? opened : nullptr);
  }();
  return idna.get();
}

// The URL Standard's forbidden domain code points (after domain to ASCII).
bool forbiddenInDomain(unsigned char c) {
  // Every byte up to and including space, DEL and '%' is forbidden, along with the listed
  // punctuation.
  if (c <= 0x20 || c == 0x7F || c == '%') return true;
  static constexpr std::string_view kForbidden = "#/:<>?@[\\]^|";
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// One part of an IPv4 address: decimal, 0x hex or 0 octal; nullopt when it
// is none of them.
std::optional<std::uint64_t> ipv4Number(std::string_view part) {
  // An empty part, as in "1..2", is no number.
  if (part.empty()) return std::nullopt;
  unsigned base = 10;
  // A bare "0x" leaves no digits and reads as 0; "010" is octal 8, while a lone "0" stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = hexValue(c);
    // A digit at or above the base fails, so "08" is refused as octal.
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
    // Clamping to 2^32 avoids overflow, and the clamped value still fails every range check in
    // ipv4Host.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // too big whatever follows
  }
  return value;
}

// Splits at every dot and keeps empty parts: "a..b." gives "a", "", "b", "".
std::vector<std::string_view> dotParts(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  for (;;) {
    const auto dot = host.find('.', at);
    parts.push_back(host.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
    if (dot == std::string_view::npos) return parts;
    at = dot + 1;
  }
}

// The URL Standard's "ends in a number": the last label (a final empty one
// left out) is digits, or "0x" and hex digits.
bool endsInNumber(std::string_view host) {
  // "1.2.3.4." and "a.0x1F" end in a number, and so does "a.0x"; "example.com" does not, nor does
  // "." or "".
  std::vector<std::string_view> parts = dotParts(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         last.substr(2).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Only one trailing empty label is dropped; more than four parts fail.
AsciiHost ipv4Host(std::string_view host, std::string_view typed) {
  std::vector<std::string_view> parts = dotParts(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  const std::string bad = "the host " + quoted(typed) + " is not a valid IPv4 address";
  if (parts.size() > 4) return {{}, bad};
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const std::optional<std::uint64_t> n = ipv4Number(part);
    if (!n) return {{}, bad};
    numbers.push_back(*n);
  }
  // Each part but the last must fit in one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return {{}, bad};
  }
  const std::size_t rest = 5 - numbers.size();  // bytes the last number fills
  if (numbers.back() >= (std::uint64_t{1} << (8 * rest))) return {{}, bad};
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return {out, {}};
}

// Refuses overlong forms (C0, C1 and those caught by the code point bounds), surrogates, code
// points above U+10FFFF, stray continuation bytes and sequences cut off at the end.
bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= text.size()) return false;
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

AsciiHost asciiHost(std::string_view typed) {
  // An empty host is refused before any conversion.
  if (typed.empty()) return {{}, "no host name in the address"};
  if (typed.front() == '[') {
    // An IPv6 literal: hex digits, ':' and '.' between the brackets.
    const bool closed = typed.size() >= 4 && typed.back() == ']';
    const std::string_view literal = closed ? typed.substr(1, typed.size() - 2) : std::string_view();
    if (!closed || literal.find(':') == std::string_view::npos ||
        literal.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
      return {{}, "the host " + quoted(typed) + " is not a valid IPv6 address"};
    std::string lower(typed);
    for (char& c : lower) c = asciiLower(c);
    return {lower, {}};
  }
  const std::string decoded = percentDecoded(typed);
  // UTF-8 is checked on the percent-decoded bytes, since those are what ICU maps.
  if (!isValidUtf8(decoded)) return {{}, "the host " + quoted(typed) + " is not valid UTF-8"};

  const UIDNA* idna = uts46();
  if (!idna) return {{}, "the host name cannot be checked: ICU's IDNA data is missing"};
  // The first buffer is a guess; on overflow ICU reports the needed length, and the second attempt
  // uses exactly that plus one.
  std::string ascii(decoded.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t n =
        uidna_nameToASCII_UTF8(idna, decoded.data(), static_cast<int32_t>(decoded.size()), ascii.data(),
                               static_cast<int32_t>(ascii.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      ascii.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status))
      return {{}, "the host " + quoted(typed) + " cannot be read: " + u_errorName(status)};
    // Only the error bits outside kIgnored fail the host; those left are named by idnaReason.
    if (const std::uint32_t errors = info.errors & ~kIgnored; errors != 0)
      return {{}, "the host " + quoted(typed) + " is not a valid domain name: " + idnaReason(errors)};
    ascii.resize(static_cast<std::size_t>(n));
    break;
  }
  // A host that maps to no characters at all is refused here rather than sent.
  if (ascii.empty()) return {{}, "the host " + quoted(typed) + " is empty once mapped"};
  for (const char c : ascii) {
    if (forbiddenInDomain(static_cast<unsigned char>(c))) {
      // A printable forbidden byte is named in quotes; any other byte is called a control
      // character.
      const std::string shown = c > 0x20 && c < 0x7F ? std::string("'") + c + "'" : "a control character";
      return {{}, "the host " + quoted(typed) + " holds " + shown + ", which no host name may hold"};
    }
  }
  if (endsInNumber(ascii)) return ipv4Host(ascii, typed);
  return {ascii, {}};
}

}  // namespace srcpick
