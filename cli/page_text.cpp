/*
 * ShownPage passes each piece through its StreamDecoder and then textToUtf8, and hands only
 * non-empty results to the sink. The first showPage cuts a whole page into pieces and drives one
 * ShownPage, marking the final piece as last.
 */
#include "cli/page_text.h"

#include <algorithm>
#include <string>

#include "text/codepage.h"

namespace srcpick {

void ShownPage::take(std::string_view piece, bool last) {
  if (zeroAt()) return;  // the text has ended
  const std::string shown = textToUtf8(decoder_.decode(piece, last));
  if (!shown.empty()) sink_(shown);
}

std::optional<std::size_t> showPage(std::string_view page, Charset charset,
                                    const std::function<void(std::string_view)>& sink,
                                    std::size_t pieceSize) {
  // A pieceSize of zero would never shorten the page; raising it to 1 keeps the loop moving.
  pieceSize = std::max<std::size_t>(pieceSize, 1);
  ShownPage shown(charset, sink);
  // A do-while, so an empty page still gets one take with last set, and the decoder can finish.
  do {
    const std::size_t n = std::min(pieceSize, page.size());
    shown.take(page.substr(0, n), n == page.size());
    page.remove_prefix(n);
  } while (!page.empty() && !shown.zeroAt());
  return shown.zeroAt();
}

void showPage(std::string_view page, const std::function<void(std::string_view)>& sink,
              std::size_t pieceSize) {
  (void)showPage(page, Charset::kUtf8, sink, pieceSize);
}

}  // namespace srcpick
