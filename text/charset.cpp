/*
 * Decodes a whole page in the charset that detectCharset picks, leaving out the mark it found.
 */
#include "text/charset.h"

namespace srcpick {

DecodedPage decodePage(std::string_view body, std::string_view contentType) {
  const CharsetChoice choice = detectCharset(body, contentType);
  DecodedPage page = decodeText(body.substr(choice.skip), choice.charset);
  page.source = choice.source;
  // zeroAt counts from after the mark; adding skip makes it an offset into the whole body.
  if (page.zeroAt) *page.zeroAt += choice.skip;
  return page;
}

}  // namespace srcpick
