/*
 * Plans one request the way plan.cpp does, but takes the host from urlHost. It refuses a host that
 * isHostName rejects and a negative port before it parses the proxies. A host with bytes of 0x80
 * or more goes to libcurl in UTF-8. percentDecoded and hexValue read the user and password out of
 * the address.
 */
#include "http/internal/request.h"

#include <algorithm>

#include "http/internal/address.h"
#include "http/url.h"
#include "text/codepage.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" as its byte; a '%' without two hex digits stays as it is.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two hex digits after it inside the text. For example, "%41" gives 'A', while
    // "%4" at the end or "%zz" stays literal.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The address libcurl is given: scheme, host (an international name in
// UTF-8, from which libcurl makes the ACE form), port and request target.
std::string targetFor(std::string_view url, bool secure, const Text& host, int port) {
  // The host is converted only when a byte of 0x80 or more shows it is not plain ASCII; an ASCII
  // host is passed on unchanged.
  const bool asciiHost = std::all_of(host.view().begin(), host.view().end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return std::string(secure ? "https://" : "http://") + (asciiHost ? host.str() : textToUtf8(host)) + ":" +
         std::to_string(port == 0 ? (secure ? 443 : 80) : port) + requestTarget(urlPath(url));
}

}  // namespace

Origin originOf(std::string_view url) {
  const AddressParts parts = splitAddress(url);
  Origin origin;
  origin.secure = parts.secure;
  origin.host = toLowerCase(parts.host).str();
  origin.port = parts.hasPort ? portNumber(parts.port) : 0;
  if (origin.port == 0) origin.port = parts.secure ? 443 : 80;
  return origin;
}

RequestPlan planRequest(std::string_view url, HttpMethod method, std::string_view headers,
                        std::string_view cookies, std::string_view proxy) {
  RequestPlan plan;
  const int verb = static_cast<int>(method);
  // Out-of-range method values fall back to GET.
  plan.method = verb >= 0 && verb <= 2 ? method : HttpMethod::kGet;
  const AddressParts parts = splitAddress(url);
  plan.secure = parts.secure;

  const Text host = urlHost(url);
  const int port = urlPort(url);
  if (!isHostName(host)) {
    plan.error = "no host name in the address";
    return plan;
  }
  // urlPort signals a port that is not a valid number by a value below 0.
  if (port < 0) {
    plan.error = "the port in the address is not a number from 0 to 65535";
    return plan;
  }
  plan.proxies = parseProxies(proxy);
  if (!plan.proxies.error.empty()) {
    plan.error = plan.proxies.error;
    return plan;
  }

  plan.target = targetFor(url, plan.secure, host, port);
  plan.headers = completeHeaders(headers, refererFor(url), cookies);
  plan.agent = oneLine(userAgentFor(headers));
  // The user is the text before the first ':', and the password is the text after it, if there is
  // one. Both are percent-decoded.
  if (!parts.userinfo.empty()) {
    const auto colon = parts.userinfo.find(':');
    plan.hasCredentials = true;
    plan.user = percentDecoded(parts.userinfo.substr(0, colon));
    if (colon != std::string_view::npos) plan.password = percentDecoded(parts.userinfo.substr(colon + 1));
  }
  return plan;
}

}  // namespace srcpick
