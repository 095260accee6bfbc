/*
 * Turns an address and the caller's header, cookie and proxy texts into a RequestPlan: the target
 * handed to libcurl, the completed headers, the user agent and any credentials. The host comes
 * from addressHost in its ASCII form. An address or proxy error stops planning early, with only
 * the method, the secure flag and the error set. originOf reduces an address to its secure flag,
 * lower-cased host and port.
 */
#include "http/internal/plan.h"

#include <algorithm>

#include "http/internal/address.h"
#include "http/url.h"
#include "text/codepage.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

// The address libcurl is given: scheme, the host in its ASCII form, port
// and request target.
std::string targetFor(std::string_view url, bool secure, const std::string& host, int port) {
  return std::string(secure ? "https://" : "http://") + host + ":" +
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
  // Any value outside the enum's first three becomes GET, so a cast integer never reaches the
  // transfer as an unknown method.
  plan.method = verb >= 0 && verb <= 2 ? method : HttpMethod::kGet;
  const AddressParts parts = splitAddress(url);
  plan.secure = parts.secure;

  // On error, target and headers stay empty, so callers must test plan.error before using them.
  if (std::string why = addressError(url); !why.empty()) {
    plan.error = std::move(why);
    return plan;
  }
  const std::string host = addressHost(parts).host;
  const int port = urlPort(url);
  plan.proxies = parseProxies(proxy);
  if (!plan.proxies.error.empty()) {
    plan.error = plan.proxies.error;
    return plan;
  }

  plan.target = targetFor(url, plan.secure, host, port);
  plan.headers = completeHeaders(headers, refererFor(url), cookies);
  plan.agent = oneLine(userAgentFor(headers));
  // The text before the first ':' is the user and the rest is the password; both are
  // percent-decoded. For example, "a%40b:c" gives user "a@b" and password "c". With no ':', only a
  // user is set.
  if (!parts.userinfo.empty()) {
    const auto colon = parts.userinfo.find(':');
    plan.hasCredentials = true;
    plan.user = percentDecoded(parts.userinfo.substr(0, colon));
    if (colon != std::string_view::npos) plan.password = percentDecoded(parts.userinfo.substr(colon + 1));
  }
  return plan;
}

}  // namespace srcpick
