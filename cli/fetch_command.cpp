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

// The request body: the text as typed, or the file that "@FILE" names ("@-"
// standard input): -d drops its CR and LF bytes as curl does, --data-binary
// keeps every byte. False with the reason on a file that cannot be read.
bool readBody(const FetchOptions& options, const Console& console, Bytes& body, std::string& why) {
  if (!options.request.data.empty()) {
    // Every part in order, joined by '&' as curl joins them.
    const FileReader read = [&console](const std::string& path, std::string& bytes, std::string& reason) {
      if (path == "-") {
        if (readAll(console.in, bytes)) return true;
        reason = std::string("cannot read standard input: ") + std::strerror(errno);
        return false;
      }
      SourceFile file;
      if (!file.load(path)) {
        reason = "cannot read " + path + ": " + std::strerror(errno);
        return false;
      }
      bytes = file.view();
      return true;
    };
    std::optional<std::string> joined = requestBody(options.request.data, read, why);
    if (!joined) return false;
    body = Bytes(*joined);
    return true;
  }
  const std::string& data = *options.data;
  if (!data.starts_with('@')) {
    body = Bytes(data);
    return true;
  }
  const std::string path = data.substr(1);
  std::string bytes;
  if (path == "-") {
    if (!readAll(console.in, bytes)) {
      why = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
  } else {
    SourceFile file;
    if (!file.load(path)) {
      why = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    bytes = file.view();
  }
  if (!options.dataBinary) std::erase_if(bytes, [](char c) { return c == '\r' || c == '\n'; });
  body = Bytes(bytes);
  return true;
}

}  // namespace

std::string localProblem(const FetchOptions& options, const Console& console, Bytes& body) {
  std::string why;
  if (options.data && !readBody(options, console, body, why)) return why;
  if (std::string proxy = proxyError(options.proxy); !proxy.empty()) return proxy;
  if (!options.caFile.empty() && ::access(options.caFile.c_str(), R_OK) != 0)
    return "cannot read " + options.caFile + ": " + std::strerror(errno);
  return {};
}

namespace {

// What came back: the head as received with -i, then the body.
bool printResponse(const FetchOptions& options, const Console& console, const Text& head, const Bytes& body) {
  Writer out(console.out);
  if (options.include && !head.empty()) {
    out.write(head.view());
    out.write("\r\n");
  }
  if (options.raw) {
    out.write(body.view());
  } else {
    // The page in its own charset, unless the command line names one.
    const std::string_view page = body.view();
    const CharsetChoice choice = options.charset ? CharsetChoice{*options.charset, CharsetSource::kDefault, 0}
                                                 : detectCharset(page, contentTypeOf(head).view());
    std::optional<std::size_t> zero = showPage(page.substr(choice.skip), choice.charset,
                                               [&out](std::string_view piece) { out.write(piece); });
    if (zero) *zero += choice.skip;
    noteZeroByte(console, zero, "page");
  }
  if (out.flush()) return true;
  static_cast<void>(outputFailed(console, out));
  return false;
}

}  // namespace

FetchOutcome fetchWithProgress(const Console& console, std::string_view url, FetchParams params) {
  FetchOutcome outcome;
  ProgressLine progress(console.err);
  if (console.errIsTerminal) {
    params.progress = [&progress](long long received, long long total) { progress.update(received, total); };
  }
  params.error = &outcome.error;
  outcome.body = fetchPageFromModule(addressFromUtf8(url), params);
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

// The cookies one response set (its Set-Cookie lines) into the jar, for the
// host and path of the address it answered.
void storeResponseCookies(std::vector<StoredCookie>& jar, std::string_view url, std::string_view head) {
  const Text host = urlHost(url);
  const Text path = urlPath(url);
  const std::int64_t now = std::time(nullptr);
  for (std::size_t at = 0; at < head.size();) {
    auto end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(at, end - at);
    at = end + 2;
    // fetchPage spells every case of the name so.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || line.substr(0, colon) != "Set-Cookie") continue;
    storeSetCookie(jar, line.substr(colon + 1), host.view(), path.view(), now);
  }
}

// "retrying in 2 s (try 2 of 4): the server answered 503".
std::string retryNote(double wait, int attempt, int attempts, std::string_view why) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", wait);
  return std::string("retrying in ") + seconds + " s (try " + std::to_string(attempt) + " of " +
         std::to_string(attempts) + "): " + std::string(why);
}

}  // namespace

