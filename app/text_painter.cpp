/*
 * Turns the marks into extra selections that paint background fills, limited to the marks that
 * meet a given range of document positions, and sets a box's palette so that its selection shows
 * no fill. markSelections does its per-mark work through fill. setHiddenSelection takes its active
 * colours from the application palette, so calling it with `always` false undoes an earlier call
 * with true.
 */
#include "app/text_painter.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QWidget>

namespace srcpick {
namespace {

// The cursor is anchored at `from` and moved to `to` with KeepAnchor, so the selection covers
// [from, to] and only its background is set.
QTextEdit::ExtraSelection fill(QTextDocument* document, int from, int to, const QColor& colour) {
  QTextEdit::ExtraSelection s;
  s.cursor = QTextCursor(document);
  s.cursor.setPosition(from);
  s.cursor.setPosition(to, QTextCursor::KeepAnchor);
  s.format.setBackground(colour);
  return s;
}

}  // namespace

QList<QTextEdit::ExtraSelection> markSelections(const Marks& marks, QTextDocument* document, int first,
                                                int last) {
  QList<QTextEdit::ExtraSelection> shown;
  // A paragraph holds at most kPieceLength units, so few marks are on screen;
  // the cap only guards against a pathological layout.
  constexpr int kMostShown = 4096;
  // The walk starts at the first mark that ends at or after `first`. The break below stops it at
  // the first mark that starts past `last`.
  for (int i = marks.firstEndingFrom(first); i < marks.count() && shown.size() < kMostShown; ++i) {
    const auto [from, to] = marks.documentRange(i);
    if (from > last) break;
    const bool current = i == marks.current();
    const auto [valueFrom, valueTo] = marks.valueRange(i);
    // The markers' fill under the whole mark, the value's over its part.
    if (valueFrom > from || valueTo < to)
      shown.append(fill(document, from, to, current ? kCurrentFill : kMarkFill));
    // An empty mark still gets one selection here, while an empty value inside a longer mark gets
    // none.
    if (valueTo > valueFrom || from == to)
      shown.append(fill(document, valueFrom, valueTo, current ? kCurrentValueFill : kMarkValueFill));
  }
  return shown;
}

// Inactive brushes are always none. Active ones are none with `always`, else the application's.
void setHiddenSelection(QWidget* box, bool always) {
  QPalette p = box->palette();
  const QBrush none(Qt::NoBrush);
  p.setBrush(QPalette::Inactive, QPalette::Highlight, none);
  p.setBrush(QPalette::Inactive, QPalette::HighlightedText, none);
  const QPalette app = QGuiApplication::palette();
  p.setBrush(QPalette::Active, QPalette::Highlight,
             always ? none : app.brush(QPalette::Active, QPalette::Highlight));
  p.setBrush(QPalette::Active, QPalette::HighlightedText,
             always ? none : app.brush(QPalette::Active, QPalette::HighlightedText));
  box->setPalette(p);
}

}  // namespace srcpick
