#include "http/internal/request.h"

#include <algorithm>

#include "http/url.h"
#include "text/codepage.h"
#include "text/primitives.h"

namespace srcpick {

RequestPlan planRequest(std::string_view url, HttpMethod method, std::string_view headers,
                        std::string_view cookies, std::string_view proxy) {
  RequestPlan plan;
  const int verb = static_cast<int>(method);
  plan.method = verb >= 0 && verb <= 2 ? method : HttpMethod::kGet;
  plan.secure = toLowerCase(leftText(url, 5)) == "https";

  const Text host = urlHost(url);
  const int port = urlPort(url);
  if (!isHostName(host)) {
    plan.error = "no host name in the address";
    return plan;
  }
  if (port < 0 || port > 65535) {
    plan.error = "port out of range in the address";
    return plan;
  }

  // An international name goes to libcurl in UTF-8 (it makes the ACE form);
  // the converter is loaded only for one.
  const bool asciiHost = std::all_of(host.view().begin(), host.view().end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  plan.target = std::string(plan.secure ? "https://" : "http://") +
                (asciiHost ? host.str() : textToUtf8(host)) + ":" +
                std::to_string(port == 0 ? (plan.secure ? 443 : 80) : port) + requestTarget(urlPath(url));
  plan.headers = completeHeaders(headers, url, cookies);
  plan.agent = oneLine(userAgentFor(headers));
  plan.proxy = proxyFor(proxy, plan.secure);
  return plan;
}

}  // namespace srcpick
