/*
 * Maps command-line request options onto fetchPage's parameters and a CR LF header block, and
 * encodes Basic credentials. It also decides, under curl-style --retry rules, whether and after
 * how long a failed attempt is tried again. Header names are compared ASCII case-insensitively.
 * requestHeaders first gives each given line canonical spelling, so that its own presence checks
 * and fetchPage's defaults see one name. retryAfter and retryNote both read the status through
 * statusOf of the response head.
 */
#include "http/request_options.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "http/http_date.h"
#include "text/ascii.h"

namespace srcpick {
namespace {

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

std::string_view headerName(std::string_view line) {
  const auto colon = line.find(':');
  // A line with no ':' has an empty name and so matches no header. Blanks before the colon are
  // dropped, so "Accept :x" is named "Accept".
  std::string_view name = line.substr(0, colon == std::string_view::npos ? 0 : colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

bool hasHeader(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(),
                     [name](const std::string& line) { return sameNoCase(headerName(line), name); });
}

// At least 1 ms, and at most about 11 days: far beyond any transfer, and
// within a long.
long milliseconds(double seconds) { return std::max(1L, static_cast<long>(std::min(seconds, 1e6) * 1000)); }

}  // namespace

std::string RequestOptions::effectiveMethod() const {
  if (!method.empty()) return method;
  if (head) return "HEAD";
  // Any data part, even an empty one, makes POST here, whereas applyRequestOptions decides by
  // whether a body size is given at all.
  return data.empty() ? "GET" : "POST";
}

std::string canonicalHeader(std::string_view line) {
  static constexpr std::array<std::string_view, 5> kDefaults = {"Accept", "Content-Type", "Referer",
                                                                "User-Agent", "Cookie"};
  const std::string_view name = headerName(line);
  for (const std::string_view canonical : kDefaults) {
    // Only the name is respelled; the rest is kept as typed. For example, "content-type : a"
    // becomes "Content-Type : a".
    if (sameNoCase(name, canonical)) return std::string(canonical) + std::string(line.substr(name.size()));
  }
  return std::string(line);
}

std::string requestHeaders(const RequestOptions& options, std::span<const std::string> given) {
  std::vector<std::string> lines;
  for (const std::string& line : given) lines.push_back(canonicalHeader(line));
  std::vector<std::string> added;
  // The presence checks run on the canonicalized given lines, so a header typed in any case keeps
  // the option from being added. The added lines follow all given lines.
  if (options.userAgent && !hasHeader(lines, "User-Agent"))
    added.push_back("User-Agent: " + *options.userAgent);
  if (options.referer && !hasHeader(lines, "Referer")) added.push_back("Referer: " + *options.referer);
  if (options.user && !hasHeader(lines, "Authorization"))
    added.push_back("Authorization: " + basicAuthorization(*options.user));
  lines.insert(lines.end(), added.begin(), added.end());
  std::string block;
  for (const std::string& line : lines) {
    if (!block.empty()) block += "\r\n";
    block += line;
  }
  return block;
}

void applyRequestOptions(const RequestOptions& options, std::optional<std::size_t> bodySize,
                         FetchParams& params) {
  // A body size of nullopt means no body, while a size of 0 is still a body and still makes POST.
  const std::string method = !options.method.empty() ? options.method
                             : options.head          ? "HEAD"
                             : bodySize              ? "POST"
                                                     : "GET";
  params.method = method == "POST"   ? HttpMethod::kPost
                  : method == "HEAD" ? HttpMethod::kHead
                                     : HttpMethod::kGet;
  // Any other method, or a GET that carries a body, goes out as curl sends it.
  params.customMethod = method != "GET" && method != "POST" && method != "HEAD" ? method
                        : method == "GET" && bodySize.value_or(0) > 0           ? "GET"
                                                                                : "";
  params.noRedirect = options.noRedirect;
  params.proxy = Text(std::string_view(options.proxy));
  params.caFile = options.caFile;
  params.insecure = options.insecure;
  params.compressed = options.compressed;
  params.http2 = options.httpVersion == HttpVersionChoice::kHttp2;
  // 0 is no limit, as curl reads --max-time 0.
  params.maxTimeMs = options.maxTime && *options.maxTime > 0 ? milliseconds(*options.maxTime) : 0;
  params.maxFileSize = options.maxFileSizeOrDefault();
  // Connect timeouts use the same rule, so 0 or absent gives 0.
  params.connectTimeoutMs =
      options.connectTimeout && *options.connectTimeout > 0 ? milliseconds(*options.connectTimeout) : 0;
}

std::string basicAuthorization(std::string_view userAndPassword) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "Basic ";
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(userAndPassword[k]); };
  // Each full group of three bytes becomes four alphabet characters, taken six bits at a time from
  // the 24-bit value.
  for (; i + 2 < userAndPassword.size(); i += 3) {
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A leftover of two bytes gives three characters and one '=', and one byte gives two characters
  // and "==". For example, "ab" gives "YWI=" and "a" gives "YQ==".
  if (const std::size_t left = userAndPassword.size() - i; left > 0) {
    const unsigned v = (byte(i) << 16) | (left == 2 ? byte(i + 1) << 8 : 0u);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<int> statusOf(std::string_view head) {
  if (!head.starts_with("HTTP/")) return std::nullopt;
  const auto space = head.find(' ');
  // At least three characters must follow the first space. For example, "HTTP/2 200" reads as 200,
  // while "HTTP/1.1 20" gives nullopt.
  if (space == std::string_view::npos || head.size() < space + 4) return std::nullopt;
  int status = 0;
  for (const char c : head.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return std::nullopt;
    status = status * 10 + (c - '0');
  }
  return status;
}

std::optional<double> retryAfter(std::string_view error, std::string_view head, double backoff,
                                 std::int64_t now) {
  const int status = statusOf(head).value_or(0);
  const bool transientStatus =
      status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
  // libcurl's reasons for a timeout and for a connection that could not be
  // made or broke before any answer.
  static constexpr std::array<std::string_view, 7> kTransient = {
      "imeout",      "timed out", "Failed to connect", "Could not connect", "Connection refused",
      "Empty reply", "reset"};
  bool transient = transientStatus;
  // Error words are checked only when no status line was read, so a response that has a status is
  // judged by that status alone. "imeout" matches both "Timeout" and "timeout".
  if (!transient && !error.empty() && status == 0) {
    for (const std::string_view word : kTransient)
      transient = transient || error.find(word) != std::string_view::npos;
  }
  if (!transient) return std::nullopt;
  // Retry-After: seconds or an HTTP date.
  for (std::size_t at = 0; at < head.size();) {
    auto end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(at, end - at);
    // Stepping past the last line leaves at beyond the size, which ends the loop.
    at = end + 2;
    if (!sameNoCase(headerName(line), "Retry-After")) continue;
    std::string_view value = line.substr(line.find(':') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // A value of digits only, at most nine of them, is taken as seconds. For example,
    // "Retry-After: 120" gives 120.
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos &&
        value.size() < 10)
      return std::stod(std::string(value));
    // A date already past gives 0 rather than a negative wait. The first usable Retry-After line
    // decides.
    if (const std::optional<std::int64_t> when = parseHttpDate(value))
      return static_cast<double>(std::max<std::int64_t>(*when - now, 0));
  }
  // A transient failure with no usable Retry-After waits for the caller's backoff.
  return backoff;
}

std::string retryNote(double wait, int attempt, int attempts, std::string_view error, std::string_view head) {
  char seconds[32];
  // %g drops a trailing ".0", so a wait of 2.0 reads "2" and 0.5 reads "0.5".
  std::snprintf(seconds, sizeof seconds, "%g", wait);
  const std::optional<int> status = statusOf(head);
  // The reason is the answered status when the head has a status line, and the error text
  // otherwise.
  return std::string("retrying in ") + seconds + " s (try " + std::to_string(attempt) + " of " +
         std::to_string(attempts) +
         "): " + (status ? "the server answered " + std::to_string(*status) : std::string(error));
}

}  // namespace srcpick
