// The options of one request as a command line gives them: the same set for
// every command that makes requests (fetch, extract --url, batch, and a
// copied "curl ..." line), read by one parser and turned into fetchPage's
// parameters by one function, so that a request goes out the same whichever
// command sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/fetch_params.h"

namespace srcpick {

// One piece of the request body, in the order given.
struct DataPart {
  enum class Kind {
    kAscii,      // -d/--data/--data-ascii: "@FILE" is the file without CR and LF
    kRaw,        // --data-raw: the text as it is
    kBinary,     // --data-binary: "@FILE" is the file byte for byte
    kUrlencode,  // --data-urlencode: "text", "=text", "name=text", "@FILE", "name@FILE"
  };
  Kind kind = Kind::kAscii;
  std::string value;
};

enum class HttpVersionChoice { kDefault, kHttp11, kHttp2 };

struct RequestOptions {
  std::string method;                // -X as given, upper-cased; "" when not given
  bool head = false;                 // -I, --head
  std::vector<std::string> headers;  // -H lines as given, in order
  std::vector<DataPart> data;        // -d and its kin, in order
  // -b: a cookie text ("a=1; b=2") or the name of a cookie file; the
  // caller tells them apart (a readable file is a file).
  std::optional<std::string> cookie;
  std::string cookieJar;                 // -c FILE
  std::optional<std::string> user;       // -u USER:PASSWORD
  std::optional<std::string> referer;    // -e
  std::optional<std::string> userAgent;  // -A, --user-agent
  std::string proxy;                     // -x
  std::string caFile;                    // --cacert
  bool compressed = false;
  bool insecure = false;    // -k
  bool noRedirect = false;  // --no-redirect
  HttpVersionChoice httpVersion = HttpVersionChoice::kDefault;
  std::optional<double> maxTime;         // --max-time, -m (seconds; 0: no limit)
  std::optional<double> connectTimeout;  // --connect-timeout (seconds)
  int retry = 0;                         // --retry
  std::optional<double> retryMaxTime;    // --retry-max-time (seconds; 0: no limit)
  // --max-filesize: the most bytes a body, or a body's source file, may
  // have (0: no limit); not given: FetchParams' default.
  std::optional<long long> maxFileSize;

  // --max-filesize, or the default.
  [[nodiscard]] long long maxFileSizeOrDefault() const { return maxFileSize.value_or(kDefaultMaxFileSize); }

  // The method that goes out: -X, else HEAD for -I, POST with a body, GET.
  [[nodiscard]] std::string effectiveMethod() const;
};

// `line` with its name spelled as fetchPage spells its defaults when it is
// any case of Accept, Content-Type, Referer, User-Agent or Cookie, so that
// it replaces that default.   canonicalHeader("content-type: a") == "Content-Type: a"
[[nodiscard]] std::string canonicalHeader(std::string_view line);

// The header block of a request: `lines` (the -H lines, or those that stand
// for them) through canonicalHeader, then User-Agent (-A), Referer (-e) and
// Authorization: Basic (-u) of `options` unless a line gives that header;
// joined by CR LF.
[[nodiscard]] std::string requestHeaders(const RequestOptions& options, std::span<const std::string> lines);

// fetchPage's parameters for `options` with a body of `bodySize` bytes
// (nullopt: no body at all): the method (-X; else HEAD with -I, POST with a
// body, GET; a method other than GET, POST and HEAD, or a GET with a body,
// as curl sends it), proxy, TLS, redirects, compression, HTTP version and
// time limits. Headers, cookies and the body itself are the caller's to set.
void applyRequestOptions(const RequestOptions& options, std::optional<std::size_t> bodySize,
                         FetchParams& params);

// "Basic " + base64 of "user:password".   basicAuthorization("a:b") == "Basic YTpi"
[[nodiscard]] std::string basicAuthorization(std::string_view userAndPassword);

// The status of a response head ("HTTP/1.1 404 Not Found" -> 404); nullopt
// when it starts with no status line.
[[nodiscard]] std::optional<int> statusOf(std::string_view head);

// Whether an attempt that ended so is tried again under curl's --retry
// rules (a timeout, a failed connection, or the status 408, 429, 500, 502,
// 503 or 504), and after how many seconds: the response's Retry-After (in
// seconds or as a date, against `now`) when it gives one, else `backoff`.
[[nodiscard]] std::optional<double> retryAfter(std::string_view error, std::string_view head, double backoff,
                                               std::int64_t now);

// "retrying in 2 s (try 2 of 4): the server answered 503": the note said
// before attempt `attempt` of `attempts`, after an attempt that ended with
// `error` and `head`.
[[nodiscard]] std::string retryNote(double wait, int attempt, int attempts, std::string_view error,
                                    std::string_view head);

}  // namespace srcpick
