#include "app/text_box.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/qt_text.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

// The char-format property of a line break character (a paragraph separator
// or a U+2028) that says which line end it stands for; without it, the box's
// plainKind_.
constexpr int kLineEndProperty = QTextFormat::UserProperty + 1;

// A join is looked for this far back from the piece length, so that a piece
// ends after a space or a tag and the wrap looks like the line's own.
constexpr int kJoinSearch = 256;

QTextCharFormat formatFor(TextBox::LineEnd kind) {
  QTextCharFormat f;
  f.setProperty(kLineEndProperty, static_cast<int>(kind));
  return f;
}

QStringView lineEndText(TextBox::LineEnd kind) {
  switch (kind) {
    case TextBox::LineEnd::kCrLf:
      return u"\r\n";
    case TextBox::LineEnd::kLf:
      return u"\n";
    case TextBox::LineEnd::kCr:
      return u"\r";
    case TextBox::LineEnd::kNone:
      break;
  }
  return {};
}

// Characters a QTextDocument takes as paragraph or frame breaks (besides CR
// and LF, which are read as line ends before this).
bool breaksParagraph(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// Where to end the first piece of a line that is too long for one paragraph.
qsizetype pieceCut(QStringView line) {
  const qsizetype limit = TextBox::kPieceLength;
  if (line.size() <= limit) return line.size();
  for (qsizetype k = limit; k > limit - kJoinSearch; --k) {
    const char16_t u = line[k - 1].unicode();
    if (u == u' ' || u == u'>' || u == u'\t') return k;
  }
  return line[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

// A text as the document holds it: `shown`, with a line break character
// (U+2028 or U+2029) for every line end and join; `breaks` lists them.
struct Layout {
  struct Break {
    qsizetype at;  // index in `shown`
    TextBox::LineEnd kind;
  };
  QString shown;
  std::vector<Break> breaks;
};

// Calls onLine(line) for each line of `text` (the last one possibly empty)
// and onEnd(kind) for each line end between them.
template <typename OnLine, typename OnEnd>
void forEachLine(QStringView text, OnLine onLine, OnEnd onEnd) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  for (;;) {
    qsizetype j = i;
    while (j < n && text[j] != u'\r' && text[j] != u'\n') ++j;
    onLine(text.sliced(i, j - i));
    if (j == n) return;
    if (text[j] == u'\n') {
      onEnd(TextBox::LineEnd::kLf);
      i = j + 1;
    } else if (j + 1 < n && text[j + 1] == u'\n') {
      onEnd(TextBox::LineEnd::kCrLf);
      i = j + 2;
    } else {
      onEnd(TextBox::LineEnd::kCr);
      i = j + 1;
    }
  }
}

// Lines go into one paragraph, joined by U+2028, until it holds
// kGroupLength units or the next line would not fit; a line longer than a
// paragraph is cut into pieces. A paragraph never ends in a U+2028 that
// stands for anything but an empty line.
Layout layOut(QStringView text) {
  Layout out;
  out.shown.reserve(text.size() + text.size() / TextBox::kPieceLength + 1);
  qsizetype paragraph = 0;  // units in the current paragraph
  bool pending = false;     // a line end waits for the next line's length
  TextBox::LineEnd pendingKind = TextBox::LineEnd::kCrLf;
  auto putBreak = [&](QChar c, TextBox::LineEnd kind) {
    out.breaks.push_back({out.shown.size(), kind});
    out.shown.append(c);
  };
  auto putText = [&](QStringView part) {
    const qsizetype start = out.shown.size();
    out.shown.append(part);
    for (qsizetype k = start; k < out.shown.size(); ++k) {
      if (breaksParagraph(out.shown[k])) out.shown[k] = u'?';
    }
    paragraph += part.size();
  };
  forEachLine(
      text,
      [&](QStringView line) {
        if (pending) {
          if (paragraph >= TextBox::kGroupLength || paragraph + line.size() > TextBox::kPieceLength) {
            putBreak(QChar::ParagraphSeparator, pendingKind);
            paragraph = 0;
          } else {
            putBreak(QChar::LineSeparator, pendingKind);
            ++paragraph;
          }
        }
        while (paragraph + line.size() > TextBox::kPieceLength) {
          const qsizetype cut = pieceCut(line);
          putText(line.first(cut));
          putBreak(QChar::ParagraphSeparator, TextBox::LineEnd::kNone);
          paragraph = 0;
          line = line.sliced(cut);
        }
        putText(line);
      },
      [&](TextBox::LineEnd kind) {
        pending = true;
        pendingKind = kind;
      });
  return out;
}

bool isEnter(const QKeyEvent* e) {
  return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
         !(e->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TextBox::setText(std::string_view text) { setExactText(toQString(text)); }

Text TextBox::text() const { return fromQString(exactText()); }

void TextBox::setExactText(QStringView text) {
  const Layout layout = layOut(text);
  std::array<std::size_t, 5> counts{};
  for (const Layout::Break& b : layout.breaks) ++counts[static_cast<int>(b.kind)];
  plainKind_ = LineEnd::kCrLf;
  for (LineEnd kind : {LineEnd::kLf, LineEnd::kCr, LineEnd::kNone}) {
    if (counts[static_cast<int>(kind)] > counts[static_cast<int>(plainKind_)]) plainKind_ = kind;
  }

  QTextDocument* doc = document();
  doc->setUndoRedoEnabled(false);
  setPlainText(layout.shown);
  QTextCursor c(doc);
  c.beginEditBlock();
  for (const Layout::Break& b : layout.breaks) {
    if (b.kind == plainKind_) continue;
    const int at = static_cast<int>(b.at);
    if (layout.shown[b.at] == QChar::ParagraphSeparator) {
      c.setPosition(at + 1);
      c.setBlockCharFormat(formatFor(b.kind));
    } else {
      c.setPosition(at);
      c.setPosition(at + 1, QTextCursor::KeepAnchor);
      c.setCharFormat(formatFor(b.kind));
    }
  }
  c.endEditBlock();
  doc->setUndoRedoEnabled(true);
  moveCursor(QTextCursor::Start);
}

QString TextBox::exactText() const { return exactText(0, document()->characterCount()); }

QString TextBox::exactText(int from, int to) const {
  QString out;
  if (from >= to) return out;
  const QTextDocument* doc = document();
  if (from == 0 && to >= doc->characterCount())
    out.reserve(doc->characterCount() + doc->characterCount() / 16);
  for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const int start = f.position();
      if (start >= to) break;
      if (start + f.length() <= from) continue;
      const QString t = f.text();
      QStringView part = QStringView(t).sliced(std::max(from, start) - start);
      part.truncate(std::min(to, start + f.length()) - std::max(from, start));
      // The fragment's U+2028 characters all stand for the same kind.
      const QStringView end = lineEndText(lineEndOf(f.charFormat()));
      for (qsizetype k; (k = part.indexOf(QChar::LineSeparator)) >= 0; part = part.sliced(k + 1)) {
        out.append(part.first(k));
        out.append(end);
      }
      out.append(part);
    }
    const int separator = b.position() + b.length() - 1;  // the last block's is implicit
    const QTextBlock next = b.next();
    if (next.isValid() && separator >= from && separator < to) out.append(lineEndText(lineEndBefore(next)));
  }
  return out;
}

TextBox::LineEnd TextBox::lineEndOf(const QTextCharFormat& format) const {
  const int kind = format.intProperty(kLineEndProperty);
  if (kind >= static_cast<int>(LineEnd::kCrLf) && kind <= static_cast<int>(LineEnd::kNone)) {
    return static_cast<LineEnd>(kind);
  }
  return plainKind_;
}

TextBox::LineEnd TextBox::lineEndBefore(const QTextBlock& block) const {
  if (!block.isValid() || block.position() == 0) return LineEnd::kNone;
  return lineEndOf(block.charFormat());
}

bool TextBox::joinBefore(const QTextBlock& block) const {
  return block.isValid() && block.position() > 0 && lineEndBefore(block) == LineEnd::kNone;
}

bool TextBox::stepCharacter(QTextCursor& c, bool forward, QTextCursor::MoveMode mode) const {
  if (forward) {
    while (c.atBlockEnd() && joinBefore(c.block().next())) c.movePosition(QTextCursor::NextCharacter, mode);
    return c.movePosition(QTextCursor::NextCharacter, mode);
  }
  while (c.atBlockStart() && joinBefore(c.block())) c.movePosition(QTextCursor::PreviousCharacter, mode);
  return c.movePosition(QTextCursor::PreviousCharacter, mode);
}

void TextBox::keyPressEvent(QKeyEvent* e) {
  if (isReadOnly()) {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  QTextCursor c = textCursor();
  const bool plain = !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  const bool atJoinBefore = c.atBlockStart() && joinBefore(c.block());
  const bool atJoinAfter = c.atBlockEnd() && joinBefore(c.block().next());

  if (isEnter(e)) {
    c.insertBlock(QTextBlockFormat(), formatFor(LineEnd::kCrLf));
    c.setCharFormat(QTextCharFormat());
  } else if (e->key() == Qt::Key_Backspace && plain && !c.hasSelection() && atJoinBefore) {
    // Backspace at the start of a piece takes the character before the join.
    while (c.atBlockStart() && joinBefore(c.block())) c.movePosition(QTextCursor::PreviousCharacter);
    c.deletePreviousChar();
  } else if (e->matches(QKeySequence::Delete) && !c.hasSelection() && atJoinAfter) {
    while (c.atBlockEnd() && joinBefore(c.block().next())) c.movePosition(QTextCursor::NextCharacter);
    c.deleteChar();
  } else if ((e->matches(QKeySequence::MoveToPreviousChar) && !c.hasSelection() && atJoinBefore) ||
             (e->matches(QKeySequence::SelectPreviousChar) && atJoinBefore)) {
    stepCharacter(
        c, false,
        e->matches(QKeySequence::SelectPreviousChar) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  } else if ((e->matches(QKeySequence::MoveToNextChar) && !c.hasSelection() && atJoinAfter) ||
             (e->matches(QKeySequence::SelectNextChar) && atJoinAfter)) {
    stepCharacter(
        c, true,
        e->matches(QKeySequence::SelectNextChar) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  } else {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  setTextCursor(c);
  ensureCursorVisible();
  e->accept();
}

bool TextBox::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void TextBox::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source->hasText()) return;
  QTextCursor c = textCursor();
  c.beginEditBlock();
  c.removeSelectedText();
  insertExact(c, source->text());
  c.endEditBlock();
  setTextCursor(c);
  ensureCursorVisible();
}

void TextBox::insertExact(QTextCursor& c, QStringView text) const {
  const Layout layout = layOut(text);
  const QStringView shown(layout.shown);
  const QTextCharFormat plain;
  qsizetype done = 0;
  for (const Layout::Break& b : layout.breaks) {
    if (b.kind == plainKind_ && shown[b.at] == QChar::LineSeparator) continue;  // goes with the text
    if (b.at > done) c.insertText(shown.sliced(done, b.at - done).toString(), plain);
    const QTextCharFormat format = b.kind == plainKind_ ? plain : formatFor(b.kind);
    if (shown[b.at] == QChar::ParagraphSeparator) {
      c.insertBlock(QTextBlockFormat(), format);
    } else {
      c.insertText(QString(QChar::LineSeparator), format);
    }
    done = b.at + 1;
  }
  if (shown.size() > done) c.insertText(shown.sliced(done).toString(), plain);
  c.setCharFormat(plain);
}

QMimeData* TextBox::createMimeDataFromSelection() const {
  const QTextCursor c = textCursor();
  auto* data = new QMimeData;
  data->setText(exactText(c.selectionStart(), c.selectionEnd()));
  return data;
}

}  // namespace srcpick
