#include "http/fetch.h"

#include "http/transfer.h"
#include "text/primitives.h"

namespace srcpick {

Bytes fetchPage(std::string_view url, const FetchParams& params) {
  PageTransfer transfer(url, params);
  while (transfer.ready()) transfer.hopDone(curl_easy_perform(transfer.handle()));
  return transfer.finish();
}

Text fetchPageText(std::string_view url) { return bytesToText(fetchPage(url)); }

}  // namespace srcpick
