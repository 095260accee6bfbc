// Transfers on threads: each runs fetchPage, the one request path of the
// HTTP layer. A page's time limit and a stop end a transfer through the
// progress callback, which libcurl calls at least once a second.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "batch/transfers.h"
#include "http/url.h"

namespace srcpick {
namespace {

// Thrown from the progress callback to end a transfer; `late` tells a deadline apart from a stop.
struct Stopped {};

class ThreadTransfers final : public Transfers {
 public:
  ThreadTransfers(int jobs, Done done) : done_(std::move(done)) {
    // Each thread runs work until stop. `this` is captured, so the object must outlive the
    // threads, which the destructor's stop ensures.
    for (int i = 0; i < jobs; ++i) threads_.emplace_back([this] { work(); });
  }
  ~ThreadTransfers() override { stop(); }

  void start(std::uint64_t tag, PageRequest request) override {
    {
      std::lock_guard lock(mutex_);
      queue_.emplace_back(tag, std::move(request));
    }
    wake_.notify_one();
  }

  void stop() override {
    {
      std::lock_guard lock(mutex_);
      // A second stop, once the threads are joined, returns at once.
      if (stopping_ && threads_.empty()) return;
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void work() {
    for (;;) {
      std::pair<std::uint64_t, PageRequest> item;
      {
        std::unique_lock lock(mutex_);
        // Workers wake on a stop but leave only once the queue is empty. Requests queued before
        // the stop therefore still reach done_, each with the error "stopped" from fetch.
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        item = std::move(queue_.front());
        queue_.pop_front();
      }
      // done_ runs on this worker thread, outside the lock.
      done_(item.first, fetch(item.second));
    }
  }

  FetchedPage fetch(PageRequest& request) {
    FetchedPage page;
    if (stopped()) {
      page.error = "stopped";
      return page;
    }
    FetchParams params;
    params.method = request.method;
    // These pointers point into `request` and `page`, and both outlive the fetchPage call.
    params.postBytes = &request.body;
    params.headers = &request.headers;
    if (request.cookie) params.cookies = &*request.cookie;
    params.responseHeaders = &page.head;
    params.noRedirect = request.noRedirect;
    params.proxy = request.proxy;
    params.caFile = request.caFile;
    params.insecure = request.insecure;
    params.compressed = request.compressed;
    params.http2 = request.http2;
    params.connectTimeoutMs = request.connectTimeoutMs;
    params.error = &page.error;
    // The deadline is computed even when maxTimeMs is 0; the callback checks it only when a limit
    // is set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.maxTimeMs);
    bool late = false;
    params.progress = [&](long long, long long) {
      if (stopped()) throw Stopped{};
      if (request.maxTimeMs > 0 && std::chrono::steady_clock::now() >= deadline) {
        late = true;
        throw Stopped{};
      }
    };
    page.body = fetchPage(addressFromUtf8(request.url).view(), params);
    if (late) {
      char limit[32];
      // %g drops trailing zeros: 1500 ms gives "took longer than 1.5 s", and 30000 ms gives "30
      // s".
      std::snprintf(limit, sizeof limit, "%g", static_cast<double>(request.maxTimeMs) / 1000.0);
      page.error = std::string("the page took longer than ") + limit + " s (--max-time)";
    } else if (stopped() && !page.error.empty()) {
      page.error = "stopped";
    }
    return page;
  }

  bool stopped() {
    // stopping_ is read under the mutex because stop writes it from another thread.
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  Done done_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::uint64_t, PageRequest>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<Transfers> makeThreadTransfers(int jobs, Transfers::Done done) {
  return std::make_unique<ThreadTransfers>(jobs, std::move(done));
}

}  // namespace srcpick
