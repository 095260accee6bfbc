// The run loop of a batch: reads lines as room allows, starts their
// transfers within the per-host and rate limits, hands finished bodies to a
// pool of workers for decoding and matching, and writes the records in
// input order. Only this thread touches the input, the order and the output.
#include "batch/batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch/input.h"
#include "batch/journal.h"
#include "batch/page_record.h"
#include "batch/record.h"
#include "batch/shard.h"
#include "batch/transfers.h"
#include "batch/workers.h"
#include "http/url.h"
#include "text/codepage.h"
#include "text/controls.h"

namespace srcpick {
namespace {

using Clock = std::chrono::steady_clock;

// finish tests its cases in a fixed order, so a run with both failed and no-match pages exits 3,
// not 1.
constexpr int kExitSuccess = 0, kExitNoMatch = 1, kExitUsage = 2, kExitRequest = 3, kExitStopped = 4;
// Reports a broken pipe the way a shell reports a process killed by SIGPIPE, for example 141 where
// SIGPIPE is 13.
constexpr int kExitPipe = 128 + SIGPIPE;

// Set by the handler and polled by loop, startWaiting and retried. The transfers' thread reads it
// too, so it is only ever set and read, never cleared mid-run.
volatile std::sig_atomic_t gSignal = 0;
extern "C" void onStopSignal(int signal) { gSignal = signal; }

// SIGINT and SIGTERM end the run in order; SIGPIPE is an EPIPE on write.
class SignalScope {
 public:
  SignalScope() {
    gSignal = 0;
    struct sigaction stop {};
    stop.sa_handler = &onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, &oldInt_);
    sigaction(SIGTERM, &stop, &oldTerm_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of killing the
    // process. Output keeps that error and finish maps it to kExitPipe.
    sigaction(SIGPIPE, &ignore, &oldPipe_);
  }
  // Restores the earlier handlers. In go the scope lasts from the header write to the end of
  // finish.
  ~SignalScope() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
  }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  struct sigaction oldInt_ {
  }, oldTerm_{}, oldPipe_{};
};

// Control characters in the message are escaped. A failed or short write is ignored, since there
// is nowhere left to report it.
void say(int fd, std::string_view message) {
  std::string line = "srcpick-cli: ";
  line += escapeControls(message);  // as every message of srcpick-cli
  line += '\n';
  static_cast<void>(::write(fd, line.data(), line.size()));
}

// Output written in blocks; the first failed write is kept.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  void write(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= 64 * 1024) flush();
  }
  // Loops over short writes and retries EINTR, so 100 KB written as 64 KB then 36 KB leaves
  // nothing behind. A zero-byte write counts as EIO. Once error_ is set, the buffer is dropped on
  // every flush and nothing more is written.
  bool flush() {
    std::string_view rest = buffer_;
    while (!error_ && !rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    buffer_.clear();
    return error_ == 0;
  }
  [[nodiscard]] int error() const { return error_; }

 private:
  int fd_;
  std::string buffer_;
  int error_ = 0;
};

using batch_detail::Inbox;
using batch_detail::Pending;
using batch_detail::Workers;

