#include "cli/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/fetch_module.h"
#include "cli/output.h"
#include "cli/page_text.h"
#include "cli/source_file.h"
#include "http/cookies.h"
#include "http/fetch.h"
#include "http/page.h"
#include "text/charset.h"
#include "text/codepage.h"

#ifndef SRCPICK_VERSION
#define SRCPICK_VERSION "unknown"
#endif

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

FetchOutcome fetchWithProgress(const Console& console, std::string_view url, FetchParams params) {
  FetchOutcome outcome;
  ProgressLine progress(console.err);
  if (console.errIsTerminal) {
    params.progress = [&progress](long long received, long long total) { progress.update(received, total); };
  }
  params.error = &outcome.error;
  outcome.body = fetchPageFromModule(typed(url), params);
  progress.clear();
  return outcome;
}

int requestFailed(const Console& console, std::string_view url, std::string_view reason) {
  say(console, std::string(url) + ": " + std::string(reason));
  return kExitRequest;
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

  FetchOutcome result = fetchWithProgress(console, options.url, std::move(params));
  if (!result.error.empty()) return requestFailed(console, options.url, result.error);

  Writer out(console.out);
  if (options.include) {
    out.write(options.raw ? responseHeaders.str() : shown(responseHeaders));
    out.write("\r\n");
  }
  if (options.raw) {
    out.write(result.body.view());
  } else {
    // The page in its own charset, unless the command line names one.
    const std::string_view body = result.body.view();
    const CharsetChoice choice = options.charset ? CharsetChoice{*options.charset, CharsetSource::kDefault, 0}
                                                 : detectCharset(body, contentTypeOf(responseHeaders).view());
    std::optional<std::size_t> zero = showPage(body.substr(choice.skip), choice.charset,
                                               [&out](std::string_view piece) { out.write(piece); });
    if (zero) *zero += choice.skip;
    noteZeroByte(console, zero, "page");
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
