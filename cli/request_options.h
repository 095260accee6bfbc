// The request options (http/request_options.h) as the commands of srcpick-cli
// carry them out, the same for fetch, extract --url and batch: the files they
// name read before anything is sent (the body's @FILE, -b's cookie file,
// --cacert), one request with curl's --retry rules, and the cookie jar (-c)
// written after it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run.h"
#include "http/cookie_file.h"
#include "http/request_options.h"
#include "http/stream.h"
#include "text/text.h"

namespace srcpick {

// The body the options give: every part in order, joined by '&' as curl
// joins them; "@FILE" read ("@-": standard input). nullopt without a body
// part; an error in `why` (body empty) when a file cannot be read.
[[nodiscard]] std::optional<Bytes> readRequestBody(const RequestOptions& options, const Console& console,
                                                   std::string& why);

// The checks of the options that need no address and no request: the body
// (read into `body`), a proxy text that is not understood, a --cacert that
// cannot be read. "" when all is well.
[[nodiscard]] std::string localProblem(const RequestOptions& options, const Console& console,
                                       std::optional<Bytes>& body);

// -b's word read once: a readable file is a cookie file, whose cookies go to
// `jar`; anything else with a '=' is a cookie text, returned. nullopt with
// `why` when the file cannot be read or is no cookie file, or the word is
// neither; nullopt and `why` empty for a file.
[[nodiscard]] std::optional<std::string> readCookieOption(const std::string& word,
                                                          std::vector<StoredCookie>& jar, std::string& why);

// The cookie text a request to `address` (as fetchPage takes it) sends from a
// cookie file's cookies: those whose domain and path match.
[[nodiscard]] std::string jarCookiesFor(const std::vector<StoredCookie>& jar, std::string_view address);

// The cookies -b gives for `address`: readCookieOption, then jarCookiesFor
// when the word named a file.
[[nodiscard]] std::optional<std::string> cookiesToSend(const std::string& word, std::string_view address,
                                                       std::vector<StoredCookie>& jar, std::string& why);

// Writes `text` to `path` whole or not at all: a temporary file beside it,
// renamed over it once complete, with the given mode. False with `why`.
[[nodiscard]] bool writeFileAtomically(const std::string& path, std::string_view text, unsigned mode,
                                       std::string& why);

// One request as the options describe it, made ready (localProblem and the
// cookies) and then sent with its retries.
struct OptionsRequest {
  // What came back from the last attempt.
  Bytes body;
  std::string error;  // "" on success
  Text head;          // the final response's head
  Text cookies;       // the merged cookie text (fetchPage's `cookies`)
  Text responseCookies;
  bool cookiesGiven = false;      // -b gave cookies, so `cookies` is the merge
  std::vector<StoredCookie> jar;  // -b's file with what the responses set
};

// Reads what the options name for a request to `url` (UTF-8 as typed); ""
// or why no request can be made (exit 2): the address, the body, the proxy,
// --cacert and -b's cookie file.
[[nodiscard]] std::string prepareRequest(const RequestOptions& options, std::string_view url,
                                         const Console& console, std::optional<Bytes>& body,
                                         std::optional<std::string>& cookieText,
                                         std::vector<StoredCookie>& jar);

// Receives one attempt's body as it comes (http/stream.h).
class AttemptSink : public BodySink {
 public:
  // Some of the body is out where it cannot be taken back (or the output
  // failed): no other attempt may follow.
  [[nodiscard]] virtual bool committed() const = 0;
};
// The sink for the next attempt; `mayRetry` says whether another may follow.
using AttemptSinks = std::function<AttemptSink&(bool mayRetry)>;

// Sends the request, again after each attempt that ended as --retry retries
// (each retry said on standard error), with a progress line on a terminal
// unless `quiet`. Given `sinks`, each attempt's body goes to its sink as it
// comes, OptionsRequest::body stays empty, and no attempt follows one whose
// sink is committed.
[[nodiscard]] OptionsRequest sendRequest(const RequestOptions& options, std::string_view url,
                                         const std::optional<Bytes>& body,
                                         const std::optional<std::string>& cookieText,
                                         const std::vector<StoredCookie>& jar, const Console& console,
                                         bool quiet, const AttemptSinks& sinks = {});

// Writes -c's jar after a request that got an answer; "" or why not.
[[nodiscard]] std::string keepCookieJar(const RequestOptions& options, const OptionsRequest& request);

}  // namespace srcpick
