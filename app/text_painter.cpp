#include "app/text_painter.h"

#include <QTextCharFormat>
#include <QTextCursor>

namespace srcpick {

QList<QTextEdit::ExtraSelection> markSelections(const Marks& marks, QTextDocument* document, int first,
                                                int last) {
  QList<QTextEdit::ExtraSelection> shown;
  QTextCharFormat mark;
  mark.setBackground(kMarkFill);
  QTextCharFormat current;
  current.setBackground(kCurrentFill);
  // A paragraph holds at most kPieceLength units, so few marks are on screen;
  // the cap only guards against a pathological layout.
  constexpr int kMostShown = 4096;
  for (int i = marks.firstEndingFrom(first); i < marks.count() && shown.size() < kMostShown; ++i) {
    const auto [from, to] = marks.documentRange(i);
    if (from > last) break;
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(document);
    s.cursor.setPosition(from);
    s.cursor.setPosition(to, QTextCursor::KeepAnchor);
    s.format = i == marks.current() ? current : mark;
    shown.append(s);
  }
  return shown;
}

}  // namespace srcpick
