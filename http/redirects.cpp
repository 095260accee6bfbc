/*
 * Decides how a redirect chain goes on. firstHop starts it from a plan, and isRedirectStatus and
 * redirectRefusal decide whether a response is followed. nextHop carries the method, the body flag
 * and any custom method to the next address.
 */
#include "http/internal/redirects.h"

#include <utility>

#include "http/internal/request_parts.h"
#include "text/primitives.h"

namespace srcpick {

Hop firstHop(const RequestPlan& plan, std::string customMethod) {
  return Hop{plan.target, originOf(plan.target), plan.method, true, std::move(customMethod)};
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string redirectRefusal(std::string_view target, int redirects) {
  // The count is tested before the scheme, so once the limit is reached it is the reason given,
  // whatever the target.
  if (redirects == kMaxRedirects) return "more than " + std::to_string(kMaxRedirects) + " redirects";
  const Text lower = toLowerCase(target);
  if (!lower.view().starts_with("http://") && !lower.view().starts_with("https://"))
    return "a redirect to " + oneLine(target) + " (only http and https are followed)";
  return {};
}

Hop nextHop(const Hop& hop, std::string url, int status) {
  Hop next;
  next.origin = originOf(url);
  next.url = std::move(url);
  next.method = hop.method;
  next.withBody = hop.withBody;
  next.customMethod = hop.customMethod;
  // Every 303, and any status up to 302 after a POST, drops the body and turns the method into
  // GET. HEAD stays HEAD. Only a 303 also drops a custom method.
  if (status == 303 || (status <= 302 && hop.method == HttpMethod::kPost)) {
    if (hop.method != HttpMethod::kHead) next.method = HttpMethod::kGet;
    next.withBody = false;
    if (status == 303) next.customMethod.clear();
  }
  return next;
}

}  // namespace srcpick
