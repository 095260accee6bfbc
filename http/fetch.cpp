/*
 * Gathers every piece streamPage hands over into one buffer and returns it whole; fetchPageText
 * converts that body to text.
 */
#include "http/fetch.h"

#include "http/stream.h"
#include "http/transfer.h"
#include "text/primitives.h"

namespace srcpick {

Bytes fetchPage(std::string_view url, const FetchParams& params) {
  BodyBuffer body;
  streamPage(url, params, body);
  return body.take();
}

Text fetchPageText(std::string_view url) { return bytesToText(fetchPage(url)); }

}  // namespace srcpick
