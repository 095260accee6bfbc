// TextBox: the multi-line edit box of the main window (编辑框2, 编辑框5).
//
// It holds its text exactly. Qt's plain-text widgets turn every CR LF, lone
// CR and lone LF into one kind of paragraph break, so a page written into the
// box and read back would not be the page any more, and the extract command
// would see other bytes than the page has. TextBox keeps the kind of every
// line end in the character format of the line break character that stands
// for it, so the kind travels with the text through edits, undo and redo, and
// reads back byte for byte, while each line end still shows as a line break.
//
// Layout. A QTextDocument costs time per paragraph, and a stock
// QPlainTextEdit lays out a whole paragraph on every edit. So the box holds
// lines in paragraphs of one to two KB: line ends inside a paragraph are
// U+2028 characters (a hard line break; the kind is the character's format),
// those between paragraphs are paragraph separators (the kind is the
// separator's format). A line longer than kPieceLength UTF-16 units is held
// as several paragraphs joined by separators of the kind LineEnd::kNone,
// which read back as nothing; the caret and the Backspace and Delete keys
// step over such a join as if it were not there. A 10 MB page then loads and
// a key press lays out a few KB, whatever the page's line lengths.
//
// Keys: Enter inserts a line break (CR LF, as a Windows edit box does), Tab
// moves the focus on, Esc is left to the window. Copy and paste carry the
// exact text.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <string_view>

#include "text/text.h"

namespace srcpick {

class TextBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  // The kind of a line end; kNone joins the pieces of a long line.
  enum class LineEnd : int { kCrLf = 1, kLf = 2, kCr = 3, kNone = 4 };

  // No paragraph is longer than this (in UTF-16 units): longer lines are
  // held in pieces.
  static constexpr int kPieceLength = 2048;
  // A paragraph ends at the first line end after this many units.
  static constexpr int kGroupLength = 1024;

  explicit TextBox(QWidget* parent = nullptr);

  // Replaces the whole content with the code-page-936 `text`; the caret goes
  // to the start and the undo history is cleared.
  //   setText("a\r\nb\rc\nd"); text() == "a\r\nb\rc\nd" (four lines shown)
  void setText(std::string_view text);
  // The whole content as code-page-936 text, line ends as they came in or as
  // typed (Enter gives CR LF). A character that 936 lacks reads back as '?'.
  [[nodiscard]] Text text() const;

  // The same on UTF-16 (what setText and text() convert to and from).
  // U+2028 and U+2029, which a plain-text box cannot hold as characters,
  // become '?'.
  void setExactText(QStringView text);
  [[nodiscard]] QString exactText() const;

  // The exact text between two document positions (a selection), with the
  // joins of pieces left out and every line end as it is held.
  [[nodiscard]] QString exactText(int from, int to) const;

  // The line end that precedes `block` (kNone for the first block).
  [[nodiscard]] LineEnd lineEndBefore(const QTextBlock& block) const;
  // The line end a U+2028 character of this format stands for.
  [[nodiscard]] LineEnd lineEndOf(const QTextCharFormat& format) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  // Inserts `text` at the cursor, its line ends as paragraph separators of
  // their kind and its long lines in pieces.
  void insertExact(QTextCursor& cursor, QStringView text) const;
  // Moves `cursor` one character, stepping over the joins of pieces.
  bool stepCharacter(QTextCursor& cursor, bool forward, QTextCursor::MoveMode mode) const;
  [[nodiscard]] bool joinBefore(const QTextBlock& block) const;

  // The kind of a line end whose format carries none: the most frequent kind
  // of the text last loaded, so that loading a page of one kind of line end
  // marks nothing. Line ends inserted later carry their kind unless it is
  // this one.
  LineEnd plainKind_ = LineEnd::kCrLf;
};

}  // namespace srcpick
