// What one request will send, worked out before any handle exists: the
// address libcurl is given, the header block, the agent and the proxy.
// Internal to the http library (and its tests).
#pragma once

#include <string>
#include <string_view>

#include "http/fetch.h"
#include "http/internal/request_parts.h"

namespace srcpick {

struct RequestPlan {
  // Not empty: no request can be made, and why (nothing else is filled).
  std::string error;
  HttpMethod method = HttpMethod::kGet;
  bool secure = false;
  // "http://host:port/path?query", as CURLOPT_URL takes it.
  std::string target;
  HeaderBlock headers;
  // The agent, fit for the wire.
  std::string agent;
  // The proxy as libcurl takes it; "" for a direct connection.
  std::string proxy;
};

// The plan for fetchPage(url) with these parameters: a method outside the
// three is GET; the scheme, host and port come from urlHost/urlPort/urlPath;
// `headers` is completed as completeHeaders does with `cookies`.
//   planRequest("a.host.tld/x", HttpMethod::kGet, "", "", "").target
//     == "http://a.host.tld:80/x"
[[nodiscard]] RequestPlan planRequest(std::string_view url, HttpMethod method, std::string_view headers,
                                      std::string_view cookies, std::string_view proxy);

}  // namespace srcpick
