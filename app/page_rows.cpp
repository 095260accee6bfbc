#include "app/page_rows.h"

#include <algorithm>

#include "text/text.h"

namespace srcpick {
namespace {

// A cut is looked for this far back from kRowBytes, so that a row ends after
// a space or a tag and the wrap looks like the line's own.
constexpr std::size_t kCutSearch = 256;

// Where to cut the row that starts at `from` of a line whose content ends at
// `lineEnd` (more than kRowBytes on). Bytes below 0x40 are never the second
// byte of a 936 character, so a cut after a space, a tab or '>' is one
// between characters; else the characters are stepped over from the row's
// start.
std::size_t cutPoint(std::string_view page, std::size_t from, std::size_t lineEnd) {
  const std::size_t limit = from + PageRows::kRowBytes;
  for (std::size_t k = limit; k > limit - kCutSearch; --k) {
    const char b = page[k - 1];
    if (b == ' ' || b == '>' || b == '\t') return k;
  }
  std::size_t at = from;
  for (;;) {
    std::size_t width = 1;
    if (isCodePageLead(static_cast<unsigned char>(page[at])) && at + 1 < lineEnd) {
      const auto t = static_cast<unsigned char>(page[at + 1]);
      if (t >= 0x40 && t != 0x7F && t != 0xFF) width = 2;
    }
    if (at + width > limit) return at;
    at += width;
  }
}

}  // namespace

PageRows::PageRows(std::string_view page) : page_(page) {
  const std::size_t n = page.size();
  starts_.reserve(n / 64 + 1);
  std::size_t rowStart = 0;
  std::size_t lf = page.find('\n');
  std::size_t cr = page.find('\r');
  for (;;) {
    const std::size_t lineEnd = std::min({lf, cr, n});
    while (lineEnd - rowStart > kRowBytes) {
      rowStart = cutPoint(page, rowStart, lineEnd);
      starts_.push_back(static_cast<std::uint32_t>(rowStart));
    }
    if (lineEnd == n) break;
    std::size_t after = lineEnd + 1;
    if (page[lineEnd] == '\r' && after < n && page[after] == '\n') ++after;
    starts_.push_back(static_cast<std::uint32_t>(after));
    rowStart = after;
    if (lf < after) lf = page.find('\n', after);
    if (cr < after) cr = page.find('\r', after);
  }
  starts_.shrink_to_fit();
}

std::size_t PageRows::end(std::size_t row) const {
  const std::size_t from = start(row);
  std::size_t to = next(row);
  if (to > from && page_[to - 1] == '\n') --to;
  if (to > from && page_[to - 1] == '\r') --to;
  return to;
}

std::size_t PageRows::rowOf(std::size_t offset) const {
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

}  // namespace srcpick
