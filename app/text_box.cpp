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

#include "text/codepage.h"

namespace srcpick {
namespace {

// The char-format property of a paragraph separator that says which line end
// it stands for.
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
    case TextBox::LineEnd::kCrLf: return u"\r\n";
    case TextBox::LineEnd::kLf: return u"\n";
    case TextBox::LineEnd::kCr: return u"\r";
    case TextBox::LineEnd::kNone: break;
  }
  return {};
}

// Characters a QTextDocument takes as paragraph or frame breaks (besides CR
// and LF, which are read as line ends before this).
bool breaksParagraph(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// Where to end the first piece of a line that is too long for one.
qsizetype pieceCut(QStringView line) {
  const qsizetype limit = TextBox::kPieceLength;
  if (line.size() <= limit) return line.size();
  for (qsizetype k = limit; k > limit - kJoinSearch; --k) {
    const char16_t u = line[k - 1].unicode();
    if (u == u' ' || u == u'>' || u == u'\t') return k;
  }
  return line[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

// Appends `line` (no CR or LF in it) in pieces, the characters a document
// would break on replaced by '?'.
void appendLine(QString& out, std::vector<TextBox::LineEnd>& ends, QStringView line) {
  bool first = true;
  while (first || !line.isEmpty()) {
    const qsizetype cut = pieceCut(line);
    if (!first) {
      out.append(QChar::ParagraphSeparator);
      ends.push_back(TextBox::LineEnd::kNone);
    }
    const qsizetype start = out.size();
    out.append(line.first(cut));
    for (qsizetype k = start; k < out.size(); ++k) {
      if (breaksParagraph(out[k])) out[k] = u'?';
    }
    line = line.sliced(cut);
    first = false;
  }
}

// Calls onLine(line) for each line of `text` and onEnd(kind) for each line end.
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

void TextBox::setText(std::string_view text) {
  const std::u16string wide = textToUtf16(text);
  setExactText(QStringView(wide.data(), static_cast<qsizetype>(wide.size())));
}

Text TextBox::text() const {
  const QString s = exactText();
  return utf16ToText(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                         static_cast<std::size_t>(s.size())));
}

void TextBox::setExactText(QStringView text) {
  QString shown;
  shown.reserve(text.size() + text.size() / kPieceLength + 1);
  std::vector<LineEnd> ends;  // the kind of each separator in `shown`, in order
  forEachLine(
      text, [&](QStringView line) { appendLine(shown, ends, line); },
      [&](LineEnd kind) {
        shown.append(QChar::ParagraphSeparator);
        ends.push_back(kind);
      });

  std::array<std::size_t, 5> counts{};
  for (LineEnd kind : ends) ++counts[static_cast<int>(kind)];
  plainKind_ = LineEnd::kCrLf;
  for (LineEnd kind : {LineEnd::kLf, LineEnd::kCr, LineEnd::kNone}) {
    if (counts[static_cast<int>(kind)] > counts[static_cast<int>(plainKind_)]) plainKind_ = kind;
  }

  QTextDocument* doc = document();
  doc->setUndoRedoEnabled(false);
  setPlainText(shown);
  QTextBlock block = doc->begin().next();
  for (LineEnd kind : ends) {
    if (kind != plainKind_) QTextCursor(block).setBlockCharFormat(formatFor(kind));
    block = block.next();
  }
  doc->setUndoRedoEnabled(true);
  moveCursor(QTextCursor::Start);
}

QString TextBox::exactText() const { return exactText(0, document()->characterCount()); }

QString TextBox::exactText(int from, int to) const {
  QString out;
  if (from >= to) return out;
  const QTextDocument* doc = document();
  if (from == 0 && to >= doc->characterCount()) out.reserve(doc->characterCount() + doc->blockCount());
  for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
    const int start = b.position();
    const int separator = start + b.length() - 1;  // the last block's is implicit
    if (start >= to) break;
    const int a = std::max(from, start);
    const int z = std::min(to, separator);
    if (a < z) out.append(QStringView(b.text()).sliced(a - start, z - a));
    const QTextBlock next = b.next();
    if (next.isValid() && separator >= from && separator < to) out.append(lineEndText(lineEndBefore(next)));
  }
  return out;
}

TextBox::LineEnd TextBox::lineEndBefore(const QTextBlock& block) const {
  if (!block.isValid() || block.position() == 0) return LineEnd::kNone;
  const int kind = block.charFormat().intProperty(kLineEndProperty);
  if (kind >= static_cast<int>(LineEnd::kCrLf) && kind <= static_cast<int>(LineEnd::kNone)) {
    return static_cast<LineEnd>(kind);
  }
  return plainKind_;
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
    stepCharacter(c, false, e->matches(QKeySequence::SelectPreviousChar) ? QTextCursor::KeepAnchor
                                                                          : QTextCursor::MoveAnchor);
  } else if ((e->matches(QKeySequence::MoveToNextChar) && !c.hasSelection() && atJoinAfter) ||
             (e->matches(QKeySequence::SelectNextChar) && atJoinAfter)) {
    stepCharacter(c, true, e->matches(QKeySequence::SelectNextChar) ? QTextCursor::KeepAnchor
                                                                     : QTextCursor::MoveAnchor);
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
  QString piece;
  std::vector<LineEnd> joins;
  forEachLine(
      text,
      [&](QStringView line) {
        piece.clear();
        joins.clear();
        appendLine(piece, joins, line);
        const QList<QStringView> parts = QStringView(piece).split(QChar::ParagraphSeparator);
        for (qsizetype k = 0; k < parts.size(); ++k) {
          if (k > 0) c.insertBlock(QTextBlockFormat(), formatFor(LineEnd::kNone));
          c.insertText(parts[k].toString(), QTextCharFormat());
        }
      },
      [&](LineEnd kind) { c.insertBlock(QTextBlockFormat(), formatFor(kind)); });
  c.setCharFormat(QTextCharFormat());
}

QMimeData* TextBox::createMimeDataFromSelection() const {
  const QTextCursor c = textCursor();
  auto* data = new QMimeData;
  data->setText(exactText(c.selectionStart(), c.selectionEnd()));
  return data;
}

}  // namespace srcpick
