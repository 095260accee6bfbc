// What fetch makes of curl's request options before and after the request:
// the header block (header names in any case, -A, -e, -u), cookies from a
// cookie file or text (-b) and the jar written after it (-c), the output file
// (-o) and the retry rules (--retry).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "http/cookie_file.h"
#include "text/text.h"

namespace srcpick {

// `line` with its name spelled as fetchPage spells its defaults when it is
// any case of Accept, Content-Type, Referer, User-Agent or Cookie, so that
// it replaces that default.   canonicalHeader("content-type: a") == "Content-Type: a"
[[nodiscard]] std::string canonicalHeader(std::string_view line);

// The header block of the options: the -H lines (canonicalHeader), then
// User-Agent (-A), Referer (-e) and Authorization: Basic (-u) unless an -H
// line gives that header; joined by CR LF.
[[nodiscard]] std::string requestHeaders(const FetchOptions& options);

// The cookies -b gives for `address` (as fetchPage takes it): a readable
// file is a cookie file, whose cookies for that host and path are chosen
// (and kept in `jar`); anything else with a '=' is a cookie text. nullopt
// with `why` when the file cannot be read or is no cookie file, or the word
// is neither.
[[nodiscard]] std::optional<std::string> cookiesToSend(const std::string& word, std::string_view address,
                                                       std::vector<StoredCookie>& jar, std::string& why);

// Writes `text` to `path` whole or not at all: a temporary file beside it,
// renamed over it once complete, with the given mode. False with `why`.
[[nodiscard]] bool writeFileAtomically(const std::string& path, std::string_view text, unsigned mode,
                                       std::string& why);

// Whether an attempt that ended so is tried again under curl's --retry
// rules (a timeout, a failed connection, or the status 408, 429, 500, 502,
// 503 or 504), and after how many seconds: the response's Retry-After (in
// seconds or as a date, against `now`) when it gives one, else `backoff`.
[[nodiscard]] std::optional<double> retryAfter(std::string_view error, std::string_view head, double backoff,
                                               std::int64_t now);

// The status of a response head ("HTTP/1.1 404 Not Found" -> 404), 0 when none.
[[nodiscard]] int statusOf(std::string_view head);

}  // namespace srcpick
