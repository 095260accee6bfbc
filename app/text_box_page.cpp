// The source box showing a page straight from its bytes (app/page_view.h):
// painting, scrolling, the caret keys, the mouse, and the way into the
// document at the first edit.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/page_view.h"
#include "app/qt_text.h"
#include "app/text_box.h"
#include "app/text_painter.h"
#include "text/codepage.h"

namespace srcpick {

using page_view::kMargin;

void TextBox::showPage(std::shared_ptr<const Text> page) {
  // Empties the page state: any marks go first, then the document. Next it indexes the page's rows
  // in one pass and sizes the scroll bar in rows. It emits pageShown() itself, because emptying
  // the document is the only change the document would report.
  clearMarks();
  if (!document()->isEmpty()) {
    // The marks' cursors are gone already (see Loader).
    document()->setUndoRedoEnabled(false);
    setPlainText(QString());
    document()->setUndoRedoEnabled(true);
  }
  auto state = std::make_unique<PageState>();
  state->text = std::move(page);
  state->rows = PageRows(state->text->view());
  page_ = std::move(state);
  pageScrollBar();
  viewport()->update();
  pageShown();
}

std::shared_ptr<const Text> TextBox::page() const { return page_ ? page_->text : nullptr; }

// While a page is shown, emptiness is that of its bytes, since the document is empty then.
bool TextBox::isEmpty() const { return page_ ? page_->view().empty() : document()->isEmpty(); }

// In page view the range is the anchor and caret byte offsets in ascending order, whichever way
// the selection was made.
std::pair<int, int> TextBox::selectionRange() const {
  if (page_) {
    const auto [from, to] = std::minmax(page_->anchor, page_->caret);
    return {static_cast<int>(from), static_cast<int>(to)};
  }
  const QTextCursor c = textCursor();
  return {c.selectionStart(), c.selectionEnd()};
}

int TextBox::caretPosition() const {
  return page_ ? static_cast<int>(page_->caret) : textCursor().position();
}

// In page view both ends are clamped into [0, size]. For example, select(-5, 99) on a 10-byte page
// gives anchor 0 and caret 10. goalX is reset, and the lines of both ends go to show() before the
// bar and the view are brought up to date.
void TextBox::select(int anchor, int caret) {
  if (!page_) {
    QTextCursor c(document());
    c.setPosition(anchor);
    c.setPosition(caret, QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
    return;
  }
  PageState& s = pageState();
  const std::size_t size = s.view().size();
  s.anchor = std::min(static_cast<std::size_t>(std::max(anchor, 0)), size);
  s.caret = std::min(static_cast<std::size_t>(std::max(caret, 0)), size);
  s.goalX = -1;
  s.show(s.lineOf(std::min(s.anchor, s.caret)), s.lineOf(std::max(s.anchor, s.caret)), visibleLines(), true);
  pageScrollBar();
  viewport()->update();
}

// Whole lines only, at least 1, and a line spacing of 0 counts as 1. For example, a 200 px
// viewport with 16 px spacing gives 12.
int TextBox::visibleLines() const {
  return std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
}

// Gives the state the current text width (viewport less both margins, at least 1), font and tab
// stop before it is used, so layouts follow resizes and font changes.
TextBox::PageState& TextBox::pageState() {
  page_->configure(std::max<qreal>(1, viewport()->width() - 2 * kMargin), font(), tabStopDistance());
  return *page_;
}

// The bar counts rows: range 0 to rows - 1, value the top row. movingBar is held while it is set,
// so the scrollContentsBy that setRange or setValue triggers does not rewrite top and drop its
// second member.
void TextBox::pageScrollBar() {
  if (!page_) return;
  PageState& s = *page_;
  QScrollBar* bar = verticalScrollBar();
  s.movingBar = true;
  bar->setRange(0, static_cast<int>(s.rows.count()) - 1);
  bar->setPageStep(visibleLines());
  bar->setSingleStep(1);
  bar->setValue(static_cast<int>(s.top.row));
  s.movingBar = false;
}

// Adds row heights from the top until the next row would pass the viewport's bottom. With 16 px
// rows, topY 0 and a 40 px viewport, it stops two rows on, so three rows (the last partly shown)
// give the byte range [start of top row, next of that third row).
std::pair<std::size_t, std::size_t> TextBox::pageOnScreen() {
  PageState& s = pageState();
  qreal y = s.topY();
  std::size_t r = s.top.row;
  for (; r + 1 < s.rows.count() && y + s.row(r).height < viewport()->height(); ++r) y += s.row(r).height;
  return {s.rows.start(s.top.row), s.rows.next(r)};
}

void TextBox::paintEvent(QPaintEvent* e) {
  if (!page_) {
    QPlainTextEdit::paintEvent(e);
    return;
  }
  pagePaint(e);
}

// Paints row by row from the top until y passes the viewport's bottom. Each row gets its mark
// fills, then the selection, as format ranges over that row's layout. The selection is drawn only
// with focus and when non-empty. It is not drawn when it equals the current mark, so that mark
// keeps its own fill.
void TextBox::pagePaint(QPaintEvent*) {
  PageState& s = pageState();
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const auto [selFrom, selTo] = std::minmax(s.anchor, s.caret);
  bool showSelection = hasFocus() && selFrom < selTo;
  if (showSelection && marks_.current() >= 0) {
    const auto [from, to] = marks_.documentRange(marks_.current());
    showSelection = !(static_cast<std::size_t>(from) == selFrom && static_cast<std::size_t>(to) == selTo);
  }
  const QPalette& p = palette();
  qreal y = s.topY();
  for (std::size_t r = s.top.row; r < s.rows.count() && y < viewport()->height(); ++r) {
    const PageState::Row& row = s.row(r);
    const std::size_t rowStart = s.rows.start(r);
    const std::size_t rowEnd = s.rows.end(r);
    QList<QTextLayout::FormatRange> fills;
    // Clips a byte range to the row and turns its ends into layout units with unitAt; a range that
    // misses the row adds nothing.
    const auto fill = [&](std::size_t from, std::size_t to, const QBrush& back, const QBrush* fore) {
      from = std::max(from, rowStart);
      to = std::min(to, rowEnd);
      if (from >= to) return;
      QTextLayout::FormatRange range;
      range.start = s.unitAt(r, from);
      range.length = s.unitAt(r, to) - range.start;
      range.format.setBackground(back);
      if (fore) range.format.setForeground(*fore);
      fills.append(range);
    };
    // Marks are in order and do not overlap, so the loop starts at firstEndingFrom(rowStart) and
    // stops at the first mark that starts past the row's end.
    for (int i = marks_.firstEndingFrom(static_cast<int>(rowStart)); i < marks_.count(); ++i) {
      const auto [from, to] = marks_.documentRange(i);
      if (static_cast<std::size_t>(from) > rowEnd) break;
      const bool current = i == marks_.current();
      const auto [valueFrom, valueTo] = marks_.valueRange(i);
      // The markers' fill under the whole mark, the value's over its part.
      if (valueFrom > from || valueTo < to) fill(from, to, current ? kCurrentFill : kMarkFill, nullptr);
      fill(valueFrom, valueTo, current ? kCurrentValueFill : kMarkValueFill, nullptr);
    }
    if (showSelection) {
      const QBrush fore = p.brush(QPalette::Active, QPalette::HighlightedText);
      fill(selFrom, selTo, p.brush(QPalette::Active, QPalette::Highlight), &fore);
    }
    row.layout->draw(&painter, QPointF(kMargin, y), fills);
    // The caret is drawn only with focus, and only on the row that holds its byte.
    if (hasFocus() && s.rows.rowOf(s.caret) == r)
      row.layout->drawCursor(&painter, QPointF(kMargin, y), s.unitAt(r, s.caret), cursorWidth());
    y += row.height;
  }
}

void TextBox::resizeEvent(QResizeEvent* e) {
  // Set before the base resize, which can scroll, so top stays where it is; pageScrollBar() clears
  // it again.
  if (page_) page_->movingBar = true;
  QPlainTextEdit::resizeEvent(e);
  pageScrollBar();
}

// In page view nothing is scrolled by pixels: the top row is taken from the bar and the whole
// viewport repaints; dx is not used.
void TextBox::scrollContentsBy(int dx, int dy) {
  if (!page_) {
    QPlainTextEdit::scrollContentsBy(dx, dy);
    return;
  }
  if (!page_->movingBar) {
    if (verticalScrollBar()->maximum() != static_cast<int>(page_->rows.count()) - 1) {
      // The plain-text base sized the bar for its empty document: the page's
      // range and place come back once it is done.
      QMetaObject::invokeMethod(this, &TextBox::pageScrollBar, Qt::QueuedConnection);
      return;
    }
    // The bar counts whole rows, so top's second member is reset to 0.
    page_->top = {static_cast<std::size_t>(std::max(0, verticalScrollBar()->value())), 0};
    page_->top.row = std::min(page_->top.row, page_->rows.count() - 1);
  }
  viewport()->update();
}

void TextBox::wheelEvent(QWheelEvent* e) {
  if (!page_) {
    QPlainTextEdit::wheelEvent(e);
    return;
  }
  // 120 units per wheel notch: deltas below one notch give 0 steps and move nothing. For example,
  // +240 with three lines per notch moves top 6 lines up. The event is accepted either way.
  const int steps = e->angleDelta().y() / 120;
  if (steps != 0) {
    PageState& s = pageState();
    s.top = s.moved(s.top, -steps * QApplication::wheelScrollLines());
    pageScrollBar();
    viewport()->update();
  }
  e->accept();
}

// Order: copy and select all, then the caret moves, then keys that edit, which leave the page and
// go through keyPressEvent again. page_ is null by then, so that call works on the document.
void TextBox::pageKey(QKeyEvent* e) {
  PageState& s = pageState();
  const std::size_t size = s.view().size();
  if (e == QKeySequence::Copy) {
    const auto [from, to] = selectionRange();
    if (from < to) QApplication::clipboard()->setText(exactText(from, to));
    e->accept();
    return;
  }
  if (e == QKeySequence::SelectAll) {
    select(0, static_cast<int>(size));
    e->accept();
    return;
  }
  // A page step keeps one line of the old view: 12 visible lines step 11, never fewer than 1.
  const int page = std::max(1, visibleLines() - 1);
  struct Step {
    QKeySequence::StandardKey move, extend;
    int kind;
  };
  // kind chooses the case of the switch below. The Shift sequence is tested first, so it decides
  // whether the anchor stays.
  static const Step steps[] = {
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, 0},
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, 1},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, 2},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, 3},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, 4},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, 5},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, 6},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, 7},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, 8},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, 9},
  };
  for (const Step& step : steps) {
    const bool extend = e->matches(step.extend);
    if (!extend && !e->matches(step.move)) continue;
    std::size_t to = s.caret;
    const bool vertical = step.kind >= 2 && step.kind <= 5;
    // Only the vertical kinds 2 to 5 keep goalX; every other move resets it to -1.
    if (!vertical) s.goalX = -1;
    switch (step.kind) {
      case 0:
      case 1: {
        const auto [from, end] = std::minmax(s.anchor, s.caret);
        // Without Shift, a selection collapses to its side.
        if (!extend && from < end) {
          to = step.kind == 0 ? end : from;
        } else {
          to = s.stepCharacter(s.caret, step.kind == 0);
        }
        break;
      }
      case 2:
      case 3:
        to = s.stepLines(s.caret, step.kind == 2 ? 1 : -1);
        break;
      case 4:
      case 5:
        to = s.stepLines(s.caret, step.kind == 4 ? page : -page);
        // Page keys move the view by the same count as the caret.
        s.top = s.moved(s.top, step.kind == 4 ? page : -page);
        break;
      case 6:
      case 7:
        to = s.lineEdge(s.caret, step.kind == 7);
        break;
      case 8:
        to = 0;
        break;
      default:
        to = size;
        break;
    }
    // Without Shift, the anchor follows the caret and the selection collapses to it.
    if (!extend) s.anchor = to;
    s.caret = to;
    s.show(s.lineOf(to), s.lineOf(to), visibleLines(), false);
    pageScrollBar();
    viewport()->update();
    e->accept();
    return;
  }
  // Enter counts as an edit only without Alt or Meta; any printable text counts as typing.
  const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                     !(e->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
  const bool edits = enter || e->key() == Qt::Key_Backspace || e == QKeySequence::Delete ||
                     e == QKeySequence::Paste || e == QKeySequence::Cut || e == QKeySequence::Undo ||
                     e == QKeySequence::Redo || e == QKeySequence::DeleteEndOfWord ||
                     e == QKeySequence::DeleteStartOfWord || e == QKeySequence::DeleteEndOfLine ||
                     (!e->text().isEmpty() && e->text().front().isPrint());
  // A read-only box stays on the page, and the key is ignored below.
  if (edits && !isReadOnly()) {
    leavePage();
    keyPressEvent(e);
    return;
  }
  e->ignore();  // F3, Esc and the like are the window's
}

