// The rows a page of code-page-936 bytes is shown in by the source box: one
// row per line, and a line longer than kRowBytes cut into rows of at most
// that many bytes (after a space or a tag near the cut when there is one,
// never inside a character). The row starts are found in one pass of memchr
// over the page; nothing is converted, so a 100 MB page is indexed in tens
// of milliseconds and the box converts only the rows it paints.
//
// A row's content is [start, end); the line end after it (CR LF, LF or CR,
// nothing for a cut) lies in [end, next start). An empty page, and a page
// that ends in a line end, end with an empty row, as an editor shows them.
//   PageRows r("ab\r\ncd\re");  r.count() == 3;  r.end(0) == 2;  r.start(1) == 4
//   r.rowOf(3) == 0 (the LF belongs to the line it ends)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace srcpick {

class PageRows {
 public:
  // Rows hold at most this many bytes; a QTextLayout of one stays cheap.
  static constexpr std::size_t kRowBytes = 2048;

  PageRows() = default;
  // `page` must outlive the index (it keeps a view of it) and hold less
  // than 4 GiB.
  explicit PageRows(std::string_view page);

  [[nodiscard]] std::size_t count() const { return starts_.size(); }
  [[nodiscard]] std::size_t start(std::size_t row) const { return starts_[row]; }
  // Where the row's content ends: before its line end, if any.
  [[nodiscard]] std::size_t end(std::size_t row) const;
  // Where the next row starts (the page's size after the last row).
  [[nodiscard]] std::size_t next(std::size_t row) const {
    return row + 1 < starts_.size() ? starts_[row + 1] : page_.size();
  }
  // Whether a line end follows the row's content (not a cut, not the end).
  [[nodiscard]] bool endsLine(std::size_t row) const { return end(row) < next(row); }
  // The row that holds byte `offset` (a line end belongs to the row it ends;
  // a cut belongs to the row after it); the last row for the page's end.
  [[nodiscard]] std::size_t rowOf(std::size_t offset) const;

 private:
  std::string_view page_;
  std::vector<std::uint32_t> starts_{0};
};

}  // namespace srcpick
