#include "http/url.h"

#include <algorithm>
#include <string>

#include "http/internal/address.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

Text dropPort(Text work) {
  const int p = findText(work, ":");
  return p == -1 ? work : leftText(work, p - 1);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && toLowerCase(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

AddressParts splitAddress(std::string_view url) {
  AddressParts parts;
  if (startsWithNoCase(url, "https://")) {
    parts.secure = true;
    parts.schemeSize = 8;
  } else if (startsWithNoCase(url, "http://")) {
    parts.schemeSize = 7;
  }
  std::string_view authority = url.substr(parts.schemeSize);
  const auto end = authority.find_first_of("/?#");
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
  const auto colon = authority.find(':', hostEnd);
  parts.host = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    parts.hasPort = true;
    parts.port = authority.substr(colon + 1);
  }
  return parts;
}

int portNumber(std::string_view digits) {
  if (digits.empty()) return 0;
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

  Text work = toLowerCase(url);
  const int k = std::max(*suffixDots, 0);
  work = replaceText(work, "http://", "", {}, {}, true);
  work = replaceText(work, "https://", "", {}, {}, true);
  if (const int p = findText(work, "/"); p != -1) work = leftText(work, p - 1);
  const int len = textLength(work);
  int h = len;
  // Once a search misses, h is -1 and every later search misses too.
  for (int i = 0; i < k && h != -1; ++i) h = findTextReverse(work, ".", h);
  const int l = findTextReverse(work, ".", h);
  if (mainOnly) {
    work = rightText(work, len - l);
  } else if (l != -1) {
    if (const int m = findTextReverse(work, ".", l); m != -1) work = rightText(work, len - m);
  }
  return keepPort.value_or(false) ? work : dropPort(std::move(work));
}

int urlPort(std::string_view url) {
  const AddressParts parts = splitAddress(url);
  if (parts.hasPort) return portNumber(parts.port);
  return parts.secure ? 443 : 80;
}

Text urlPath(std::string_view url) {
  const AddressParts parts = splitAddress(url);
  if (parts.rest.empty()) return Text("/");
  if (parts.rest.front() != '/') return concatText({"/", parts.rest});
  return Text(parts.rest);
}

Text addressFromUtf8(std::string_view utf8) {
  const AddressParts parts = splitAddress(utf8);
  const std::size_t hostAt = static_cast<std::size_t>(parts.host.data() - utf8.data());
  const std::size_t restAt = utf8.size() - parts.rest.size();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  const auto encode = [&](std::string_view piece) {
    for (const char ch : piece) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x80) {
        out += ch;
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  };
  encode(utf8.substr(0, hostAt));  // scheme and user information
  out += utf8ToGbk(utf8.substr(hostAt, restAt - hostAt)).view();
  encode(utf8.substr(restAt));
  return Text(std::move(out));
}

}  // namespace srcpick
