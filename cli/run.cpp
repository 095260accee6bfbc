#include "cli/run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "cli/command_line.h"
#include "cli/extraction.h"
#include "cli/page_text.h"
#include "cli/source_file.h"
#include "http/cookies.h"
#include "http/fetch.h"
#include "regex/regex_object.h"
#include "text/codepage.h"
#include "text/primitives.h"

#ifndef SRCPICK_VERSION
#define SRCPICK_VERSION "unknown"
#endif

namespace srcpick {
namespace {

constexpr std::string_view kProgram = "srcpick-cli";

// Buffered writes to a file descriptor that remember whether one failed.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { (void)flush(); }

  void write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kBufferSize) {
      (void)flush();
      if (bytes.size() >= kBufferSize) {
        writeAll(bytes);
        return;
      }
    }
    buffer_.append(bytes);
  }

  // Writes out what is buffered; false once any write has failed.
  bool flush() {
    if (!buffer_.empty()) writeAll(buffer_);
    buffer_.clear();
    return !failed_;
  }

  [[nodiscard]] int error() const { return error_; }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  void writeAll(std::string_view bytes) {
    while (!failed_ && !bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        error_ = n < 0 ? errno : EIO;
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  int fd_;
  std::string buffer_;
  bool failed_ = false;
  int error_ = 0;
};

// Unbuffered messages on standard error, one line each.
void say(const Console& console, std::string_view message) {
  std::string line(kProgram);
  line += ": ";
  line += message;
  line += '\n';
  Writer err(console.err);
  err.write(line);
}

int usageError(const Console& console, std::string_view message) {
  say(console, message);
  Writer err(console.err);
  err.write("Try 'srcpick-cli --help'.\n");
  return kExitUsage;
}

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

// Mentions, on standard error, a zero byte that cuts the page, since the
// text after it is left out as the window leaves it out.
void noteZeroByte(const Console& console, std::optional<std::size_t> zero, std::string_view what) {
  if (!zero) return;
  say(console, "note: the " + std::string(what) + " holds a zero byte at byte offset " +
                   std::to_string(*zero) + "; the text after it is left out, as the window leaves it out");
}

// The window takes typed text in code page 936; the command line takes UTF-8.
Text typed(std::string_view utf8) { return utf8ToGbk(utf8); }

std::string shown(std::string_view text936) { return textToUtf8(text936); }

struct FetchOutcome {
  Bytes body;
  std::string error;
};

FetchOutcome fetch(const Console& console, std::string_view url, FetchParams params) {
  FetchOutcome outcome;
  ProgressLine progress(console.err);
  if (console.errIsTerminal) {
    params.progress = [&progress](long long received, long long total) { progress.update(received, total); };
  }
  params.error = &outcome.error;
  outcome.body = fetchPage(typed(url), params);
  progress.clear();
  return outcome;
}

int requestFailed(const Console& console, std::string_view url, std::string_view reason) {
  say(console, std::string(url) + ": " + std::string(reason));
  return kExitRequest;
}

int outputFailed(const Console& console, const Writer& out) {
  say(console, std::string("cannot write the output: ") + std::strerror(out.error()));
  return kExitUsage;
}

int runFetch(const FetchOptions& options, const Console& console) {
  FetchParams params;
  params.method = options.method;
  if (options.data) params.postText = typed(*options.data);
  params.noRedirect = options.noRedirect;
  params.proxy = typed(options.proxy);

  std::string headerBlock;
  for (const std::string& line : options.headerLines) {
    if (!headerBlock.empty()) headerBlock += "\r\n";
    headerBlock += line;
  }
  Text headers = typed(headerBlock);
  params.headers = &headers;
  Text cookies = options.cookie ? typed(*options.cookie) : Text();
  if (options.cookie) params.cookies = &cookies;
  Text responseCookies;
  params.responseCookies = &responseCookies;
  Text responseHeaders;
  params.responseHeaders = &responseHeaders;

  FetchOutcome result = fetch(console, options.url, std::move(params));
  if (!result.error.empty()) return requestFailed(console, options.url, result.error);

  Writer out(console.out);
  if (options.include) {
    out.write(options.raw ? responseHeaders.str() : shown(responseHeaders));
    out.write("\r\n");
  }
  if (options.raw) {
    out.write(result.body.view());
  } else {
    const std::size_t zero = result.body.view().find('\0');
    noteZeroByte(console, zero == std::string_view::npos ? std::nullopt : std::optional(zero), "page");
    showPage(result.body.view(), [&out](std::string_view piece) { out.write(piece); });
  }
  if (!out.flush()) return outputFailed(console, out);

  if (options.printCookies) {
    // Without -b the response's own cookies go through the same merge that
    // -b would put them through, so both print the same form.
    if (!options.cookie) (void)mergeCookies(cookies, responseCookies);
    Writer err(console.err);
    err.write(shown(cookies) + "\n");
  }
  return kExitSuccess;
}

// Bounds for matching: the window's two seconds suit a page typed at; a file
// of hundreds of megabytes needs longer, so time and the match table grow
// with the source. A pattern that backtracks without end is still stopped.
RegexLimits limitsFor(std::size_t subjectBytes) {
  RegexLimits limits;
  const auto megabytes = static_cast<long long>(subjectBytes >> 20);
  limits.time = std::chrono::milliseconds(2000) + std::chrono::milliseconds(250) * megabytes;
  limits.matchTableBytes = std::max(limits.matchTableBytes, subjectBytes * 16);
  return limits;
}

void explainNoResult(const Console& console, RegexOutcome outcome) {
  switch (outcome) {
    case RegexOutcome::kRejected:
      say(console, "the pattern BEFORE.*?AFTER is not a valid regular expression; the window shows no match");
      break;
    case RegexOutcome::kTimeLimit:
      say(console, "matching took too long and was stopped; the window shows no match");
      break;
    case RegexOutcome::kMemoryLimit:
      say(console, "matching needed too much memory and was stopped; the window shows no match");
      break;
    default:
      break;
  }
}

int runExtract(const ExtractOptions& options, const Console& console) {
  // The first conversion builds the code page tables (a few milliseconds of
  // one core): the markers are converted while the source is read.
  auto markers = std::async(std::launch::async | std::launch::deferred,
                            [&options] { return std::pair(typed(options.before), typed(options.after)); });
  std::string fetched;
  SourceFile file;
  std::string_view source;
  if (options.url) {
    FetchOutcome result = fetch(console, *options.url, FetchParams{});
    if (!result.error.empty()) return requestFailed(console, *options.url, result.error);
    fetched = result.body.release();
    source = fetched;
  } else if (!options.file || *options.file == "-") {
    if (!readAll(console.in, fetched)) {
      say(console, std::string("cannot read standard input: ") + std::strerror(errno));
      return kExitUsage;
    }
    source = fetched;
  } else {
    if (!file.load(*options.file)) {
      say(console, "cannot read '" + *options.file + "': " + std::strerror(errno));
      return kExitUsage;
    }
    source = file.view();
  }

  SourceExtraction::Options how;
  how.keepSubject = options.output == ExtractOutput::kJson;
  how.keepMatches = how.keepSubject || options.output == ExtractOutput::kAll;
  how.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  how.limits = limitsFor;
  const auto [before, after] = markers.get();
  const SourceExtraction extraction(before, after, source, how);
  noteZeroByte(console, extraction.zeroByte(), "source");
  const WindowView& view = extraction.view();
  if (view.count == 0) explainNoResult(console, extraction.outcome());

  Writer out(console.out);
  switch (options.output) {
    case ExtractOutput::kWindow:
      out.write(shown(view.firstMatch) + "\n");
      out.write(shown(view.countSentence) + "\n");
      break;
    case ExtractOutput::kAll:
      extraction.forEachMatch([&](const Text& text, std::int64_t) { out.write(shown(text) + "\n"); });
      out.write(shown(view.countSentence) + "\n");
      break;
    case ExtractOutput::kCount:
      out.write(std::to_string(view.count) + "\n");
      break;
    case ExtractOutput::kJson: {
      out.write("{\"count\": " + std::to_string(view.count) + ", \"matches\": [");
      std::string item;
      bool first = true;
      extraction.forEachMatch([&](const Text& text, std::int64_t offset) {
        item.assign(first ? "{\"text\": \"" : ", {\"text\": \"");
        appendJsonEscaped(item, shown(text));
        item += "\", \"offset\": " + std::to_string(offset) + "}";
        out.write(item);
        first = false;
      });
      out.write("]}\n");
      break;
    }
  }
  if (!out.flush()) return outputFailed(console, out);
  return view.count > 0 ? kExitSuccess : kExitNoMatch;
}

}  // namespace

int runCommandLine(std::span<const std::string_view> args, const Console& console) {
  const ParsedCommandLine parsed = parseCommandLine(args);
  if (!parsed.commandLine) return usageError(console, parsed.error);
  const CommandLine& line = *parsed.commandLine;
  switch (line.command) {
    case Command::kHelp: {
      Writer out(console.out);
      out.write(helpText());
      return out.flush() ? kExitSuccess : outputFailed(console, out);
    }
    case Command::kVersion: {
      Writer out(console.out);
      out.write(std::string(kProgram) + " " + SRCPICK_VERSION + "\n");
      return out.flush() ? kExitSuccess : outputFailed(console, out);
    }
    case Command::kFetch:
      return runFetch(line.fetch, console);
    case Command::kExtract:
      return runExtract(line.extract, console);
  }
  return kExitUsage;
}

}  // namespace srcpick
