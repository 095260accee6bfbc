// One request whose body is handed over piece by piece as it arrives, for
// bodies too big to hold: a program that writes a page out, or decodes it,
// never keeps more than a piece of it. fetchPage (http/fetch.h) is this with
// a receiver that keeps the whole body.
//
// Part of srcpick::http_transfer, the library that links libcurl.
#pragma once

#include <string_view>

#include "http/fetch_params.h"

namespace srcpick {

// Receives the body of the response that fetchPage would return.
class BodySink {
 public:
  virtual ~BodySink() = default;

  // The response whose body follows: its head as `responseHeaders` gets it
  // and the size it announces (-1 when it announces none). Called once,
  // before the first piece, also when the body is empty; not called when no
  // response arrived. False stops the transfer, as `take` does.
  virtual bool begin(std::string_view head, long long length) = 0;

  // The next bytes of the body, never empty. False stops the transfer: it
  // then fails with the reason "the receiver of the body stopped the
  // transfer", and no more pieces come.
  virtual bool take(std::string_view piece) = 0;
};

// Performs the request exactly as fetchPage does and writes every variable
// `params` names as fetchPage writes them, but gives the body to `sink`
// instead of returning it. Only the answer fetchPage would return is given:
// the bodies of redirects that are followed are not. A transfer that fails
// part way has given the pieces that came; `error` says why it failed.
//   struct Out : BodySink { ... };   // writes each piece to a file
//   Out out;
//   streamPage("http://a.host.tld/big.bin", {}, out);
void streamPage(std::string_view url, const FetchParams& params, BodySink& sink);

}  // namespace srcpick
