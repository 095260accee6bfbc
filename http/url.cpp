/*
 * Cuts an address by hand into scheme, user information, host, port and the rest (splitAddress),
 * and reads host, port and path from those parts. splitAddress checks nothing, and its host is a
 * view into the given address; addressError does the checking, and addressFromUtf8 rebuilds an
 * address around the ASCII form of its host.
 */
#include "http/url.h"

#include <algorithm>
#include <string>

#include "http/host_name.h"
#include "http/internal/address.h"
#include "text/ascii.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

// Text before the first ':', or all of work when there is none; used by the suffixDots path of
// urlHost.
Text dropPort(Text work) {
  const int p = findText(work, ":");
  return p == -1 ? work : leftText(work, p - 1);
}

// prefix must be lower case: only text is lower-cased before comparing.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && toLowerCase(text.substr(0, prefix.size())) == prefix;
}

// The name of a scheme at the start of `url` other than http and https: a
// scheme name followed by "://", or by ':' and a character that cannot start
// a port when the name holds no '.' ("mailto:x", "file:/x", but neither
// "h.tld:/x" nor "localhost:81").
std::string_view otherSchemeOf(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view name = url.substr(0, colon);
  if (!isAsciiLetter(name.front())) return {};
  for (const char c : name) {
    if (!isAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  const std::string_view after = url.substr(colon + 1);
  if (after.starts_with("//")) return name;
  // Without "//", a dotted name or a digit after the colon reads as host and port, so "h.tld:/x"
  // and "localhost:81" name no scheme; a bare "name:" names none either.
  if (after.empty() || name.find('.') != std::string_view::npos || (after[0] >= '0' && after[0] <= '9'))
    return {};
  return name;
}

}  // namespace

AddressParts splitAddress(std::string_view url) {
  AddressParts parts;
  // Skips the colon and any run of '/' or '\' after it, so "http:\\h" and "http:/h" both put the
  // authority at h.
  const auto schemeEnd = [&](std::size_t nameSize) {
    std::size_t at = nameSize + 1;
    while (at < url.size() && (url[at] == '/' || url[at] == '\\')) ++at;
    return at;
  };
  if (startsWithNoCase(url, "https:")) {
    parts.secure = true;
    parts.schemeSize = schemeEnd(5);
  } else if (startsWithNoCase(url, "http:")) {
    parts.schemeSize = schemeEnd(4);
  } else {
    parts.otherScheme = otherSchemeOf(url);
  }
  std::string_view authority = url.substr(parts.schemeSize);
  const auto end = authority.find_first_of("/\\?#");
  if (end != std::string_view::npos) {
    parts.rest = authority.substr(end);
    authority = authority.substr(0, end);
  }
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.hasUserinfo = true;
    parts.userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  // "[v6]:port"; a bracket that is never closed leaves it all to the host,
  // which no connection is then made to.
  std::size_t hostEnd = 0;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    hostEnd = close == std::string_view::npos ? authority.size() : close + 1;
  }
  // Searched after the closing bracket: "[::1]:8080" gives host "[::1]" and port "8080"; without
  // brackets "h:1:2" gives port "1:2", which portNumber refuses.
  const auto colon = authority.find(':', hostEnd);
  parts.host = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    parts.hasPort = true;
    parts.port = authority.substr(colon + 1);
  }
  return parts;
}

// "%2F" becomes "/"; "%zz" and a trailing "%4" stay as written; "%00" gives the zero byte that
// addressError looks for.
std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Returns 0 for no digits and -1 for anything but 1 to 65535: "00080" gives 80, while "000" and
// "65536" give -1.
int portNumber(std::string_view digits) {
  if (digits.empty()) return 0;
  if (digits.find_first_not_of('0') == std::string_view::npos) return -1;  // port 0
  digits.remove_prefix(digits.find_first_not_of('0'));
  // More than five significant digits can't be a port, and this keeps value from overflowing int
  // in the loop.
  if (digits.size() > 5) return -1;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= 65535 ? value : -1;
}

