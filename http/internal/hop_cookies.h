// Cookies along a redirect chain: what each response sets is collected for
// the caller and carried to later requests of its host. The process-wide
// store of the transfer carries cookies between hops itself; a caller's
// cookie text is carried here. Internal to the http library (and its tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/fetch_params.h"
#include "http/internal/plan.h"
#include "text/text.h"

namespace srcpick {

// How many cookies a redirect chain carries on, as browsers bound their
// stores: at most `perHost` for one host and `total` in all (the oldest, by
// when its name was first set, go first); an item longer than `itemBytes` is
// not carried at all. Collecting for the caller knows no such limit.
struct CookieLimits {
  std::size_t perHost = 180;
  std::size_t total = 3000;
  std::size_t itemBytes = 4096;
};

// Cookie items kept as a browser's store keeps them: an item replaces the
// item of its name where it stands, a new name goes to the end. Linear in the
// items folded in: names are looked up in a hash map.
class CookieItems {
 public:
  explicit CookieItems(std::string_view text = {}) { fold(text); }

  // Items longer than `maxItemBytes` are skipped. A new name's age is read
  // from `clock` (which then counts on) when given, so that the items of
  // several lists can be ordered by age; else from this list's own count.
  void fold(std::string_view text, std::size_t maxItemBytes = std::string_view::npos,
            std::uint64_t* clock = nullptr);

  // Joined by "; "; without the deleted ones ("name=deleted") when they go out.
  [[nodiscard]] std::string joined(bool dropDeleted) const;

  [[nodiscard]] std::size_t size() const { return items_.size(); }
  [[nodiscard]] bool empty() const { return items_.empty(); }
  // The age of the first (oldest) item; only when not empty.
  [[nodiscard]] std::uint64_t oldestAge() const { return items_.front().age; }
  // Drops the first (oldest) item; only when not empty.
  void dropOldest();

 private:
  struct Item {
    Text text;
    std::uint64_t age = 0;
  };
  std::deque<Item> items_;
  std::uint64_t dropped_ = 0;  // items dropped from the front so far
  std::uint64_t added_ = 0;    // names ever added
  // Name -> its item's place, counted from the first item ever added.
  std::unordered_map<std::string, std::uint64_t> byName_;
};

class HopCookies {
 public:
  // `params.cookies` given: the caller's cookies, carried here; `plan` the
  // request's plan (kept by reference), `first` the origin of its address.
  HopCookies(const FetchParams& params, const RequestPlan& plan, Origin first, CookieLimits limits = {});

  // What one response set: carried to later hops of its host (within the
  // limits), and collected (one response's cookies as collectCookies gives
  // them; along a chain, folded in order, every one of them).
  void take(const Origin& origin, const Text& head);

  [[nodiscard]] Text collected() const;

  // The header lines for a request to `origin`. Another origin gets none of
  // the caller's Cookie or Authorization lines; `callerForHop`, when given,
  // stands for the caller's cookies on this hop whatever its origin.
  [[nodiscard]] std::vector<std::string> lines(const Origin& origin,
                                               const std::string* callerForHop = nullptr) const;

 private:
  void keepWithinLimits(CookieItems& changed);

  bool given_;
  Text caller_;
  const RequestPlan& plan_;
  Origin first_;
  CookieLimits limits_;
  std::uint64_t clock_ = 0;
  int setters_ = 0;
  Text firstSet_;  // the first response's cookies, as collectCookies gave them
  CookieItems collected_;
  std::map<std::string, CookieItems> byHost_;
};

}  // namespace srcpick
