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
// Layout: lines are held in paragraphs of one to two KB and long lines in
// pieces (app/text_model.h); the caret and the Backspace and Delete keys
// step over the join of two pieces as if it were not there.
//
// Keys: Enter inserts a line break (CR LF, as a Windows edit box does), Tab
// moves the focus on, Esc is left to the window. Copy and paste carry the
// exact text.
//
// Marks: spans of the exact text (the matches of a pattern) drawn with a
// light fill, the current one stronger (app/marks.h, app/text_painter.h).
// Any change of the text takes the marks away.
//
// Loading. A big text is converted, laid out and appended a part at a
// time, so that it stands in memory in UTF-16 only once, in the document.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <string_view>
#include <vector>

#include "app/marks.h"
#include "app/text_model.h"
#include "text/text.h"

namespace srcpick {

class TextBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  using LineEnd = srcpick::LineEnd;
  using PositionMap = srcpick::PositionMap;
  static constexpr int kPieceLength = srcpick::kPieceLength;
  static constexpr int kGroupLength = srcpick::kGroupLength;

  explicit TextBox(QWidget* parent = nullptr);
  ~TextBox() override;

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

  // exactText(), and the map from its positions to the document's.
  [[nodiscard]] QString exactText(PositionMap& map) const;

  // Marks `spans` (offsets and lengths in units of exactText(), in order,
  // not overlapping) with `map` as exactText(map) gave it. No mark is
  // current until selectMark.
  void setMarks(std::vector<MarkSpan> spans, PositionMap map);
  void clearMarks();
  [[nodiscard]] int markCount() const { return marks_.count(); }
  // The current mark (0-based), -1 when none.
  [[nodiscard]] int currentMark() const { return marks_.current(); }
  // Makes mark `index` (0-based, taken modulo markCount()) current: selects
  // it, scrolls it into view and returns its exact text. "" without marks.
  QString selectMark(int index);
  // The marks the painter is given now, as document positions [from, to).
  [[nodiscard]] std::vector<std::pair<int, int>> marksOnScreen() const;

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
  class Loader;
  [[nodiscard]] QString exactText(int from, int to, PositionMap* map) const;
  // Hands the marks that are on screen to the painter.
  void showMarks();
  // The current mark keeps its own fill while it is the selection.
  void updateSelectionLook();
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

  Marks marks_;
  bool selectionOnCurrent_ = false;
  // The document range [first, last] whose marks went to the painter.
  std::pair<int, int> onScreen_{0, -1};
};

}  // namespace srcpick
