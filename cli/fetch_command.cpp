#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/fetch_module.h"
#include "cli/output.h"
#include "cli/page_text.h"
#include "cli/request_options.h"
#include "cli/source_file.h"
#include "http/content_type.h"
#include "http/cookies.h"
#include "http/fetch_params.h"
#include "http/url.h"
#include "text/charset.h"

namespace srcpick {
namespace {

// "12.3 MB", "512 KB", "17 bytes".
std::string sizeText(long long bytes) {
  char text[32];
  if (bytes >= 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else if (bytes >= 1024) {
    std::snprintf(text, sizeof text, "%lld KB", bytes / 1024);
  } else {
    std::snprintf(text, sizeof text, "%lld bytes", bytes);
  }
  return text;
}

// The line on a terminal that shows how a long download goes. It appears only
// after the first second, so quick fetches print nothing, and is redrawn a
// few times a second at most.
class ProgressLine {
 public:
  explicit ProgressLine(int fd) : fd_(fd), start_(Clock::now()) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { clear(); }

  void update(long long received, long long total) {
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    if (width_ > 0 && now - drawn_ < std::chrono::milliseconds(200)) return;
    drawn_ = now;
    std::string line = "\r" + std::string(kProgram) + ": received " + sizeText(received);
    if (total > 0) {
      line += " of " + sizeText(total);
      line += " (" + std::to_string(received * 100 / total) + "%)";
    }
    const std::size_t visible = line.size() - 1;
    if (visible < width_) line.append(width_ - visible, ' ');
    width_ = std::max(width_, visible);
    put(line);
  }

  // Wipes the line, so what follows on the terminal starts clean.
  void clear() {
    if (width_ == 0) return;
    put("\r" + std::string(width_, ' ') + "\r");
    width_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  void put(std::string_view text) {
    Writer w(fd_);
    w.write(text);
  }
  int fd_;
  Clock::time_point start_;
  Clock::time_point drawn_;
  std::size_t width_ = 0;
};

}  // namespace

namespace {

// What came back, written as it comes: the head as received with -i, then
// the body, its bytes (--raw) or its text as the window shows it. A response
// that may not be printed at all is held instead: one that -f fails on, and
// one with a status that another try would replace.
class ResponseWriter final : public AttemptSink {
 public:
  ResponseWriter(const FetchOptions& options, int fd, bool mayRetry)
      : options_(options), out_(fd), mayRetry_(mayRetry) {}

  bool begin(std::string_view head, long long) override {
    head_ = head;
    const int status = statusOf(head).value_or(0);
    holding_ = (options_.request.fail && status >= 400) ||
               (mayRetry_ && status != 0 && retryAfter("", head, 1, 0).has_value());
    if (!holding_) start();
    return !out_.failed();
  }

  bool take(std::string_view piece) override {
    if (holding_) {
      held_.append(piece);
      return true;
    }
    body(piece, false);
    return !out_.failed();
  }

  bool committed() const override { return (started_ && !holding_) || out_.failed(); }

  // The response is complete: what was held goes out too, and the end of
  // the text. False when the output could not be written.
  [[nodiscard]] bool finish() {
    if (holding_) {
      holding_ = false;
      start();
      body(held_, false);
      held_.clear();
    }
    if (page_) page_->take({}, true);
    return out_.flush();
  }

  [[nodiscard]] const Writer& out() const { return out_; }
  [[nodiscard]] std::optional<std::size_t> zeroAt() const { return page_ ? page_->zeroAt() : std::nullopt; }

 private:
  void start() {
    if (started_) return;
    started_ = true;
    if (options_.include && !head_.empty()) {
      out_.write(head_);
      out_.write("\r\n");
    }
    if (options_.raw) return;
    // The page in its own charset, unless the command line names one.
    const auto write = [this](std::string_view text) { out_.writeNow(text); };
    if (options_.charset) {
      page_.emplace(*options_.charset, write);
    } else {
      page_.emplace(contentTypeOf(head_).view(), write);
    }
  }

  void body(std::string_view piece, bool last) {
    if (page_) {
      page_->take(piece, last);
    } else {
      out_.writeNow(piece);
    }
  }

  const FetchOptions& options_;
  Writer out_;
  bool mayRetry_;
  std::string head_;
  bool holding_ = false;
  bool started_ = false;
  std::string held_;
  std::optional<ShownPage> page_;
};

}  // namespace

FetchOutcome fetchWithProgress(const Console& console, std::string_view url, FetchParams params,
                               BodySink* sink) {
  FetchOutcome outcome;
  ProgressLine progress(console.err);
  if (console.errIsTerminal) {
    params.progress = [&progress](long long received, long long total) { progress.update(received, total); };
  }
  params.error = &outcome.error;
  if (sink) {
    streamPageFromModule(addressFromUtf8(url), params, *sink);
  } else {
    outcome.body = fetchPageFromModule(addressFromUtf8(url), params);
  }
  progress.clear();
  return outcome;
}

std::string addressProblem(std::string_view url) {
  std::string why;
  const Text address = addressFromUtf8(url, &why);
  if (why.empty()) why = addressError(address);
  return why.empty() ? std::string() : std::string(url) + ": " + why;
}

int requestFailed(const Console& console, std::string_view url, std::string_view reason) {
  say(console, std::string(url) + ": " + std::string(reason));
  return kExitRequest;
}

namespace {

// Where the output goes: standard output, or with -o a temporary file
// renamed over FILE once everything is written (whole or nothing).
class OutputTarget {
 public:
  explicit OutputTarget(const FetchOptions& options) : path_(options.request.output) {}
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;
  ~OutputTarget() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(temporary_.c_str());
    }
  }
  // The console with its output here; false with `why` when the file cannot be made.
  bool open(Console& console, std::string& why) {
    if (path_.empty()) return true;
    temporary_ = path_ + ".part-" + std::to_string(::getpid());
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      why = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    console.out = fd_;
    return true;
  }
  // Puts the file in place; false with `why`.
  bool keep(std::string& why) {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (closed && ::rename(temporary_.c_str(), path_.c_str()) == 0) return true;
    why = "cannot write " + path_ + ": " + std::strerror(errno);
    ::unlink(temporary_.c_str());
    return false;
  }

 private:
  std::string path_, temporary_;
  int fd_ = -1;
};

}  // namespace

int runFetchCommand(const FetchOptions& options, const Console& console) {
  const CurlRequest& r = options.request;
  std::optional<Bytes> body;
  std::optional<std::string> cookieText;
  std::vector<StoredCookie> jar;
  std::string problem = prepareRequest(r, options.url, console, body, cookieText, jar);
  Console target = console;
  OutputTarget output(options);
  if (problem.empty()) static_cast<void>(output.open(target, problem));
  if (!problem.empty()) {
    say(console, problem);
    return kExitUsage;
  }
  if (r.insecure) say(console, "warning: --insecure: certificates and host names are not verified");
  // The body is written as it comes, by the last try's writer.
  std::optional<ResponseWriter> writer;
  const AttemptSinks writers = [&](bool mayRetry) -> AttemptSink& {
    return writer.emplace(options, target.out, mayRetry);
  };
  // -s: no progress line; nor when the page itself goes to the terminal as
  // it comes, where the two would be drawn over each other.
  const bool quiet = r.silent || ::isatty(target.out) == 1;
  OptionsRequest result = sendRequest(r, options.url, body, cookieText, jar, console, quiet, writers);

  const int status = statusOf(result.head.view()).value_or(0);
  if (r.fail && result.error.empty() && status >= 400) {
    // -f: a failure with nothing printed, as curl --fail.
    return requestFailed(console, options.url, "the server answered " + std::to_string(status));
  }
  // A request that failed part way still prints what came, as curl does,
  // then the reason; the cookies follow when a response head came at all.
  if (!writer->finish()) return outputFailed(console, writer->out());
  noteZeroByte(console, writer->zeroAt(), "page");
  std::string why;
  if (result.error.empty() && !output.keep(why)) {
    say(console, why);
    return kExitUsage;
  }
  const int exit = result.error.empty() ? kExitSuccess : requestFailed(console, options.url, result.error);
  if (why = keepCookieJar(r, result); !why.empty()) {
    say(console, why);
    return kExitUsage;
  }
  if (options.printCookies && (result.error.empty() || !result.head.empty())) {
    // Without -b the response's own cookies go through the same merge that
    // -b would put them through, so both print the same form.
    if (!result.cookiesGiven) static_cast<void>(mergeCookies(result.cookies, result.responseCookies));
    Writer err(console.err);
    err.write(result.cookies.str() + "\n");
  }
  return exit;
}

}  // namespace srcpick