// page_ is moved out first, so the box no longer shows a page while loadDocument runs. The state,
// and with it the bytes, lives in s until the end. The selection's byte ends become document
// positions, with the caret kept on its own side.
void TextBox::leavePage() {
  if (!page_) return;
  const std::unique_ptr<PageState> s = std::move(page_);
  const bool forward = s->anchor <= s->caret;
  const auto [from, to] = std::minmax(s->anchor, s->caret);
  std::vector<int> at;
  loadDocument(s->view(), {from, to}, &at);
  // With fewer than two positions back, the selection is not carried over.
  if (at.size() < 2) return;
  QTextCursor c(document());
  c.setPosition(forward ? at[0] : at[1]);
  c.setPosition(forward ? at[1] : at[0], QTextCursor::KeepAnchor);
  setTextCursor(c);
  ensureCursorVisible();
}

// Only the left button acts. Shift keeps the anchor and extends to the hit byte; dragging lets
// mouse moves carry the caret until release.
void TextBox::mousePressEvent(QMouseEvent* e) {
  if (!page_) {
    QPlainTextEdit::mousePressEvent(e);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  PageState& s = pageState();
  const std::size_t at = s.hit(e->position());
  if (!(e->modifiers() & Qt::ShiftModifier)) s.anchor = at;
  s.caret = at;
  s.goalX = -1;
  s.dragging = true;
  viewport()->update();
}

void TextBox::mouseMoveEvent(QMouseEvent* e) {
  if (!page_) {
    QPlainTextEdit::mouseMoveEvent(e);
    return;
  }
  PageState& s = pageState();
  if (!s.dragging) return;
  // A drag above or below the viewport scrolls one line per move event toward the pointer.
  if (e->position().y() < 0 || e->position().y() > viewport()->height()) {
    s.top = s.moved(s.top, e->position().y() < 0 ? -1 : 1);
    pageScrollBar();
  }
  s.caret = s.hit(e->position());
  viewport()->update();
}

void TextBox::mouseReleaseEvent(QMouseEvent* e) {
  if (!page_) {
    QPlainTextEdit::mouseReleaseEvent(e);
    return;
  }
  page_->dragging = false;
}

// A double click acts as one more press: it selects no word.
void TextBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!page_) {
    QPlainTextEdit::mouseDoubleClickEvent(e);
    return;
  }
  mousePressEvent(e);
}

