// Cookies along a redirect chain: what each response sets is collected for
// the caller and carried to later requests of its host. The process-wide
// store of the transfer carries cookies between hops itself; a caller's
// cookie text is carried here. Internal to the http library (and its tests).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "http/fetch_params.h"
#include "http/internal/plan.h"
#include "text/text.h"

namespace srcpick {

// Cookie items kept as a browser's store keeps them: an item replaces the
// item of its name where it stands, a new name goes to the end.
class CookieItems {
 public:
  explicit CookieItems(std::string_view text = {}) { fold(text); }

  void fold(std::string_view text);

  // Joined by "; "; without the deleted ones ("name=deleted") when they go out.
  [[nodiscard]] std::string joined(bool dropDeleted) const;

 private:
  std::vector<Text> items_;
};

class HopCookies {
 public:
  // `params.cookies` given: the caller's cookies, carried here; `plan` the
  // request's plan (kept by reference), `first` the origin of its address.
  HopCookies(const FetchParams& params, const RequestPlan& plan, Origin first);

  // What one response set: carried to later hops of its host, and collected
  // (one response's cookies as collectCookies gives them; along a chain,
  // folded in order).
  void take(const Origin& origin, const Text& head);

  [[nodiscard]] const Text& collected() const { return collected_; }

  // The header lines for a request to `origin`. Another origin gets none of
  // the caller's Cookie or Authorization lines.
  [[nodiscard]] std::vector<std::string> lines(const Origin& origin) const;

 private:
  bool given_;
  Text caller_;
  const RequestPlan& plan_;
  Origin first_;
  int setters_ = 0;
  Text collected_;
  std::map<std::string, CookieItems> byHost_;
};

}  // namespace srcpick
