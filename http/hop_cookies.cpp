/*
 * Decides the cookie lines each hop of a redirect chain sends and gathers the cookies the hops
 * set. HopCookies::take reads each response head: its Set-Cookie items join the collected list
 * and, when the caller gave cookies, a jar for that host, capped by item size, per-host count and
 * total count with the oldest item dropped first. lines then builds a hop's header lines from the
 * plan's, removing Cookie and Authorization on a hop to another origin and adding one Cookie line
 * made from the caller's text and that host's jar.
 */
#include "http/internal/hop_cookies.h"

#include <utility>

#include "http/cookies.h"
#include "http/internal/request_parts.h"
#include "text/primitives.h"

namespace srcpick {

// byName_ holds an absolute index, dropped_ plus position, so it stays right after dropOldest pops
// the front: with one item dropped, stored index 2 is position 1. A repeated name replaces the
// text in place, keeping its position and age.
void CookieItems::fold(std::string_view text, std::size_t maxItemBytes, std::uint64_t* clock) {
  for (const Text& raw : splitText(text, ";")) {
    Text item = trimValue(raw);
    if (item.empty() || item.size() > maxItemBytes) continue;
    const auto [at, added] = byName_.try_emplace(cookieName(item).release(), dropped_ + items_.size());
    if (added) {
      items_.push_back({std::move(item), clock ? (*clock)++ : added_});
      ++added_;
    } else {
      items_[static_cast<std::size_t>(at->second - dropped_)].text = std::move(item);
    }
  }
}

// With dropDeleted, items whose text ends in "=deleted" are left out of the joined line.
std::string CookieItems::joined(bool dropDeleted) const {
  std::string out;
  for (const Item& item : items_) {
    if (dropDeleted && item.text.view().ends_with("=deleted")) continue;
    if (!out.empty()) out += "; ";
    out += item.text.view();
  }
  return out;
}

// Needs at least one item; the name leaves the map together with the item.
void CookieItems::dropOldest() {
  byName_.erase(cookieName(items_.front().text).release());
  items_.pop_front();
  ++dropped_;
}

// given_ records whether a cookies pointer was passed at all, so an empty given text still turns
// the per-host jars on.
HopCookies::HopCookies(const FetchParams& params, const RequestPlan& plan, Origin first, CookieLimits limits)
    : given_(params.cookies != nullptr),
      caller_(params.cookies ? *params.cookies : Text()),
      plan_(plan),
      first_(std::move(first)),
      limits_(limits) {}

// The first setter's text is kept as it came, so a chain with only one setter hands it back
// unchanged.
void HopCookies::take(const Origin& origin, const Text& head) {
  const Text set = collectCookies(head);
  if (set.empty()) return;
  if (++setters_ == 1) firstSet_ = set;
  collected_.fold(set);
  if (!given_) return;
  CookieItems& jar = byHost_[origin.host];
  jar.fold(set, limits_.itemBytes, &clock_);
  keepWithinLimits(jar);
}

// Ages come from the shared clock_, so comparing oldestAge across hosts finds the oldest item of
// the whole chain; the per-host cap is applied first, then the total.
void HopCookies::keepWithinLimits(CookieItems& changed) {
  while (changed.size() > limits_.perHost) changed.dropOldest();
  std::size_t total = 0;
  for (const auto& [host, items] : byHost_) total += items.size();
  // A chain has at most a few hosts: looking at each for the oldest item of
  // all is cheap.
  for (; total > limits_.total; --total) {
    CookieItems* oldest = nullptr;
    for (auto& [host, items] : byHost_) {
      if (!items.empty() && (!oldest || items.oldestAge() < oldest->oldestAge())) oldest = &items;
    }
    oldest->dropOldest();
  }
}

// With two or more setters the folded list is returned, where a later value of a name wins.
Text HopCookies::collected() const { return setters_ <= 1 ? firstSet_ : Text(collected_.joined(false)); }

// callerForHop replaces the caller's text for this hop; without it, only the first origin gets the
// caller's cookies. The jar is folded after them, so a value the chain set wins by name.
std::vector<std::string> HopCookies::lines(const Origin& origin, const std::string* callerForHop) const {
  std::vector<std::string> out = plan_.headers.wireLines;
  const bool same = origin == first_;
  if (!same) {
    std::erase_if(out, [](const std::string& line) {
      const Text name = toLowerCase(std::string_view(line).substr(0, line.find_first_of(":;")));
      return name == "cookie" || name == "authorization";
    });
  }
  const auto set = byHost_.find(origin.host);
  const bool carried = given_ && set != byHost_.end();
  if (!carried && !callerForHop) return out;
  CookieItems cookies(callerForHop ? std::string_view(*callerForHop)
                      : same       ? caller_.view()
                                   : std::string_view());
  if (carried) cookies.fold(set->second.joined(false));
  // On the first origin the plan's own Cookie line is removed because the cookies are rebuilt
  // below; cookieLine indexes the unfiltered lines, which is why it is used only there.
  if (same && plan_.headers.cookieLine >= 0) out.erase(out.begin() + plan_.headers.cookieLine);
  // Nothing is added when every item was dropped; the line goes before the block's last line.
  if (const std::string line = cookies.joined(true); !line.empty())
    out.insert(out.end() - 1, "Cookie: " + oneLine(line));
  return out;
}

}  // namespace srcpick
