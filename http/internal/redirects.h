// Following redirects as browsers do: which answers redirect, where the next
// request goes and with which method and body, and which targets are refused.
// Internal to the http library (and its tests).
#pragma once

#include <string>
#include <string_view>

#include "http/fetch_params.h"
#include "http/internal/plan.h"

namespace srcpick {

inline constexpr int kMaxRedirects = 10;

// One request of a redirect chain: where it goes, with which method and body.
struct Hop {
  std::string url;
  Origin origin;
  HttpMethod method = HttpMethod::kGet;
  bool withBody = true;
  std::string customMethod;  // "" : `method`
};

// The first request of the chain a plan makes (FetchParams::customMethod).
[[nodiscard]] Hop firstHop(const RequestPlan& plan, std::string customMethod);

// 301, 302, 303, 307 and 308 send the next request elsewhere.
[[nodiscard]] bool isRedirectStatus(int status);

// Why the redirect to `target` after `redirects` followed ones is not
// followed; "" when it is. Only http and https go on, and at most
// kMaxRedirects in a row.
//   redirectRefusal("ftp://h/", 0) == "a redirect to ftp://h/ (only http and https are followed)"
[[nodiscard]] std::string redirectRefusal(std::string_view target, int redirects);

// The hop after `hop`, as browsers make it: 303 turns all but HEAD into GET,
// 301 and 302 turn POST into GET; those drop the body, 307 and 308 keep it.
[[nodiscard]] Hop nextHop(const Hop& hop, std::string url, int status);

}  // namespace srcpick