void TextBox::contextMenuEvent(QContextMenuEvent* e) {
  if (!page_) {
    QPlainTextEdit::contextMenuEvent(e);
    return;
  }
  QMenu menu(this);
  // The range is read before the menu runs, so Copy takes the selection as it was when the menu
  // opened.
  const auto [from, to] = selectionRange();
  QAction* copy = menu.addAction(QStringLiteral("&Copy"));
  copy->setEnabled(from < to);
  QAction* paste = menu.addAction(QStringLiteral("&Paste"));
  paste->setEnabled(!isReadOnly() && QApplication::clipboard()->mimeData() &&
                    QApplication::clipboard()->mimeData()->hasText());
  menu.addSeparator();
  QAction* all = menu.addAction(QStringLiteral("Select All"));
  QAction* chosen = menu.exec(e->globalPos());
  if (chosen == copy) QApplication::clipboard()->setText(exactText(from, to));
  if (chosen == paste) this->paste();  // goes into the document first (insertFromMimeData)
  // Guarded by page_ because Paste may have put the text into the document already.
  if (chosen == all && page_) select(0, static_cast<int>(page_->view().size()));
}

void TextBox::inputMethodEvent(QInputMethodEvent* e) {
  // Only input that carries text leaves the page; an empty composition event keeps the page view.
  if (page_ && !isReadOnly() && (!e->commitString().isEmpty() || !e->preeditString().isEmpty())) leavePage();
  QPlainTextEdit::inputMethodEvent(e);
}

void TextBox::dropEvent(QDropEvent* e) {
  // The page goes into the document first, so the base class drops into it.
  if (page_ && !isReadOnly()) leavePage();
  QPlainTextEdit::dropEvent(e);
}

void TextBox::changeEvent(QEvent* e) {
  // The page's cache is cleared, so rows are laid out again with the new font or style.
  if (page_ && (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)) page_->cache.clear();
  QPlainTextEdit::changeEvent(e);
}

// The selection and caret are painted only with focus, so a focus change repaints the page.
void TextBox::focusInEvent(QFocusEvent* e) {
  QPlainTextEdit::focusInEvent(e);
  if (page_) viewport()->update();
}

void TextBox::focusOutEvent(QFocusEvent* e) {
  QPlainTextEdit::focusOutEvent(e);
  if (page_) viewport()->update();
}

}  // namespace srcpick
