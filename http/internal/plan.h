// What one request will send, worked out before any handle exists: the
// address libcurl is given, the header block, the agent and the proxy.
// Internal to the http library (and its tests).
#pragma once

#include <string>
#include <string_view>

#include "http/fetch_params.h"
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
  // The proxy for each scheme (a redirect may change the scheme).
  ProxyChoice proxies;
  // User information of the address, percent-decoded: sent only as Basic
  // authorization, and only to the address's own scheme, host and port.
  bool hasCredentials = false;
  std::string user, password;
};

// Scheme, host (lower-case) and port of an absolute "http(s)://" address:
// where credentials and cookies may go.
struct Origin {
  bool secure = false;
  std::string host;
  int port = 0;
  bool operator==(const Origin&) const = default;
};
[[nodiscard]] Origin originOf(std::string_view url);

// The plan for fetchPage(url) with these parameters: a method outside the
// three is GET; the scheme, host and port come from urlHost/urlPort/urlPath;
// `headers` is completed as completeHeaders does with the address's Referer
// (refererFor) and `cookies`. Fails on a host no connection can be made to,
// a port that is not 0..65535 in digits, and a proxy text parseProxies does
// not understand.
//   planRequest("a.host.tld/x", HttpMethod::kGet, "", "", "").target
//     == "http://a.host.tld:80/x"
[[nodiscard]] RequestPlan planRequest(std::string_view url, HttpMethod method, std::string_view headers,
                                      std::string_view cookies, std::string_view proxy);

}  // namespace srcpick
