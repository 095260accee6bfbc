#include "cli/request_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/source_file.h"
#include "http/http_date.h"
#include "http/url.h"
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
  std::string_view name = line.substr(0, colon == std::string_view::npos ? 0 : colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

bool hasHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    if (sameNoCase(headerName(line), name)) return true;
  }
  return false;
}

}  // namespace

std::string canonicalHeader(std::string_view line) {
  static constexpr std::array<std::string_view, 5> kDefaults = {"Accept", "Content-Type", "Referer",
                                                                "User-Agent", "Cookie"};
  const std::string_view name = headerName(line);
  for (const std::string_view canonical : kDefaults) {
    if (sameNoCase(name, canonical)) return std::string(canonical) + std::string(line.substr(name.size()));
  }
  return std::string(line);
}

std::string requestHeaders(const FetchOptions& options) {
  std::vector<std::string> lines;
  for (const std::string& line : options.headerLines) lines.push_back(canonicalHeader(line));
  const CurlRequest& r = options.request;
  std::vector<std::string> added;
  if (r.userAgent && !hasHeader(lines, "User-Agent")) added.push_back("User-Agent: " + *r.userAgent);
  if (r.referer && !hasHeader(lines, "Referer")) added.push_back("Referer: " + *r.referer);
  if (r.user && !hasHeader(lines, "Authorization"))
    added.push_back("Authorization: " + basicAuthorization(*r.user));
  lines.insert(lines.end(), added.begin(), added.end());
  std::string block;
  for (const std::string& line : lines) {
    if (!block.empty()) block += "\r\n";
    block += line;
  }
  return block;
}

std::optional<std::string> cookiesToSend(const std::string& word, std::string_view address,
                                         std::vector<StoredCookie>& jar, std::string& why) {
  SourceFile file;
  if (!word.empty() && file.load(word)) {
    CookieFileRead read = readCookieFile(file.view());
    if (!read.error.empty()) {
      why = "bad cookie file " + word + ": " + read.error;
      return std::nullopt;
    }
    jar = std::move(read.cookies);
    const Text host = urlHost(address);
    const bool secure = sameNoCase(address.substr(0, std::min<std::size_t>(address.size(), 6)), "https:");
    return cookieTextFor(jar, host.view(), urlPath(address).view(), secure, std::time(nullptr));
  }
  if (word.find('=') == std::string::npos && !word.empty()) {
    why = "cannot read cookie file " + word + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return word;
}

bool writeFileAtomically(const std::string& path, std::string_view text, unsigned mode, std::string& why) {
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    why = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = ::fchmod(fd, mode) == 0;
  for (std::size_t at = 0; ok && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  const int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  why = "cannot write " + path + ": " + std::strerror(ok ? errno : saved);
  ::unlink(temporary.c_str());
  return false;
}

int statusOf(std::string_view head) {
  const auto space = head.find(' ');
  if (!head.starts_with("HTTP/") || space == std::string_view::npos || head.size() < space + 4) return 0;
  int status = 0;
  for (const char c : head.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

std::optional<double> retryAfter(std::string_view error, std::string_view head, double backoff,
                                 std::int64_t now) {
  const int status = statusOf(head);
  const bool transientStatus =
      status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
  // libcurl's reasons for a timeout and for a connection that could not be
  // made or broke before any answer.
  static constexpr std::array<std::string_view, 5> kTransient = {"imeout", "timed out", "Failed to connect",
                                                                 "Could not connect", "Connection refused"};
  bool transient = transientStatus;
  if (!transient && !error.empty() && status == 0) {
    for (const std::string_view word : kTransient)
      transient = transient || error.find(word) != std::string_view::npos;
    transient = transient || error.find("Empty reply") != std::string_view::npos ||
                error.find("reset") != std::string_view::npos;
  }
  if (!transient) return std::nullopt;
  // Retry-After: seconds or an HTTP date.
  for (std::size_t at = 0; at < head.size();) {
    auto end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(at, end - at);
    at = end + 2;
    if (!sameNoCase(headerName(line), "Retry-After")) continue;
    std::string_view value = line.substr(line.find(':') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos &&
        value.size() < 10)
      return std::stod(std::string(value));
    if (const std::optional<std::int64_t> when = parseHttpDate(value))
      return static_cast<double>(std::max<std::int64_t>(*when - now, 0));
  }
  return backoff;
}

}  // namespace srcpick
