// The worker side of a batch run: pages on their way (Pending), decoding and
// matching them on a pool of threads (Workers), and what the threads hand back
// to the run loop (Inbox). Only the loop's thread reads the input and writes
// the output; the workers touch nothing but the page they were given.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "batch/page_record.h"
#include "batch/record.h"
#include "batch/transfers.h"

namespace srcpick::batch_detail {

using Clock = std::chrono::steady_clock;

// A line on its way: what the record starts with, and what its page needs.
struct Pending {
  std::int64_t seq = 0;
  BatchRecord record;
  PageMarkers markers;
  std::string host;
  Clock::time_point started;
  FetchedPage page;
  // The request again for a retry, the attempt under way and the next wait
  // without Retry-After.
  PageRequest request;
  int attempt = 1;
  double backoff = 1;
};

// Decoding and matching on as many threads as there are cores.
class Workers {
 public:
  using Done = std::function<void(std::unique_ptr<Pending>)>;
  Workers(int threads, const BatchOptions& options, Done done) : options_(options), done_(std::move(done)) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void add(std::unique_ptr<Pending> pending) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(pending));
    }
    wake_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::unique_ptr<Pending> p;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        p = std::move(queue_.front());
        queue_.pop_front();
      }
      readPage(p->page, p->markers, options_, p->record);
      p->page = FetchedPage{};  // the body goes now: only the record waits
      p->record.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - p->started).count();
      done_(std::move(p));
    }
  }

  const BatchOptions& options_;
  Done done_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<Pending>> queue_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// What the threads hand back to the loop.
class Inbox {
 public:
  // A transfer to `host` ended (its body went to the workers).
  void released(std::string host) {
    {
      std::lock_guard lock(mutex_);
      released_.push_back(std::move(host));
    }
    wake_.notify_one();
  }
  void finished(std::unique_ptr<Pending> p) {
    {
      std::lock_guard lock(mutex_);
      finished_.push_back(std::move(p));
    }
    wake_.notify_one();
  }
  // Waits until something came or `until`, then takes all of it.
  void take(Clock::time_point until, std::vector<std::string>& released,
            std::vector<std::unique_ptr<Pending>>& finished) {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, until, [this] { return !released_.empty() || !finished_.empty(); });
    released.swap(released_);
    finished.swap(finished_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> released_;
  std::vector<std::unique_ptr<Pending>> finished_;
};

}  // namespace srcpick::batch_detail
