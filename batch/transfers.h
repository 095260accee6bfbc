// The transfers of a batch behind one small interface: pages are started
// with a tag and come back, in any order, with that tag. The run loop never
// waits on one page.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "batch/page_record.h"
#include "http/fetch.h"
#include "text/text.h"

namespace srcpick {

// One request, as fetch makes it.
struct PageRequest {
  std::string url;  // UTF-8 as typed
  Bytes body;
  Text headers;  // the header block, as fetchPage takes it
  std::optional<Text> cookie;
  // Method, proxy, TLS, redirects, compression, HTTP version and connect
  // time-out; its pointers and maxTimeMs are not read.
  FetchParams settings;
  long maxTimeMs = 0;  // 0: no limit; a deadline over every hop
};

class Transfers {
 public:
  // Called once per started page, from a thread of the transfers.
  using Done = std::function<void(std::uint64_t tag, FetchedPage page)>;
  virtual ~Transfers() = default;
  virtual void start(std::uint64_t tag, PageRequest request) = 0;
  // start, once `delay` has passed (a retry after its wait): the delay
  // holds no thread and no transfer.
  virtual void startAfter(std::uint64_t tag, PageRequest request, std::chrono::milliseconds delay) = 0;
  // Ends every transfer soon (their pages come back with an error) and
  // waits until the transfers' threads are done.
  virtual void stop() = 0;
};

// Every transfer on one libcurl multi handle driven by one thread: kept-alive
// connections reused between pages, DNS answers and TLS sessions shared.
// How many run at once is the caller's to bound. Each page starts with the
// request's cookies (or none) and keeps those its own redirect chain sets.
[[nodiscard]] std::unique_ptr<Transfers> makeMultiTransfers(Transfers::Done done);

}  // namespace srcpick
