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
//
// Pages. A text of pageViewFrom() bytes or more is not put into the document
// at all: the box keeps the 936 bytes (shared with whoever matches over
// them), indexes their rows in one pass (app/page_rows.h) and converts and
// lays out only the rows it paints. Selection, the caret keys, copying,
// marks and scrolling work on the bytes; the first edit (a typed key, a
// paste, a drop) puts the text into the document and goes on from there.
// While the box shows a page, its positions (selectionRange, marksOnScreen,
// exactText(from, to)) are byte offsets of the page, not document positions,
// and document() is empty.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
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
  // The same for a page held elsewhere: a big one is shown from its bytes
  // without a copy.
  void setPage(std::shared_ptr<const Text> page);

  // Texts of this many bytes or more are shown as pages; 0: every text.
  static constexpr std::size_t kPageViewFrom = std::size_t{1} << 20;
  void setPageViewFrom(std::size_t bytes) { pageViewFrom_ = bytes; }
  [[nodiscard]] std::size_t pageViewFrom() const { return pageViewFrom_; }
  // Whether the box shows a page from its bytes now.
  [[nodiscard]] bool showsPage() const { return page_ != nullptr; }
  // The page's bytes while showsPage(), else null.
  [[nodiscard]] std::shared_ptr<const Text> page() const;
  [[nodiscard]] bool isEmpty() const;
  // The selection [from, to) and the caret, as positions of the box.
  [[nodiscard]] std::pair<int, int> selectionRange() const;
  [[nodiscard]] int caretPosition() const;
  // Selects [anchor, caret) of the box's positions (a page's bytes, or the
  // document's positions).
  void select(int anchor, int caret);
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
  // not overlapping) with `map` as exactText(map) gave it; while the box
  // shows a page, byte spans of the page and an empty map. No mark is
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

 Q_SIGNALS:
  // A page replaced the content (the document does not tell of it).
  void pageShown();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  class Loader;
  struct PageState;
  // Loads the 936 `text` into the document; positions[i] gets the document
  // position of byte splits[i] (sorted, each on a character boundary and
  // never between CR and LF).
  void loadDocument(std::string_view text, const std::vector<std::size_t>& splits,
                    std::vector<int>* positions);
  // The page view's parts (app/text_box_page.cpp).
  void showPage(std::shared_ptr<const Text> page);
  // Puts the page into the document, keeping the selection: before an edit.
  void leavePage();
  void pagePaint(QPaintEvent* event);
  void pageKey(QKeyEvent* event);
  void pageScrollBar();
  [[nodiscard]] PageState& pageState();
  [[nodiscard]] int visibleLines() const;
  [[nodiscard]] std::pair<std::size_t, std::size_t> pageOnScreen();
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
  std::size_t pageViewFrom_ = kPageViewFrom;
  std::unique_ptr<PageState> page_;
  bool selectionOnCurrent_ = false;
  // The document range [first, last] whose marks went to the painter.
  std::pair<int, int> onScreen_{0, -1};
};

}  // namespace srcpick
