// The state of a source box that shows a page from its bytes (see
// app/text_box.h): the page and its rows, the caret and the selection as
// byte offsets, the top line on screen, and the rows laid out lately. Only
// the box's two source files include it.
//
// A row is converted to UTF-16 and laid out only when it is painted or a
// position in it is asked for; a few hundred laid-out rows are kept. The
// caret and the selection never stand inside a character or between CR and
// LF.
#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/page_rows.h"
#include "app/text_box.h"
#include "app/text_model.h"
#include "text/codepage.h"
#include "text/text.h"

namespace srcpick {
namespace page_view {

// The margin a plain-text document keeps around its text, so that a page
// looks as the same text in the document does.
constexpr qreal kMargin = 4;
// Laid-out rows kept at most; more are dropped all at once.
constexpr std::size_t kRowsKept = 512;

}  // namespace page_view

struct TextBox::PageState {
  struct Row {
    QString shown;
    std::vector<std::uint32_t> bytes;  // byte offset in the row of each unit, and the row's length
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;
  };
  // A place in the rows as laid out: a row and a line of its layout.
  struct Line {
    std::size_t row = 0;
    int line = 0;
  };

  std::shared_ptr<const Text> text;
  PageRows rows;
  std::size_t anchor = 0;
  std::size_t caret = 0;
  Line top;
  bool dragging = false;
  bool movingBar = false;  // the box itself moves the scroll bar
  qreal goalX = -1;        // where Up and Down keep the caret
  std::unordered_map<std::size_t, Row> cache;
  qreal width = -1;
  QFont font;
  qreal tabStop = 80;

  [[nodiscard]] std::string_view view() const { return text->view(); }

  // Lays rows out anew when the box's width, font or tabs changed.
  void configure(qreal boxWidth, const QFont& boxFont, qreal boxTabStop) {
    if (boxWidth == width && boxFont == font && boxTabStop == tabStop) return;
    cache.clear();
    width = boxWidth;
    font = boxFont;
    tabStop = boxTabStop;
  }

  static bool before(Line a, Line b) { return a.row < b.row || (a.row == b.row && a.line < b.line); }

  // Scrolls so that the lines from `first` to `last` of the selection are
  // shown (as many as `lines` allow, from the first). `centre` puts some
  // context above them when they were out of view.
  void show(Line first, Line last, int lines, bool centre) {
    const Line lastShown = moved(top, lines - 1);
    if (!before(first, top) && !before(lastShown, last)) return;
    if (centre) {
      top = moved(first, -(lines / 3));
      if (before(moved(top, lines - 1), last)) top = first;
    } else if (before(first, top)) {
      top = first;
    } else {
      top = moved(last, -(lines - 1));
    }
  }

