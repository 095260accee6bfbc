// The libcurl side of a fetch: one request, with its redirect chain, on one
// easy handle. PageTransfer is the one place an easy handle is built from a
// request; fetchPage performs it, and a loop over a curl multi handle may
// drive many at once:
//
//   PageTransfer t(url, params);
//   while (t.ready()) t.hopDone(curl_easy_perform(t.handle()));
//   Bytes body = t.finish();
//
// (With a multi handle: add t.handle() while t.ready(); when the multi says
// it is done, remove it and call t.hopDone with its result.)
//
// Given a BodySink (http/stream.h), the transfer hands it the body as it
// comes instead of keeping it, and finish() returns nothing.
//
// Part of srcpick::http_transfer, the only library of http/ that includes and
// links libcurl.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string_view>
#include <utility>

#include "http/fetch_params.h"
#include "http/stream.h"
#include "text/text.h"

namespace srcpick {

// A receiver that keeps the whole body, grown once to the size the response
// announces (up to 1 GiB) and by amortised appends beyond it.
class BodyBuffer final : public BodySink {
 public:
  bool begin(std::string_view head, long long length) override;
  bool take(std::string_view piece) override;
  [[nodiscard]] Bytes take() { return std::move(body_); }

 private:
  Bytes body_;
};

class PageTransfer {
 public:
  // Plans the request as fetchPage does and sets up its handle for the first
  // hop. When no request can be made (libcurl not ready, an address, port or
  // proxy refused) it is not ready() and nothing the caller gave is touched;
  // otherwise the caller's header block and post body are written now.
  // `params` is copied; the variables it points to, and `sink`, must outlive
  // the transfer. Without a sink the body is kept for finish().
  PageTransfer(std::string_view url, const FetchParams& params, BodySink* sink = nullptr);
  ~PageTransfer();
  PageTransfer(const PageTransfer&) = delete;
  PageTransfer& operator=(const PageTransfer&) = delete;

  // A hop is set up on handle() and waits to be performed.
  [[nodiscard]] bool ready() const;
  [[nodiscard]] CURL* handle() const;

  // The handle's transfer of the current hop ended with `code`. Sets up the
  // next hop when the answer is a redirect to follow (ready() again).
  void hopDone(CURLcode code);

  // Writes the response into the caller's variables (as fetchPage describes)
  // and returns the body of the last response ("" when a sink took it).
  [[nodiscard]] Bytes finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace srcpick
