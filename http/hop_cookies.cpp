#include "http/internal/hop_cookies.h"

#include <algorithm>
#include <utility>

#include "http/cookies.h"
#include "http/internal/request_parts.h"
#include "text/primitives.h"

namespace srcpick {

void CookieItems::fold(std::string_view text) {
  for (const Text& raw : splitText(text, ";")) {
    Text item = trimValue(raw);
    if (item.empty()) continue;
    const Text name = cookieName(item);
    const auto same =
        std::find_if(items_.begin(), items_.end(), [&](const Text& old) { return cookieName(old) == name; });
    if (same == items_.end()) {
      items_.push_back(std::move(item));
    } else {
      *same = std::move(item);
    }
  }
}

std::string CookieItems::joined(bool dropDeleted) const {
  std::string out;
  for (const Text& item : items_) {
    if (dropDeleted && item.view().ends_with("=deleted")) continue;
    if (!out.empty()) out += "; ";
    out += item.view();
  }
  return out;
}

HopCookies::HopCookies(const FetchParams& params, const RequestPlan& plan, Origin first)
    : given_(params.cookies != nullptr),
      caller_(params.cookies ? *params.cookies : Text()),
      plan_(plan),
      first_(std::move(first)) {}

void HopCookies::take(const Origin& origin, const Text& head) {
  const Text set = collectCookies(head);
  if (set.empty()) return;
  if (++setters_ == 1) {
    collected_ = set;
  } else {
    CookieItems all(collected_);
    all.fold(set);
    collected_ = Text(all.joined(false));
  }
  if (given_) byHost_[origin.host].fold(set);
}

std::vector<std::string> HopCookies::lines(const Origin& origin) const {
  std::vector<std::string> out = plan_.headers.wireLines;
  const bool same = origin == first_;
  if (!same) {
    std::erase_if(out, [](const std::string& line) {
      const Text name = toLowerCase(std::string_view(line).substr(0, line.find_first_of(":;")));
      return name == "cookie" || name == "authorization";
    });
  }
  const auto set = byHost_.find(origin.host);
  if (!given_ || set == byHost_.end()) return out;
  CookieItems cookies(same ? caller_.view() : std::string_view());
  cookies.fold(set->second.joined(false));
  if (same && plan_.headers.cookieLine >= 0) out.erase(out.begin() + plan_.headers.cookieLine);
  if (const std::string line = cookies.joined(true); !line.empty())
    out.insert(out.end() - 1, "Cookie: " + oneLine(line));
  return out;
}

}  // namespace srcpick
