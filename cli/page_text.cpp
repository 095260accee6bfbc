#include "cli/page_text.h"

#include <cstring>
#include <string>

#include "text/codepage.h"

namespace srcpick {

void showPage(std::string_view page, const std::function<void(std::string_view)>& sink,
              std::size_t pieceSize) {
  page = untilZeroByte(page);
  if (pieceSize == 0) pieceSize = 1;
  while (!page.empty()) {
    std::size_t end = std::min(pieceSize, page.size());
    // Move the cut to just after the next ASCII byte (or to the end).
    while (end < page.size() && static_cast<unsigned char>(page[end - 1]) >= 0x80) ++end;
    const std::string shown = textToUtf8(utf8ToGbk(page.substr(0, end)));
    if (!shown.empty()) sink(shown);
    page.remove_prefix(end);
  }
}

}  // namespace srcpick
