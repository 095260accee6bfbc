// Transfers on one libcurl multi handle, driven by one thread: every page is
// a PageTransfer (the HTTP layer's one builder of easy handles, so headers,
// cookies, proxies and redirects are those of fetch), its hops added to the
// multi as they come. Connections are kept alive and reused between pages,
// and a share handle keeps DNS answers, connections and TLS sessions for all
// of them. The page's time limit is a deadline over all its hops.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch/transfers.h"
#include "http/transfer.h"
#include "http/url.h"

namespace srcpick {
namespace {

using Clock = std::chrono::steady_clock;

// One page on its way, with the variables its PageTransfer writes.
struct Flight {
  std::uint64_t tag = 0;
  PageRequest request;
  Text cookies;
  Text head;
  std::string error;
  Clock::time_point deadline = Clock::time_point::max();
  std::unique_ptr<PageTransfer> transfer;
};

class MultiTransfers final : public Transfers {
 public:
  explicit MultiTransfers(Done done) : done_(std::move(done)) {
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    if (share_) {
      // One thread uses it: no locks needed.
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    thread_ = std::thread([this] { loop(); });
  }
  ~MultiTransfers() override {
    stop();
    if (multi_) curl_multi_cleanup(multi_);
    if (share_) curl_share_cleanup(share_);
  }
  MultiTransfers(const MultiTransfers&) = delete;
  MultiTransfers& operator=(const MultiTransfers&) = delete;

  void start(std::uint64_t tag, PageRequest request) override {
    {
      std::lock_guard lock(mutex_);
      incoming_.emplace_back(tag, std::move(request));
    }
    if (multi_) curl_multi_wakeup(multi_);
  }

  void startAfter(std::uint64_t tag, PageRequest request, std::chrono::milliseconds delay) override {
    {
      std::lock_guard lock(mutex_);
      later_.emplace(Clock::now() + delay, std::make_pair(tag, std::move(request)));
    }
    if (multi_) curl_multi_wakeup(multi_);
  }

  void stop() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    if (multi_) curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void loop() {
    std::unordered_map<CURL*, std::unique_ptr<Flight>> flying;
    std::deque<std::pair<std::uint64_t, PageRequest>> arrived;
    for (;;) {
      bool stopping;
      std::chrono::milliseconds wait(1000);
      {
        std::lock_guard lock(mutex_);
        stopping = stopping_;
        arrived.swap(incoming_);
        // Retries whose wait is over join the new pages; those still
        // waiting are ended with the rest when stopping.
        const Clock::time_point now = Clock::now();
        while (!later_.empty() && (stopping || later_.begin()->first <= now)) {
          arrived.push_back(std::move(later_.begin()->second));
          later_.erase(later_.begin());
        }
        if (!later_.empty())
          wait = std::chrono::duration_cast<std::chrono::milliseconds>(later_.begin()->first - now);
      }
      if (stopping) {
        for (auto& [easy, f] : flying) {
          curl_multi_remove_handle(multi_, easy);
          f->error = "stopped";
          land(*f, false);
        }
        for (auto& [tag, request] : arrived) {
          FetchedPage page;
          page.error = "stopped";
          done_(tag, std::move(page));
        }
        return;
      }
      for (auto& [tag, request] : arrived) launch(tag, std::move(request), flying);
      arrived.clear();

      int running = 0;
      if (multi_) curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = multi_ ? curl_multi_info_read(multi_, &left) : nullptr) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* const easy = msg->easy_handle;
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi_, easy);
        const auto it = flying.find(easy);
        if (it == flying.end()) continue;
        std::unique_ptr<Flight> f = std::move(it->second);
        flying.erase(it);
        f->transfer->hopDone(code);
        if (f->transfer->ready() && addHop(*f)) {
          flying.emplace(easy, std::move(f));
        } else {
          land(*f, code == CURLE_OPERATION_TIMEDOUT);
        }
      }
      const int timeout = static_cast<int>(std::clamp<std::int64_t>(wait.count() + 1, 1, 1000));
      if (multi_) curl_multi_poll(multi_, nullptr, 0, timeout, nullptr);
    }
  }

  void launch(std::uint64_t tag, PageRequest request,
              std::unordered_map<CURL*, std::unique_ptr<Flight>>& flying) {
    auto f = std::make_unique<Flight>();
    f->tag = tag;
    f->request = std::move(request);
    // Each page starts with the command line's cookies (or none) and keeps
    // what its own redirect chain sets: pages do not leak into each other.
    f->cookies = f->request.cookie.value_or(Text());
    if (f->request.maxTimeMs > 0)
      f->deadline = Clock::now() + std::chrono::milliseconds(f->request.maxTimeMs);
    FetchParams params = f->request.settings;
    params.maxTimeMs = 0;  // the deadline above, over every hop
    params.postBytes = &f->request.body;
    params.headers = &f->request.headers;
    params.cookies = &f->cookies;
    params.responseHeaders = &f->head;
    params.error = &f->error;
    f->transfer = std::make_unique<PageTransfer>(addressFromUtf8(f->request.url).view(), params);
    if (!multi_ || !f->transfer->ready()) {
      land(*f, false);
      return;
    }
    CURL* const easy = f->transfer->handle();
    if (share_) curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    if (!addHop(*f)) {
      land(*f, false);
      return;
    }
    flying.emplace(easy, std::move(f));
  }

  // Adds the transfer's next hop with what is left of the page's time.
  bool addHop(Flight& f) {
    CURL* const easy = f.transfer->handle();
    if (f.deadline != Clock::time_point::max()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(f.deadline - Clock::now()).count();
      if (left <= 0) return false;
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }
    return curl_multi_add_handle(multi_, easy) == CURLM_OK;
  }

  // The page is done: its variables written, handed back.
  void land(Flight& f, bool timedOut) {
    FetchedPage page;
    if (f.transfer && f.transfer->ready()) f.transfer->hopDone(CURLE_OPERATION_TIMEDOUT);
    page.body = f.transfer ? f.transfer->finish() : Bytes();
    char* effective = nullptr;
    if (f.transfer && f.transfer->handle() &&
        curl_easy_getinfo(f.transfer->handle(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective && *effective) {
      page.finalUrl = std::string(effective);
    }
    page.head = std::move(f.head);
    page.error = std::move(f.error);
    const bool late =
        f.deadline != Clock::time_point::max() && Clock::now() + std::chrono::milliseconds(50) >= f.deadline;
    if (late && (timedOut || !page.error.empty())) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", static_cast<double>(f.request.maxTimeMs) / 1000.0);
      page.error = std::string("the page took longer than ") + limit + " s (--max-time)";
    }
    done_(f.tag, std::move(page));
  }

  Done done_;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  std::mutex mutex_;
  std::deque<std::pair<std::uint64_t, PageRequest>> incoming_;
  std::multimap<Clock::time_point, std::pair<std::uint64_t, PageRequest>> later_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Transfers> makeMultiTransfers(Transfers::Done done) {
  return std::make_unique<MultiTransfers>(std::move(done));
}

}  // namespace srcpick
