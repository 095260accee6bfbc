#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "cli/commands.h"
#include "cli/fetch_module.h"
#include "cli/output.h"
#include "cli/page_text.h"
#include "cli/source_file.h"
#include "http/cookies.h"
#include "http/fetch.h"
#include "http/page.h"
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

int runFetchCommand(const FetchOptions& options, const Console& console) {
  // What is typed goes out as those bytes: the address as browsers encode
  // it, the body, header lines and cookies unconverted.
  Bytes body;
  std::string problem = addressProblem(options.url);
  if (problem.empty()) problem = localProblem(options, console, body);
  if (!problem.empty()) {
    say(console, problem);
    return kExitUsage;
  }
  if (options.insecure) say(console, "warning: --insecure: certificates and host names are not verified");

  FetchParams params;
  params.method = options.method;
  params.postBytes = &body;
  params.noRedirect = options.noRedirect;
  params.proxy = Text(options.proxy);
  params.caFile = options.caFile;
  params.insecure = options.insecure;
  std::string headerBlock;
  for (const std::string& line : options.headerLines) {
    if (!headerBlock.empty()) headerBlock += "\r\n";
    headerBlock += line;
  }
  Text headers(headerBlock), cookies(options.cookie.value_or("")), responseCookies, responseHeaders;
  params.headers = &headers;
  if (options.cookie) params.cookies = &cookies;
  params.responseCookies = &responseCookies;
  params.responseHeaders = &responseHeaders;

  const FetchOutcome result = fetchWithProgress(console, options.url, std::move(params));
  // A request that failed part way still prints what came, as curl does,
  // then the reason; the cookies follow when a response head came at all.
  if (!printResponse(options, console, responseHeaders, result.body)) return kExitUsage;
  const int status = result.error.empty() ? kExitSuccess : requestFailed(console, options.url, result.error);
  if (options.printCookies && (result.error.empty() || !responseHeaders.empty())) {
    // Without -b the response's own cookies go through the same merge that
    // -b would put them through, so both print the same form.
    if (!options.cookie) static_cast<void>(mergeCookies(cookies, responseCookies));
    Writer err(console.err);
    err.write(cookies.str() + "\n");
  }
  return status;
}

}  // namespace srcpick