  const Row& row(std::size_t r) {
    const auto found = cache.find(r);
    if (found != cache.end()) return found->second;
    if (cache.size() >= page_view::kRowsKept) cache.clear();
    Row& out = cache[r];
    const std::string_view bytes = view().substr(rows.start(r), rows.end(r) - rows.start(r));
    out.shown.resize(static_cast<qsizetype>(bytes.size()));
    auto* units = reinterpret_cast<char16_t*>(out.shown.data());
    const std::size_t n = textToUtf16Into(bytes, units);
    out.shown.truncate(static_cast<qsizetype>(n));
    out.bytes.resize(n + 1);
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
      out.bytes[i] = static_cast<std::uint32_t>(at);
      // A lead byte the conversion could not pair stands alone as U+FFFD.
      const bool pair = isCodePageLead(static_cast<unsigned char>(bytes[at])) && at + 1 < bytes.size() &&
                        units[i] != u'\uFFFD';
      at += pair ? 2 : 1;
      if (breaksParagraph(QChar(units[i]))) units[i] = u'?';
    }
    out.bytes[n] = static_cast<std::uint32_t>(bytes.size());
    out.layout = std::make_unique<QTextLayout>(out.shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(tabStop);
    out.layout->setTextOption(option);
    out.layout->setCacheEnabled(true);
    out.layout->beginLayout();
    for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, out.height));
      out.height += line.height();
    }
    out.layout->endLayout();
    return out;
  }

  [[nodiscard]] int lineCount(std::size_t r) { return std::max(1, row(r).layout->lineCount()); }

  // The unit of row `r` at byte `pos` (clamped to the row's content).
  int unitAt(std::size_t r, std::size_t pos) {
    const Row& w = row(r);
    const std::size_t rel = std::min(pos, rows.end(r)) - std::min(pos, rows.start(r));
    return static_cast<int>(std::lower_bound(w.bytes.begin(), w.bytes.end(), rel) - w.bytes.begin());
  }
  std::size_t byteAt(std::size_t r, int unit) {
    const Row& w = row(r);
    unit = std::clamp(unit, 0, static_cast<int>(w.bytes.size()) - 1);
    return rows.start(r) + w.bytes[static_cast<std::size_t>(unit)];
  }

  Line lineOf(std::size_t pos) {
    const std::size_t r = rows.rowOf(pos);
    const QTextLine line = row(r).layout->lineForTextPosition(unitAt(r, pos));
    return {r, line.isValid() ? line.lineNumber() : lineCount(r) - 1};
  }

  // `from` moved by `n` lines, stopping at the first and the last.
  Line moved(Line from, int n) {
    while (n > 0) {
      if (from.line + 1 < lineCount(from.row)) {
        ++from.line;
      } else if (from.row + 1 < rows.count()) {
        ++from.row;
        from.line = 0;
      } else {
        break;
      }
      --n;
    }
    while (n < 0) {
      if (from.line > 0) {
        --from.line;
      } else if (from.row > 0) {
        --from.row;
        from.line = lineCount(from.row) - 1;
      } else {
        break;
      }
      ++n;
    }
    return from;
  }

  // The y of row `r`'s top in the viewport, walking from the top row.
  [[nodiscard]] qreal topY() {
    const QTextLine line = row(top.row).layout->lineAt(top.line);
    return page_view::kMargin - (line.isValid() ? line.y() : 0);
  }

  // The byte under a viewport point.
  std::size_t hit(QPointF point) {
    qreal y = topY();
    std::size_t r = top.row;
    while (r + 1 < rows.count() && point.y() >= y + row(r).height) {
      y += row(r).height;
      ++r;
    }
    const QTextLayout& layout = *row(r).layout;
    const qreal local = point.y() - y;
    int n = r == top.row ? top.line : 0;
    while (n + 1 < layout.lineCount() && local >= layout.lineAt(n + 1).y()) ++n;
    const QTextLine line = layout.lineAt(n);
    return line.isValid() ? byteAt(r, line.xToCursor(point.x() - page_view::kMargin)) : rows.start(r);
  }

  // One character on from `pos`; a line end is one step.
  std::size_t stepCharacter(std::size_t pos, bool forward) {
    const std::size_t r = rows.rowOf(pos);
    if (forward) {
      if (pos >= rows.end(r)) return r + 1 < rows.count() ? rows.start(r + 1) : pos;
      return byteAt(r, unitAt(r, pos) + 1);
    }
    if (pos > rows.end(r)) return rows.end(r);
    if (pos > rows.start(r)) return byteAt(r, unitAt(r, pos) - 1);
    if (r == 0) return pos;
    if (rows.endsLine(r - 1)) return rows.end(r - 1);
    return byteAt(r - 1,
                  static_cast<int>(row(r - 1).bytes.size()) - 2);  // a cut: the last character before it
  }

  // `n` lines up or down from `pos`, keeping the caret's x.
  std::size_t stepLines(std::size_t pos, int n) {
    const Line from = lineOf(pos);
    const QTextLine line = row(from.row).layout->lineAt(from.line);
    if (goalX < 0) goalX = line.isValid() ? line.cursorToX(unitAt(from.row, pos)) : 0;
    const Line to = moved(from, n);
    if (to.row == from.row && to.line == from.line) return n < 0 ? rows.start(0) : view().size();
    const QTextLine target = row(to.row).layout->lineAt(to.line);
    return target.isValid() ? byteAt(to.row, target.xToCursor(goalX)) : rows.start(to.row);
  }

  // The start or the end of the laid-out line at `pos`.
  std::size_t lineEdge(std::size_t pos, bool end) {
    const Line at = lineOf(pos);
    const QTextLine line = row(at.row).layout->lineAt(at.line);
    if (!line.isValid()) return rows.start(at.row);
    int unit = end ? line.textStart() + line.textLength() : line.textStart();
    // A wrapped line's end is the next one's start: stay before its space.
    if (end && at.line + 1 < lineCount(at.row) && unit > line.textStart()) --unit;
    return byteAt(at.row, unit);
  }
};

}  // namespace srcpick