Text urlHost(std::string_view url, std::optional<bool> mainDomainOnly, std::optional<bool> keepPort,
             std::optional<int> suffixDots) {
  const bool mainOnly = mainDomainOnly.value_or(false);

  if (!suffixDots) {
    const AddressParts parts = splitAddress(url);
    Text work = toLowerCase(parts.host);
    if (mainOnly && !work.view().starts_with('[')) {
      const TextArray labels = splitText(work, ".");
      if (labels.size() > 1) work = concatText({labels[labels.size() - 2], ".", labels.back()});
    }
    if (keepPort.value_or(false) && parts.hasPort) work = concatText({work, ":", parts.port});
    return work;
  }

  // With suffixDots the address is cut as text: lower-cased, the http and https prefixes taken out
  // and cut at the first '/', with user information and port left on.
  Text work = toLowerCase(url);
  const int k = std::max(*suffixDots, 0);
  work = replaceText(work, "http://", "", {}, {}, true);
  work = replaceText(work, "https://", "", {}, {}, true);
  if (const int p = findText(work, "/"); p != -1) work = leftText(work, p - 1);
  const int len = textLength(work);
  int h = len;
  // Once a search misses, h is -1 and every later search misses too.
  for (int i = 0; i < k && h != -1; ++i) h = findTextReverse(work, ".", h);
  // The dot l before the k dots h stepped back over (a negative count is 0) bounds the result:
  // mainDomainOnly keeps what follows l, otherwise the label before l is kept too when a dot
  // precedes it.
  const int l = findTextReverse(work, ".", h);
  if (mainOnly) {
    work = rightText(work, len - l);
  } else if (l != -1) {
    if (const int m = findTextReverse(work, ".", l); m != -1) work = rightText(work, len - m);
  }
  return keepPort.value_or(false) ? work : dropPort(std::move(work));
}

// With no port, https gives 443 and anything else 80; "h:" gives 0 and a malformed port -1.
int urlPort(std::string_view url) {
  const AddressParts parts = splitAddress(url);
  if (parts.hasPort) return portNumber(parts.port);
  return parts.secure ? 443 : 80;
}

// Only the path's backslashes turn: "\a?x\y" gives "/a?x\y".
std::string withSlashes(std::string_view rest) {
  std::string out(rest);
  const auto pathEnd = std::min(out.find_first_of("?#"), out.size());
  std::replace(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(pathEnd), '\\', '/');
  return out;
}

Text urlPath(std::string_view url) {
  const AddressParts parts = splitAddress(url);
  if (parts.rest.empty()) return Text("/");
  std::string path = parts.rest.front() == '/' || parts.rest.front() == '\\' ? "" : "/";
  path += withSlashes(parts.rest);
  return Text(std::move(path));
}

Text addressFromUtf8(std::string_view utf8, std::string* error) {
  const AddressParts parts = splitAddress(utf8);
  // The host is a view into utf8, so its offsets split the address into the text before it, the
  // host and the text after it.
  const std::size_t hostAt = static_cast<std::size_t>(parts.host.data() - utf8.data());
  const std::size_t hostEnd = hostAt + parts.host.size();
  std::string out;
  const auto encode = [&](std::string_view piece) {
    for (const char ch : piece) {
      // Bytes of 0x80 and up become upper-case escapes, 0xC3 as "%C3"; ASCII is copied.
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x80) {
        out += ch;
      } else {
        out += '%';
        out += kUpperHexDigits[c >> 4];
        out += kUpperHexDigits[c & 15];
      }
    }
  };
  encode(utf8.substr(0, hostAt));  // scheme and user information
  // The host in its ASCII form, so that it never passes through code page
  // 936. An address with another scheme has nothing here worth mapping.
  if (!parts.host.empty() && parts.otherScheme.empty()) {
    const AsciiHost host = asciiHost(parts.host);
    // A host that asciiHost refuses fails the whole address: the result is empty and error holds
    // the reason, while success clears error.
    if (!host.error.empty()) {
      if (error) *error = host.error;
      return {};
    }
    out += host.host;
  } else {
    encode(parts.host);
  }
  encode(utf8.substr(hostEnd));  // port, path, query, fragment
  if (error) error->clear();
  return Text(std::move(out));
}

AsciiHost addressHost(const AddressParts& parts) {
  const bool ascii = std::all_of(parts.host.begin(), parts.host.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // A host with any byte of 0x80 or up goes through textToUtf8 before asciiHost.
  return asciiHost(ascii ? std::string(parts.host) : textToUtf8(parts.host));
}

// Checks scheme, host, port, then a zero byte in the decoded user information; the first failure
// is the message and empty means accepted, so a port written as "h:" (0) passes.
std::string addressError(std::string_view url) {
  const AddressParts parts = splitAddress(url);
  if (!parts.otherScheme.empty())
    return "scheme " + toLowerCase(parts.otherScheme).str() + " is not supported";
  if (AsciiHost host = addressHost(parts); !host.error.empty()) return host.error;
  if (urlPort(url) < 0) return "the port in the address is not a number from 1 to 65535";
  if (parts.hasUserinfo && percentDecoded(parts.userinfo).find('\0') != std::string::npos)
    return "the user name or password in the address holds a zero byte (%00)";
  return {};
}

}  // namespace srcpick
