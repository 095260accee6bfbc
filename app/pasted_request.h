// The way between the window and scripts.
//
// Out: the work in the window as one srcpick-cli command line that pastes
// into bash as it is (every word shell-quoted). A plain address becomes
//   srcpick-cli extract --url 'https://h.tld/?a=1&b=2' -B 'id=' -A ';'
// and a request taken from a pasted curl line adds its method, headers,
// cookies and body as extract's request options:
//   srcpick-cli extract --url URL -X PUT -H 'X-Token: 1' -b 'sid=7' --data-raw 'q=1' -B … -A …
//
// In: a "Copy as cURL" line pasted into the address box is read by the
// copied-command parser of the HTTP layer; the window then shows the address
// alone and the next fetch of that address sends the request's method,
// headers, cookies and body. Accept-Encoding is left out: the window reads
// bodies as they come and would get bytes it cannot show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/fetch.h"
#include "text/text.h"

namespace srcpick {

// What a pasted curl line asks for beyond the address (UTF-8 texts).
struct PastedRequest {
  std::string url;
  std::string method;  // GET, POST or HEAD
  std::vector<std::string> headers;
  std::string cookie;
  std::string body;
  bool hasBody = false;
};

// A word as bash reads it back unchanged: as it is when it holds only
// letters, digits and _@%+=:,./-, else in single quotes ('\'' for a quote).
//   shellQuote("id=") == "id=";  shellQuote("a b") == "'a b'";  shellQuote("it's") == "'it'\\''s'"
[[nodiscard]] std::string shellQuote(std::string_view word);

// The command line for the window's address, markers (UTF-8) and the
// request pasted for that address, if any.
[[nodiscard]] std::string scriptLine(std::string_view address, std::string_view before,
                                     std::string_view after, const PastedRequest* request);

// Reads a pasted line: a request when it is a curl command line that the
// parser takes and whose method the window can send (GET, POST, HEAD) and
// whose body needs no file; nullopt otherwise (`why` says why, when it was
// a curl line at all).
[[nodiscard]] std::optional<PastedRequest> readPastedCurl(std::string_view line, std::string& why);

// Whether `text` looks like a curl command line at all.
[[nodiscard]] bool looksLikeCurl(std::string_view text);

// The fetch parameters of `request`: method, the header block, the cookie
// text and the body. The Text objects live in `storage`.
struct RequestStorage {
  Text headers;
  Text cookies;
  Bytes body;
};
void applyRequest(const PastedRequest& request, FetchParams& params, RequestStorage& storage);

}  // namespace srcpick
