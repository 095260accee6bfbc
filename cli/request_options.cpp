/*
 * prepareRequest reads everything local before sending: the address check, the body's files, the
 * proxy and --cacert, then -b's cookie text or file. sendRequest loops over attempts, building
 * fresh FetchParams each time that point into the OptionsRequest it returns. When -c is given, the
 * jar copied into the result gathers each hop's Set-Cookie lines. keepCookieJar then writes that
 * jar through writeFileAtomically.
 */
#include "cli/request_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/source_file.h"
#include "http/curl_command.h"
#include "http/url.h"

namespace srcpick {
namespace {

// The cookies one response set (its Set-Cookie lines) into the jar, for the
// host and path of the address it answered.
void storeResponseCookies(std::vector<StoredCookie>& jar, std::string_view url, std::string_view head) {
  const Text host = urlHost(url);
  const Text path = urlPath(url);
  const std::int64_t now = std::time(nullptr);
  std::vector<std::string_view> values;
  // The head is split at CRLF. A last line without one runs to the end, and `at` moves past the
  // end, which stops the loop.
  for (std::size_t at = 0; at < head.size();) {
    auto end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(at, end - at);
    at = end + 2;
    // fetchPage spells every case of the name so.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || line.substr(0, colon) != "Set-Cookie") continue;
    // The value is taken as it stands after the colon, including any leading space.
    values.push_back(line.substr(colon + 1));
  }
  // All values go to storeSetCookies at once, with one current time and this hop's host and path.
  storeSetCookies(jar, values, host.view(), path.view(), now);
}

}  // namespace

std::optional<Bytes> readRequestBody(const RequestOptions& options, const Console& console,
                                     std::string& why) {
  // Without -d parts the result is nullopt, so the request carries no body at all, which differs
  // from an empty body.
  if (options.data.empty()) return std::nullopt;
  const long long limit = options.maxFileSizeOrDefault();
  // The reader handed to requestBody reads "-" from standard input and any other name through a
  // SourceFile, both under the same limit. On failure, sourceProblem turns errno into the reason.
  const FileReader read = [&console, limit](const std::string& path, std::string& bytes,
                                            std::string& reason) {
    if (path == "-") {
      if (readAll(console.in, bytes, limit)) return true;
      reason = sourceProblem(path, limit);
      return false;
    }
    SourceFile file;
    if (!file.load(path, limit)) {
      reason = sourceProblem(path, limit);
      return false;
    }
    // The bytes are copied out, because file is destroyed when the reader returns.
    bytes = file.view();
    return true;
  };
  std::optional<std::string> joined = requestBody(options.data, read, why);
  // A failed read gives an empty body with why set; callers go by why.
  if (!joined) return Bytes();
  return Bytes(*joined);
}

std::string localProblem(const RequestOptions& options, const Console& console, std::optional<Bytes>& body) {
  std::string why;
  body = readRequestBody(options, console, why);
  // The checks stop at the first problem, in this order: body, proxy, CA file.
  if (!why.empty()) return why;
  if (std::string proxy = proxyError(options.proxy); !proxy.empty()) return proxy;
  // The CA file is checked up front, so an unreadable one fails before any request is sent; errno
  // from access gives the reason.
  if (!options.caFile.empty() && ::access(options.caFile.c_str(), R_OK) != 0)
    return "cannot read " + options.caFile + ": " + std::strerror(errno);
  return {};
}

std::optional<std::string> readCookieOption(const std::string& word, std::vector<StoredCookie>& jar,
                                            std::string& why) {
  why.clear();
  SourceFile file;
  // The word is tried first as a file and is treated as cookie text only when it cannot be loaded.
  // So a readable file named "a=b" wins over the text a=b.
  if (!word.empty() && file.load(word, kDefaultMaxFileSize)) {
    CookieFileRead read = readCookieFile(file.view());
    if (!read.error.empty()) {
      why = "bad cookie file " + word + ": " + read.error;
      return std::nullopt;
    }
    jar = std::move(read.cookies);
    return std::nullopt;
  }
  // A word without '=' that is not a readable file is neither, and errno from the failed load
  // gives the reason. An empty word falls through and is returned as the cookie text.
  if (word.find('=') == std::string::npos && !word.empty()) {
    why = "cannot read cookie file " + word + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return word;
}

std::string jarCookiesFor(const std::vector<StoredCookie>& jar, std::string_view address) {
  return cookieTextForAddress(jar, address, std::time(nullptr));
}

std::optional<std::string> cookiesToSend(const std::string& word, std::string_view address,
                                         std::vector<StoredCookie>& jar, std::string& why) {
  std::optional<std::string> text = readCookieOption(word, jar, why);
  // The text is returned as is when the word was cookie text or something failed; otherwise the
  // file's cookies matching the address are used.
  if (text || !why.empty()) return text;
  return jarCookiesFor(jar, address);
}

bool writeFileAtomically(const std::string& path, std::string_view text, unsigned mode, std::string& why) {
  // The temporary name carries the pid, so two processes writing the same path use different
  // files. It sits beside path, so rename stays within one file system.
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    why = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // fchmod sets the mode even when the umask narrowed it at open, or when a temporary of that name
  // already existed with another mode.
  bool ok = ::fchmod(fd, mode) == 0;
  for (std::size_t at = 0; ok && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns zero ends the loop as a failure.
    ok = n > 0;
    if (ok) at += static_cast<std::size_t>(n);
  }
  // fsync comes before rename, so the new contents are on disk before the name points at them.
  ok = ok && ::fsync(fd) == 0;
  // saved keeps errno from a failed write or fsync before close can overwrite it. The message uses
  // it unless only the rename failed.
  const int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  why = "cannot write " + path + ": " + std::strerror(ok ? errno : saved);
  ::unlink(temporary.c_str());
  return false;
}

std::string prepareRequest(const RequestOptions& options, std::string_view url, const Console& console,
                           std::optional<Bytes>& body, std::optional<std::string>& cookieText,
                           std::vector<StoredCookie>& jar) {
  // What is typed goes out as those bytes: the address as browsers encode
  // it, the body, header lines and cookies unconverted.
  std::string problem = addressProblem(url);
  // The local checks run only for a good address, and cookies are read only when both checks
  // passed.
  if (problem.empty()) problem = localProblem(options, console, body);
  if (problem.empty() && options.cookie)
    cookieText = cookiesToSend(*options.cookie, addressFromUtf8(url).view(), jar, problem);
  return problem;
}

OptionsRequest sendRequest(const RequestOptions& options, std::string_view url,
                           const std::optional<Bytes>& body, const std::optional<std::string>& cookieText,
                           const std::vector<StoredCookie>& jar, const Console& console, bool quiet,
                           const AttemptSinks& sinks) {
  // A copy, so that quiet turns off only the progress line, not the messages.
  Console progress = console;
  if (quiet) progress.errIsTerminal = false;
  const auto started = std::chrono::steady_clock::now();
  double backoff = 1;
  OptionsRequest result;
  result.cookiesGiven = cookieText.has_value();
  for (int attempt = 1;; ++attempt) {
    // Everything an attempt points into is rebuilt each time (the body copy, headers, cookie
    // text), because params is moved into the fetch. result's head and response cookies are
    // cleared, so only the last attempt's values remain.
    Bytes sent = body.value_or(Bytes());
    FetchParams params;
    applyRequestOptions(options, body ? std::optional<std::size_t>(sent.size()) : std::nullopt, params);
    params.postBytes = &sent;
    Text headers(requestHeaders(options, options.headers));
    result.cookies = Text(cookieText.value_or(""));
    result.head = Text();
    result.responseCookies = Text();
    params.headers = &headers;
    if (cookieText) params.cookies = &result.cookies;
    // A cookie file's cookies go to every hop they match, as curl sends them.
    if (!jar.empty()) params.hopCookies = [&jar](std::string_view hop) { return jarCookiesFor(jar, hop); };
    params.responseCookies = &result.responseCookies;
    params.responseHeaders = &result.head;
    // result.jar restarts from -b's jar on each attempt, so cookies set during an attempt that is
    // retried are not kept.
    result.jar = jar;
    if (!options.cookieJar.empty()) {
      // Every hop's cookies, as its own host set them.
      params.onResponseHead = [&result](std::string_view hop, std::string_view head) {
        storeResponseCookies(result.jar, hop, head);
      };
    }
    // The sink is told whether a retry may follow. With --retry 2, attempts 1 and 2 may be retried
    // and attempt 3 may not.
    AttemptSink* const sink = sinks ? &sinks(attempt <= options.retry) : nullptr;
    FetchOutcome outcome = fetchWithProgress(progress, url, std::move(params), sink);
    result.body = std::move(outcome.body);
    result.error = std::move(outcome.error);
    // The loop stops when the retries are used up, or when the sink has put out body bytes that
    // cannot be taken back.
    if (attempt > options.retry || (sink && sink->committed())) break;
    const std::optional<double> wait =
        retryAfter(result.error, result.head.view(), backoff, static_cast<std::int64_t>(std::time(nullptr)));
    // retryAfter decides from the error, the response head and the backoff whether to retry and
    // how long to wait; nullopt ends the loop.
    if (!wait) break;
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // --retry-max-time bounds the whole run: a retry whose wait would pass it is not made. Unset
    // or zero means no bound.
    if (options.retryMaxTime && *options.retryMaxTime > 0 && spent + *wait > *options.retryMaxTime) break;
    say(console, retryNote(*wait, attempt + 1, options.retry + 1, result.error, result.head.view()));
    std::this_thread::sleep_for(std::chrono::duration<double>(*wait));
    // The backoff doubles after each retry (1, 2, 4 seconds and so on), capped at 600.
    backoff = std::min(backoff * 2, 600.0);
  }
  return result;
}

std::string keepCookieJar(const RequestOptions& options, const OptionsRequest& request) {
  std::string why;
  // No jar is written without -c, or when the request failed with no response head at all. A
  // failed request that did get an answer still keeps the cookies it set.
  if (options.cookieJar.empty() || (!request.error.empty() && request.head.empty())) return why;
  // Mode 0600, because the jar holds cookies.
  static_cast<void>(writeFileAtomically(options.cookieJar, writeCookieFile(request.jar), 0600, why));
  return why;
}

}  // namespace srcpick