int runFetchCommand(const FetchOptions& options, const Console& console) {
  // What is typed goes out as those bytes: the address as browsers encode
  // it, the body, header lines and cookies unconverted.
  Bytes body;
  std::string problem = addressProblem(options.url);
  if (problem.empty()) problem = localProblem(options, console, body);
  std::vector<StoredCookie> jar;
  std::optional<std::string> cookieText;
  if (problem.empty() && options.cookie) {
    cookieText = cookiesToSend(*options.cookie, addressFromUtf8(options.url).view(), jar, problem);
  }
  Console target = console;
  OutputTarget output(options);
  if (problem.empty()) static_cast<void>(output.open(target, problem));
  if (!problem.empty()) {
    say(console, problem);
    return kExitUsage;
  }
  if (options.insecure) say(console, "warning: --insecure: certificates and host names are not verified");
  const CurlRequest& r = options.request;
  Console quiet = console;
  if (r.silent) quiet.errIsTerminal = false;  // no progress line

  const auto started = std::chrono::steady_clock::now();
  double backoff = 1;
  Text responseHeaders, cookies, responseCookies;
  std::vector<StoredCookie> finalJar;  // -b's file with what the last attempt's responses set
  FetchOutcome result;
  for (int attempt = 1;; ++attempt) {
    FetchParams params;
    params.method = options.method;
    params.postBytes = &body;
    params.noRedirect = options.noRedirect;
    params.proxy = Text(options.proxy);
    params.caFile = options.caFile;
    params.insecure = options.insecure;
    // -X with any other method, or a GET that carries a body (as curl sends it).
    params.customMethod = !r.method.empty()                                     ? r.method
                          : options.method == HttpMethod::kGet && !body.empty() ? "GET"
                                                                                : "";
    params.compressed = r.compressed;
    params.http2 = r.httpVersion == HttpVersionChoice::kHttp2;
    if (r.maxTime) params.maxTimeMs = std::max(1L, static_cast<long>(*r.maxTime * 1000));
    if (r.connectTimeout) params.connectTimeoutMs = std::max(1L, static_cast<long>(*r.connectTimeout * 1000));
    Text headers(requestHeaders(options));
    cookies = Text(cookieText.value_or(""));
    responseHeaders = Text();
    responseCookies = Text();
    params.headers = &headers;
    if (cookieText) params.cookies = &cookies;
    params.responseCookies = &responseCookies;
    params.responseHeaders = &responseHeaders;
    finalJar = jar;
    if (!r.cookieJar.empty()) {
      // Every hop's cookies, as its own host set them.
      params.onResponseHead = [&finalJar](std::string_view url, std::string_view head) {
        storeResponseCookies(finalJar, url, head);
      };
    }
    result = fetchWithProgress(quiet, options.url, std::move(params));
    if (attempt > r.retry) break;
    std::optional<double> wait = retryAfter(result.error, responseHeaders.view(), backoff,
                                            static_cast<std::int64_t>(std::time(nullptr)));
    if (!wait) break;
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (r.retryMaxTime && *r.retryMaxTime > 0 && spent + *wait > *r.retryMaxTime) break;
    const int status = statusOf(responseHeaders.view());
    say(console, retryNote(*wait, attempt + 1, r.retry + 1,
                           status ? "the server answered " + std::to_string(status) : result.error));
    std::this_thread::sleep_for(std::chrono::duration<double>(*wait));
    backoff = std::min(backoff * 2, 600.0);
  }

  const int status = statusOf(responseHeaders.view());
  if (r.fail && result.error.empty() && status >= 400) {
    // -f: a failure with nothing printed, as curl --fail.
    return requestFailed(console, options.url, "the server answered " + std::to_string(status));
  }
  // A request that failed part way still prints what came, as curl does,
  // then the reason; the cookies follow when a response head came at all.
  if (!printResponse(options, target, responseHeaders, result.body)) return kExitUsage;
  std::string why;
  if (result.error.empty() && !output.keep(why)) {
    say(console, why);
    return kExitUsage;
  }
  const int exit = result.error.empty() ? kExitSuccess : requestFailed(console, options.url, result.error);
  if (!r.cookieJar.empty() && (result.error.empty() || !responseHeaders.empty())) {
    if (!writeFileAtomically(r.cookieJar, writeCookieFile(finalJar), 0600, why)) {
      say(console, why);
      return kExitUsage;
    }
  }
  if (options.printCookies && (result.error.empty() || !responseHeaders.empty())) {
    // Without -b the response's own cookies go through the same merge that
    // -b would put them through, so both print the same form.
    if (!cookieText) static_cast<void>(mergeCookies(cookies, responseCookies));
    Writer err(console.err);
    err.write(cookies.str() + "\n");
  }
  return exit;
}

}  // namespace srcpick