// Lines of a file, counted ahead for the progress line; 0 for a pipe.
std::int64_t countLines(const std::optional<std::string>& input) {
  // A named file is opened a second time just for counting, so counting never consumes the input
  // that the run reads.
  if (!input || *input == "-") return 0;
  const int fd = ::open(input->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::int64_t lines = 0;
  char block[64 * 1024];
  ssize_t n;
  // Starts as '\n', so an empty file counts 0. "a\nb" counts 1 line feed plus 1 for the
  // unterminated last line, giving 2.
  char last = '\n';
  while ((n = ::read(fd, block, sizeof block)) > 0) {
    lines += std::count(block, block + n, '\n');
    last = block[n - 1];
  }
  ::close(fd);
  return lines + (last != '\n' ? 1 : 0);
}

class Run {
 public:
  Run(const BatchOptions& options, const BatchStreams& streams)
      : options_(options), streams_(streams), out_(streams.out), rng_(std::random_device{}()) {}

  int go() {
    int inFd = streams_.in;
    if (options_.input && *options_.input != "-") {
      inFd = ::open(options_.input->c_str(), O_RDONLY | O_CLOEXEC);
      if (inFd < 0) {
        say(streams_.err, "cannot read '" + *options_.input + "': " + std::strerror(errno));
        return kExitUsage;
      }
      ownedIn_ = inFd;
    }
    if (!options_.journal.empty()) {
      if (const std::string why = journal_.open(options_.journal, options_.resume); !why.empty()) {
        say(streams_.err, why);
        return kExitUsage;
      }
    }
    // Only a named file gets a total; for a pipe the progress line shows the count alone.
    showProgress_ = options_.progress || streams_.errIsTerminal;
    if (showProgress_) total_ = countLines(options_.input);
    // Records (a few hundred bytes each) may wait behind one slow page; this
    // many let the other transfers go on meanwhile, in bounded memory.
    window_ = std::max<std::int64_t>(4096, std::int64_t{options_.jobs} * 64);
    // Converted once with utf8ToGbk and reused for every line that has no markers of its own.
    defaultMarkers_ = PageMarkers{utf8ToGbk(options_.before), utf8ToGbk(options_.after)};

    const SignalScope signals;
    out_.write(recordHeader(options_.format, options_.all));
    LineReader reader(inFd);
    {
      // hardware_concurrency may report 0, so there is always at least one worker.
      const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
      Workers workers(cores, options_, [this](std::unique_ptr<Pending> p) { inbox_.finished(std::move(p)); });
      workers_ = &workers;
      // The callback runs on the transfers' thread, so flying_ is read under flyingMutex_. start
      // inserts the tag before the transfer begins, so the find always succeeds.
      transfers_ = makeMultiTransfers([this](std::uint64_t tag, FetchedPage page) {
        std::unique_ptr<Pending> p;
        {
          std::lock_guard lock(flyingMutex_);
          auto it = flying_.find(tag);
          if (retried(it->second, page)) return;
          p = std::move(it->second);
          flying_.erase(it);
        }
        p->page = std::move(page);
        // The request is no longer needed once the page is in, so it is replaced by an empty one.
        p->request = PageRequest();
        // The body goes straight to the workers; the loop only learns that
        // the host has room again.
        inbox_.released(p->host);
        workers_->add(std::move(p));
      });
      loop(reader);
      // The transfers are stopped and destroyed inside the block, while `workers` still exists,
      // because their callback calls workers_->add.
      transfers_->stop();
      transfers_.reset();
    }
    if (ownedIn_ >= 0) ::close(ownedIn_);
    // A log (not a terminal) ends with the final count.
    if (!streams_.errIsTerminal) drawProgress(true);
    clearProgress();
    return finish(reader);
  }

 private:
  // Each pass stops on a signal or a broken output, starts lines that now have room, reads more,
  // then waits in the inbox for released hosts and finished pages. The wait ends after at most 100
  // ms, or at the next start the rate allows.
  void loop(LineReader& reader) {
    std::vector<std::string> released;
    std::vector<std::unique_ptr<Pending>> finished;
    for (;;) {
      if (gSignal) return;
      if (outputBroken()) return;
      startWaiting();
      readLines(reader);
      // nextOut_ == nextSeq_ means every numbered record has been written, so no transfer or
      // worker still holds a page.
      if (inputDone_ && waiting_.empty() && nextOut_ == nextSeq_) return;
      Clock::time_point until = Clock::now() + std::chrono::milliseconds(100);
      if (!waiting_.empty() && options_.rate > 0) until = std::min(until, nextStart_);
      released.clear();
      finished.clear();
      inbox_.take(until, released, finished);
      for (const std::string& host : released) {
        // Hosts at zero are erased, so perHost_ holds only hosts with transfers in flight.
        if (--perHost_[host] == 0) perHost_.erase(host);
        --active_;
      }
      for (auto& p : finished) complete(std::move(p));
      if (!out_.flush()) return;
      drawProgress(false);
    }
  }

  bool outputBroken() const { return out_.error() != 0 || journal_.error() != 0; }

  // Reads lines while the window has room and there is no line waiting
  // for its host already (a line read now would only wait too).
  void readLines(LineReader& reader) {
    std::string text;
    // The window bounds the records numbered but not yet written: with 100 jobs it is max(4096,
    // 6400) = 6400. The waiting cap stops lines from piling up behind full hosts.
    while (!inputDone_ && nextSeq_ - nextOut_ < window_ && active_ < options_.jobs &&
           waiting_.size() < static_cast<std::size_t>(options_.jobs)) {
      if (!reader.next(text)) {
        inputDone_ = true;
        if (reader.error()) {
          say(streams_.err, std::string("cannot read the input: ") + std::strerror(reader.error()));
          inputFailed_ = true;
        }
        return;
      }
      const std::int64_t index = reader.number();
      InputLine line = readInputLine(text);
      // Skipped, out-of-shard and already journalled lines take no sequence number, so the order
      // of the output has no gaps.
      if (line.skip) continue;
      if (!inShard(index, line.url, options_.shardIndex, options_.shardCount, options_.shardByHost)) continue;
      if (journal_.done(index)) continue;
      auto p = std::make_unique<Pending>();
      p->seq = nextSeq_++;
      p->record.index = index;
      p->record.url = line.url;
      p->started = Clock::now();
      // A line that is already in error becomes a record at once, with no transfer, and still
      // keeps its place in input order.
      if (!line.error.empty()) {
        p->record.error = line.error;
        complete(std::move(p));
        continue;
      }
      p->markers = PageMarkers{line.before ? utf8ToGbk(*line.before) : defaultMarkers_.before,
                               line.after ? utf8ToGbk(*line.after) : defaultMarkers_.after};
      if (p->markers.before.empty() || p->markers.after.empty()) {
        p->record.error = "no text before or after the value";
        complete(std::move(p));
        continue;
      }
      std::string scratch;
      // The host is copied into a string, because `scratch` ends with this pass.
      p->host = std::string(shardHost(line.url, scratch));
      waiting_.push_back(Waiting{std::move(p), std::move(line)});
      // Starting at once keeps active_ current for the read condition above.
      startWaiting();
    }
  }

  // Starts the waiting lines whose host has room, in input order, as the
  // rate allows.
  void startWaiting() {
    // A line whose host is full is passed over, so later lines for other hosts may start. Among
    // the lines that do start, input order is kept.
    for (auto it = waiting_.begin(); it != waiting_.end() && active_ < options_.jobs;) {
      if (gSignal) return;
      int& onHost = perHost_[it->pending->host];
      if (onHost >= options_.perHost) {
        ++it;
        continue;
      }
      if (options_.rate > 0) {
        const Clock::time_point now = Clock::now();
        // The rate limits the whole run, not one host, so the pass ends here rather than trying
        // later lines.
        if (now < nextStart_) return;
        // A little jitter, so that many processes do not fall into step.
        std::uniform_real_distribution<double> jitter(0.9, 1.1);
        // For example a rate of 4 gives a gap of 0.25 s × [0.9, 1.1], so between 0.225 and 0.275
        // s.
        const auto gap = std::chrono::duration<double>(jitter(rng_) / options_.rate);
        // Counting from now when the run has been idle keeps idle time from saving up a burst of
        // starts.
        nextStart_ = std::max(nextStart_, now) + std::chrono::duration_cast<Clock::duration>(gap);
      }
      ++onHost;
      ++active_;
      start(std::move(it->pending), it->line);
      it = waiting_.erase(it);
    }
  }

  void start(std::unique_ptr<Pending> p, const InputLine& line) {
    const RequestOptions& r = options_.request;
    PageRequest& request = p->request;
    request.url = line.url;
    // A line's own body and header lines stand for -d's and -H's.
    const std::optional<std::string>& body = line.data ? line.data : options_.body;
    if (body) request.body = Bytes(*body);
    applyRequestOptions(r, body ? std::optional<std::size_t>(body->size()) : std::nullopt, request.settings);
    request.headers = Text(requestHeaders(r, line.headers ? *line.headers : r.headers));
    if (options_.cookieText) {
      request.cookie = Text(*options_.cookieText);
    } else if (!options_.cookieFile.empty()) {
      request.cookie = Text(cookieTextForAddress(options_.cookieFile, addressFromUtf8(line.url).view(),
                                                 static_cast<std::int64_t>(std::time(nullptr))));
      // and those of every redirect hop, as its address matches them
      request.settings.hopCookies = [this](std::string_view hop) {
        return cookieTextForAddress(options_.cookieFile, hop, static_cast<std::int64_t>(std::time(nullptr)));
      };
    }
    // Per page, 120 s unless the options say otherwise (0: no limit).
    const double maxTime = r.maxTime.value_or(120);
    // Capped at 1e6 s before the conversion, so 2.5 s becomes 2500 ms. Zero or less means no
    // limit.
    request.maxTimeMs = maxTime > 0 ? static_cast<long>(std::min(maxTime, 1e6) * 1000) : 0;
    p->started = Clock::now();
    const std::uint64_t tag = static_cast<std::uint64_t>(p->seq);
    // Copied while p is still ours. Once p is in flying_, the transfers' thread may take it, and
    // the Pending keeps its own request for retries.
    PageRequest first = request;
    {
      std::lock_guard lock(flyingMutex_);
      flying_.emplace(tag, std::move(p));
    }
    transfers_->start(tag, std::move(first));
  }

  // Under --retry, a page whose attempt ended as curl retries it goes back
  // to the transfers after its wait, its host's place kept; true when so.
  // Runs on the transfers' thread, under flyingMutex_.
  bool retried(std::unique_ptr<Pending>& p, const FetchedPage& page) {
    const RequestOptions& r = options_.request;
    // A page stopped by the transfers, or one that has used up its tries, is not retried.
    if (gSignal || p->attempt > r.retry || page.error == "stopped") return false;
    const std::optional<double> wait =
        retryAfter(page.error, page.head.view(), p->backoff, static_cast<std::int64_t>(std::time(nullptr)));
    if (!wait) return false;
    const double spent = std::chrono::duration<double>(Clock::now() - p->started).count();
    // started is not reset on a retry, so the limit counts from the first attempt: 50 s spent plus
    // a 20 s wait exceeds a 60 s limit.
    if (r.retryMaxTime && *r.retryMaxTime > 0 && spent + *wait > *r.retryMaxTime) return false;
    ++p->attempt;
    p->backoff = std::min(p->backoff * 2, 600.0);
    say(streams_.err, "line " + std::to_string(p->record.index) + ": " +
                          retryNote(*wait, p->attempt, r.retry + 1, page.error, page.head.view()));
    // The Pending stays in flying_ under the same tag, so its host's slot is never released
    // between attempts.
    transfers_->startAfter(static_cast<std::uint64_t>(p->seq), p->request,
                           std::chrono::milliseconds(static_cast<std::int64_t>(std::min(*wait, 1e6) * 1000)));
    return true;
  }

  // A record is complete: into the journal now, to the output in order.
  void complete(std::unique_ptr<Pending> p) {
    // A stopped error counts as stopped, any other error as failed, and a record without error but
    // with no count or a count of 0 as no match.
    BatchRecord& r = p->record;
    if (r.error) {
      if (r.stopped) {
        ++stopped_;
      } else {
        ++failed_;
      }
    } else if (r.count.value_or(0) == 0) {
      ++noMatch_;
    }
    ++done_;
    // The journal gets records in the order they complete, the output in input order.
    if (!options_.journal.empty()) journal_.append(recordJson(r, options_.all));
    ready_.emplace(p->seq, std::move(r));
    // If seqs 1 and 2 complete before 0, they wait in ready_ until 0 arrives, and then 0, 1 and 2
    // are written together.
    while (!ready_.empty() && ready_.begin()->first == nextOut_) {
      out_.write(recordLine(ready_.begin()->second, options_.format, options_.all));
      ready_.erase(ready_.begin());
      ++nextOut_;
    }
  }

  void drawProgress(bool force) {
    if (!showProgress_) return;
    const Clock::time_point now = Clock::now();
    if (!force && now - drawn_ < std::chrono::milliseconds(streams_.errIsTerminal ? 200 : 1000)) return;
    drawn_ = now;
    const double elapsed = std::chrono::duration<double>(now - begun_).count();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", elapsed > 0 ? static_cast<double>(done_) / elapsed : 0.0);
    std::string line = "srcpick-cli: " + std::to_string(done_);
    if (total_ > 0) line += "/" + std::to_string(total_);
    line += " pages, " + std::string(rate) + "/s, " + std::to_string(failed_ + stopped_) + " errors";
    if (streams_.errIsTerminal) {
      std::string text = "\r" + line;
      // The line is padded to the widest one drawn so far, so a shorter line fully covers the
      // last.
      if (line.size() < width_) text.append(width_ - line.size(), ' ');
      width_ = std::max(width_, line.size());
      static_cast<void>(::write(streams_.err, text.data(), text.size()));
    } else {
      line += '\n';
      static_cast<void>(::write(streams_.err, line.data(), line.size()));
    }
  }

  void clearProgress() {
    if (width_ == 0) return;
    const std::string text = "\r" + std::string(width_, ' ') + "\r";
    static_cast<void>(::write(streams_.err, text.data(), text.size()));
  }

  int finish(const LineReader&) {
    const bool flushed = out_.flush();
    // A broken pipe is reported by the exit code alone, with no message.
    if (out_.error() == EPIPE) return kExitPipe;
    if (!flushed) {
      say(streams_.err, std::string("cannot write the output: ") + std::strerror(out_.error()));
      return kExitUsage;
    }
    if (journal_.error()) {
      say(streams_.err,
          "cannot write the journal '" + options_.journal + "': " + std::strerror(journal_.error()));
      return kExitUsage;
    }
    // For example SIGINT (2) gives 130.
    if (gSignal) return 128 + gSignal;
    if (inputFailed_) return kExitUsage;
    if (failed_ > 0) return kExitRequest;
    if (stopped_ > 0) return kExitStopped;
    return noMatch_ > 0 ? kExitNoMatch : kExitSuccess;
  }

  struct Waiting {
    std::unique_ptr<Pending> pending;
    InputLine line;
  };

  const BatchOptions& options_;
  const BatchStreams& streams_;
  Output out_;
  Journal journal_;
  Inbox inbox_;
  Workers* workers_ = nullptr;
  std::unique_ptr<Transfers> transfers_;
  std::mutex flyingMutex_;
  // Shared with the transfers' thread, guarded by flyingMutex_, and keyed by seq.
  std::unordered_map<std::uint64_t, std::unique_ptr<Pending>> flying_;
  std::deque<Waiting> waiting_;
  std::unordered_map<std::string, int> perHost_;
  std::map<std::int64_t, BatchRecord> ready_;
  PageMarkers defaultMarkers_;
  std::mt19937 rng_;
  Clock::time_point nextStart_{};
  Clock::time_point begun_ = Clock::now();
  Clock::time_point drawn_{};
  std::size_t width_ = 0;
  int ownedIn_ = -1;
  int active_ = 0;
  // go replaces this before anything reads it.
  std::int64_t window_ = 256;
  std::int64_t nextSeq_ = 0, nextOut_ = 0;
  std::int64_t done_ = 0, failed_ = 0, stopped_ = 0, noMatch_ = 0, total_ = 0;
  bool inputDone_ = false, inputFailed_ = false, showProgress_ = false;
};

}  // namespace

int runBatch(const BatchOptions& options, const BatchStreams& streams) { return Run(options, streams).go(); }

}  // namespace srcpick
