/*
 * Runs every hop of a PageTransfer with blocking curl_easy_perform, then finish writes the
 * caller's variables and error.
 */
#include "http/stream.h"

#include "http/transfer.h"

namespace srcpick {

void streamPage(std::string_view url, const FetchParams& params, BodySink& sink) {
  PageTransfer transfer(url, params, &sink);
  while (transfer.ready()) transfer.hopDone(curl_easy_perform(transfer.handle()));
  static_cast<void>(transfer.finish());
}

}  // namespace srcpick
