#include "cli/page_text.h"

#include <algorithm>
#include <string>

#include "text/codepage.h"

namespace srcpick {

std::optional<std::size_t> showPage(std::string_view page, Charset charset,
                                    const std::function<void(std::string_view)>& sink,
                                    std::size_t pieceSize) {
  pieceSize = std::max<std::size_t>(pieceSize, 1);
  PageDecoder decoder(charset);
  do {
    const std::size_t n = std::min(pieceSize, page.size());
    const std::string shown = textToUtf8(decoder.decode(page.substr(0, n), n == page.size()));
    if (!shown.empty()) sink(shown);
    page.remove_prefix(n);
  } while (!page.empty() && !decoder.zeroAt());
  return decoder.zeroAt();
}

void showPage(std::string_view page, const std::function<void(std::string_view)>& sink,
              std::size_t pieceSize) {
  (void)showPage(page, Charset::kUtf8, sink, pieceSize);
}

}  // namespace srcpick
