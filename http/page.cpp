/*
 * Fetches a page and decodes its body by its Content-Type charset, supplying scratch header
 * storage when the caller gave none.
 */
#include "http/page.h"

namespace srcpick {

DecodedPage fetchDecodedPage(std::string_view url, const FetchParams& params) {
  Text scratchHeaders;
  FetchParams p = params;
  if (!p.responseHeaders) p.responseHeaders = &scratchHeaders;
  const Bytes body = fetchPage(url, p);
  return decodePage(body.view(), contentTypeOf(*p.responseHeaders).view());
}

}  // namespace srcpick
