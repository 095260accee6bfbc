/*
 * Shows text in one of two ways: as an editable QTextDocument, or, for texts of at least
 * pageViewFrom_ bytes, as a page drawn from its bytes (page_). In the document, every line end is
 * a paragraph separator or a U+2028, and its LineEnd kind is a char-format property; breaks of the
 * most frequent kind, plainKind_, carry none. exactText walks the fragments and turns each break
 * back into its line-end text, and PositionMap records where CRLF ends and joins land in that
 * text. Marks are drawn as extra selections over the visible blocks only, or by a repaint in page
 * mode. Key handling and pasting treat a join (a kNone break) as no character at all.
 */
#include "app/text_box.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <string>
#include <vector>

#include "app/page_view.h"
#include "app/qt_text.h"
#include "app/text_painter.h"
#include "text/codepage.h"
#include "text/text.h"

namespace srcpick {
namespace {

// The char-format property of a line break character (a paragraph separator
// or a U+2028) that says which line end it stands for; without it, the box's
// plainKind_.
constexpr int kLineEndProperty = QTextFormat::UserProperty + 1;

// The same format serves as the block char format after a paragraph separator and as the char
// format of a U+2028 itself.
QTextCharFormat formatFor(LineEnd kind) {
  QTextCharFormat f;
  f.setProperty(kLineEndProperty, static_cast<int>(kind));
  return f;
}

// Return and keypad Enter both count, with or without Shift or Ctrl; with Alt or Meta they go to
// the base class.
bool isEnter(const QKeyEvent* e) {
  return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
         !(e->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Any real edit drops every mark, since mark offsets would no longer match the text; a change
  // that neither removes nor adds keeps them.
  connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
    if (removed > 0 || added > 0) clearMarks();
  });
  // Marks are built only for the blocks on screen, so each scroll has to rebuild them.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!marks_.empty()) showMarks();
  });
  // In page mode the bar's maximum must be the last row; when Qt resets the range, pageScrollBar
  // runs later from the event loop, and movingBar stops this while the box sets the bar itself.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
    if (page_ && !page_->movingBar && maximum != static_cast<int>(page_->rows.count()) - 1)
      QMetaObject::invokeMethod(this, &TextBox::pageScrollBar, Qt::QueuedConnection);
  });
  // Each move of the selection rechecks whether it exactly covers the current mark.
  connect(this, &QPlainTextEdit::selectionChanged, this, &TextBox::updateSelectionLook);
  setHiddenSelection(this, false);
}

// The base class emits signals while it tears down; none may reach this
// object's slots, whose members are gone by then.
TextBox::~TextBox() {
  disconnect(this, nullptr, this, nullptr);
  disconnect(document(), nullptr, this, nullptr);
  disconnect(verticalScrollBar(), nullptr, this, nullptr);
}

// setHiddenSelection is called only when the state flips, not on every selection change.
void TextBox::updateSelectionLook() {
  bool onCurrent = false;
  if (marks_.current() >= 0) {
    const QTextCursor c = textCursor();
    const auto [from, to] = marks_.documentRange(marks_.current());
    onCurrent = c.hasSelection() && c.selectionStart() == from && c.selectionEnd() == to;
  }
  if (onCurrent == selectionOnCurrent_) return;
  selectionOnCurrent_ = onCurrent;
  setHiddenSelection(this, onCurrent);
}

// Replaces the content a part at a time, in one edit block (one layout pass)
// and without undo history.
class TextBox::Loader {
 public:
  // plainKind_ is set first because add() skips breaks of that kind.
  Loader(TextBox& box, LineEnd plainKind) : box_(box) {
    box_.plainKind_ = plainKind;
    QTextDocument* doc = box_.document();
    // Undo stays off until the destructor turns it back on, so a load can never be undone piece by
    // piece.
    doc->setUndoRedoEnabled(false);
    // The marks' cursors go first: clearing the document keeps its list of
    // cursors aside meanwhile, so a cursor freed from inside the clear (by
    // the change signal) would be left in that list dangling.
    box_.clearMarks();
    box_.setPlainText(QString());
    cursor_ = QTextCursor(doc);
    // The edit block stays open across every add() until the destructor closes it.
    cursor_.beginEditBlock();
  }
  ~Loader() {
    cursor_.endEditBlock();
    box_.document()->setUndoRedoEnabled(true);
    box_.moveCursor(QTextCursor::Start);
  }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // stream_ turns each part into layout_.shown and its breaks; the text is inserted plain and only
  // the breaks that are not of plainKind_ get the property afterwards.
  void add(QStringView text) {
    stream_.add(text, layout_);
    QTextCursor& c = cursor_;
    c.movePosition(QTextCursor::End);
    const int base = c.position();
    c.insertText(layout_.shown, QTextCharFormat());
    for (const Layout::Break& b : layout_.breaks) {
      if (b.kind == box_.plainKind_) continue;
      const int at = base + static_cast<int>(b.at);
      // For a paragraph separator the kind goes on the new block starting at at + 1, where
      // lineEndBefore reads it; a U+2028 gets the format on its own character.
      if (layout_.shown[b.at] == QChar::ParagraphSeparator) {
        c.setPosition(at + 1);
        c.setBlockCharFormat(formatFor(b.kind));
      } else {
        c.setPosition(at);
        c.setPosition(at + 1, QTextCursor::KeepAnchor);
        c.setCharFormat(formatFor(b.kind));
      }
    }
  }

 private:
  TextBox& box_;
  QTextCursor cursor_;
  LayoutStream stream_;
  Layout layout_;
};

void TextBox::setText(std::string_view text) {
  // Text after the first NUL is dropped: "ab\0cd" shows "ab".
  text = text.substr(0, text.find('\0'));
  // An empty text always goes into a document, whatever pageViewFrom_ is.
  if (!text.empty() && text.size() >= pageViewFrom_) {
    showPage(std::make_shared<const Text>(text));
    return;
  }
  page_.reset();
  loadDocument(text, {}, nullptr);
}

void TextBox::setPage(std::shared_ptr<const Text> page) {
  // Null, empty or short pages go through setText, which loads them into a document.
  if (!page || page->empty() || page->size() < pageViewFrom_) {
    setText(page ? page->view() : std::string_view());
    return;
  }
  showPage(std::move(page));
}

void TextBox::loadDocument(std::string_view text, const std::vector<std::size_t>& splits,
                           std::vector<int>* positions) {
  // Choosing the most frequent line end as plainKind_ leaves most breaks without a property.
  Loader load(*this, mostFrequentLineEnd(text));
  auto split = splits.begin();
  // Each split at or before `at` records the document position reached so far; characterCount() -
  // 1 leaves out the document's final paragraph separator, so in an empty document a split at 0
  // records 0.
  const auto reachSplits = [&](std::size_t at) {
    for (; split != splits.end() && *split <= at; ++split) {
      if (positions) positions->push_back(document()->characterCount() - 1);
    }
  };
  QString part;
  for (std::size_t from = 0; from < text.size();) {
    reachSplits(from);
    // A part ends at gbkPartEnd or at the next split, whichever comes first, so every split falls
    // on a part boundary and its position is recorded before the part after it is added.
    std::size_t end = gbkPartEnd(text, from);
    if (split != splits.end() && *split < end) end = *split;
    const std::string_view bytes = text.substr(from, end - from);
    // The buffer is sized to the byte count, on the understanding that the conversion never writes
    // more units than bytes; truncate then trims it to the units written.
    part.resize(static_cast<qsizetype>(bytes.size()));
    const std::size_t units = textToUtf16Into(bytes, reinterpret_cast<char16_t*>(part.data()));
    part.truncate(static_cast<qsizetype>(units));
    load.add(part);
    from = end;
  }
  // Splits at or past the end of the text are recorded after the last part.
  reachSplits(text.size());
}

// In page mode the page's bytes come back as they are, with no round trip through Qt.
Text TextBox::text() const { return page_ ? *page() : fromQString(exactText()); }

// Exact text always goes into a document, whatever its length.
void TextBox::setExactText(QStringView text) {
  page_.reset();
  Loader load(*this, mostFrequentLineEnd(text));
  for (qsizetype from = 0; from < text.size();) {
    const qsizetype end = utf16PartEnd(text, from);
    load.add(text.sliced(from, end - from));
    from = end;
  }
}

QString TextBox::exactText() const {
  if (page_) return toQString(page()->view());
  return exactText(0, document()->characterCount(), nullptr);
}

QString TextBox::exactText(int from, int to) const { return exactText(from, to, nullptr); }

QString TextBox::exactText(PositionMap& map) const {
  map = PositionMap();
  return exactText(0, document()->characterCount(), &map);
}

QString TextBox::exactText(int from, int to, PositionMap* map) const {
  QString out;
  if (from >= to) return out;
  // In page mode `from` and `to` are byte offsets, clamped to the page, and `map` is left as it
  // was.
  if (page_) {
    const std::string_view bytes = page()->view();
    const auto begin = std::min(static_cast<std::size_t>(std::max(from, 0)), bytes.size());
    const auto end = std::min(static_cast<std::size_t>(to), bytes.size());
    return toQString(bytes.substr(begin, end - begin));
  }
  const QTextDocument* doc = document();
  // The extra sixteenth is room for line ends that grow from one unit to two, such as CRLF.
  if (from == 0 && to >= doc->characterCount())
    out.reserve(doc->characterCount() + doc->characterCount() / 16);
  // Offsets are taken after the line-end text is appended, so each entry is the exact-text offset
  // just past that end.
  const auto exactOffset = [&out] { return static_cast<int>(out.size()); };
  for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const int start = f.position();
      if (start >= to) break;
      if (start + f.length() <= from) continue;
      const QString t = f.text();
      // Clips the fragment to [from, to): a fragment at 5 of length 10 with from 8 and to 12 gives
      // its units 3 to 6.
      QStringView part = QStringView(t).sliced(std::max(from, start) - start);
      part.truncate(std::min(to, start + f.length()) - std::max(from, start));
      // The fragment's U+2028 characters all stand for the same kind.
      const LineEnd kind = lineEndOf(f.charFormat());
      const QStringView end = lineEndText(kind);
      // Each U+2028 is replaced by the text of the fragment's kind.
      for (qsizetype k; (k = part.indexOf(QChar::LineSeparator)) >= 0; part = part.sliced(k + 1)) {
        out.append(part.first(k));
        out.append(end);
        if (map && kind == LineEnd::kCrLf) map->crlfEnds.push_back(exactOffset());
        if (map && kind == LineEnd::kNone) map->joins.push_back(exactOffset());
      }
      out.append(part);
    }
    // Only a block with another after it has a separator to write; its kind comes from that next
    // block's char format.
    const int separator = b.position() + b.length() - 1;  // the last block's is implicit
    const QTextBlock next = b.next();
    if (next.isValid() && separator >= from && separator < to) {
      const LineEnd kind = lineEndBefore(next);
      out.append(lineEndText(kind));
      if (map && kind == LineEnd::kCrLf) map->crlfEnds.push_back(exactOffset());
      if (map && kind == LineEnd::kNone) map->joins.push_back(exactOffset());
    }
  }
  return out;
}

void TextBox::setMarks(std::vector<MarkSpan> spans, PositionMap map) {
  marks_.set(std::move(spans), std::move(map));
  // In page mode nothing is built here, only a repaint is asked for.
  if (page_) {
    viewport()->update();
    return;
  }
  showMarks();
}

void TextBox::clearMarks() {
  // Returning early spares the extra selections and the selection look from being reset when there
  // is nothing to clear.
  if (marks_.empty() && marks_.current() < 0) return;
  marks_.clear();
  if (page_) {
    viewport()->update();
    return;
  }
  setExtraSelections({});
  updateSelectionLook();
}

QString TextBox::selectMark(int index) {
  if (marks_.empty()) return {};
  // The range is that of the mark marks_.select makes current, which may differ from `index`.
  const auto [from, to] = marks_.documentRange(marks_.select(index));
  if (page_) {
    select(from, to);
    return exactText(from, to);
  }
  QTextCursor c(document());
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  setTextCursor(c);
  // ensureCursorVisible comes before showMarks so that the marks are built for the blocks shown
  // after scrolling.
  ensureCursorVisible();
  showMarks();
  updateSelectionLook();
  return exactText(from, to);
}

std::vector<std::pair<int, int>> TextBox::marksOnScreen() const {
  std::vector<std::pair<int, int>> out;
  // onScreen_ is the range of the last showMarks; with no extra selections, nothing is drawn and
  // the list is empty.
  std::pair<int, int> shown = onScreen_;
  if (page_) {
    const auto [first, last] = const_cast<TextBox*>(this)->pageOnScreen();
    shown = {static_cast<int>(first), static_cast<int>(last)};
  } else if (extraSelections().isEmpty()) {
    return out;
  }
  const auto [first, last] = shown;
  // The loop stops at the first mark that starts after `last`, so marks are taken to be in
  // document order.
  for (int i = marks_.firstEndingFrom(first); i < marks_.count(); ++i) {
    const std::pair<int, int> range = marks_.documentRange(i);
    if (range.first > last) break;
    out.push_back(range);
  }
  return out;
}

void TextBox::showMarks() {
  if (page_) {
    viewport()->update();
    return;
  }
  if (marks_.empty()) {
    setExtraSelections({});
    return;
  }
  // The document range on screen: the first visible paragraph to the last.
  QTextBlock block = firstVisibleBlock();
  const int first = block.isValid() ? block.position() : 0;
  int last = first;
  const qreal bottom = viewport()->height();
  // Goes on until a block's top passes the viewport's bottom, so `last` is the end of the last
  // block that is at least partly visible.
  for (qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
       block.isValid() && top <= bottom; block = block.next()) {
    last = block.position() + block.length();
    top += blockBoundingRect(block).height();
  }
  onScreen_ = {first, last};
  setExtraSelections(markSelections(marks_, document(), first, last));
}

TextBox::LineEnd TextBox::lineEndOf(const QTextCharFormat& format) const {
  const int kind = format.intProperty(kLineEndProperty);
  // A value outside the range kCrLf to kNone, or a missing one, falls back to plainKind_.
  if (kind >= static_cast<int>(LineEnd::kCrLf) && kind <= static_cast<int>(LineEnd::kNone)) {
    return static_cast<LineEnd>(kind);
  }
  return plainKind_;
}

TextBox::LineEnd TextBox::lineEndBefore(const QTextBlock& block) const {
  // The first block has no line end before it.
  if (!block.isValid() || block.position() == 0) return LineEnd::kNone;
  return lineEndOf(block.charFormat());
}

bool TextBox::joinBefore(const QTextBlock& block) const {
  return block.isValid() && block.position() > 0 && lineEndBefore(block) == LineEnd::kNone;
}

// Crosses every join at the caret, then makes one real step; from the end of "ab" joined to "cd",
// a forward step ends after 'c'.
bool TextBox::stepCharacter(QTextCursor& c, bool forward, QTextCursor::MoveMode mode) const {
  if (forward) {
    while (c.atBlockEnd() && joinBefore(c.block().next())) c.movePosition(QTextCursor::NextCharacter, mode);
    return c.movePosition(QTextCursor::NextCharacter, mode);
  }
  while (c.atBlockStart() && joinBefore(c.block())) c.movePosition(QTextCursor::PreviousCharacter, mode);
  return c.movePosition(QTextCursor::PreviousCharacter, mode);
}

void TextBox::keyPressEvent(QKeyEvent* e) {
  if (page_) {
    pageKey(e);
    return;
  }
  if (isReadOnly()) {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  QTextCursor c = textCursor();
  // Only Shift and the keypad flag may be held for the Backspace case.
  const bool plain = !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  const bool atJoinBefore = c.atBlockStart() && joinBefore(c.block());
  const bool atJoinAfter = c.atBlockEnd() && joinBefore(c.block().next());

  if (isEnter(e)) {
    // Enter always makes a break marked as CRLF, and the format is reset so that typed text
    // carries no line-end property.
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
  // Only the cases handled above get here; the base class has already handled all others.
  setTextCursor(c);
  ensureCursorVisible();
  e->accept();
}

// Any MIME data that holds text can be dropped or pasted.
bool TextBox::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void TextBox::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source->hasText()) return;
  // A paste first leaves page view, so the text goes into an editable document.
  if (page_) leavePage();
  QTextCursor c = textCursor();
  c.beginEditBlock();
  c.removeSelectedText();
  insertExact(c, source->text());
  c.endEditBlock();
  setTextCursor(c);
  ensureCursorVisible();
}

void TextBox::insertExact(QTextCursor& c, QStringView text) const {
  // layOut splits the text into what is shown and where its breaks are, with the kind of each.
  const Layout layout = layOut(text);
  const QStringView shown(layout.shown);
  const QTextCharFormat plain;
  qsizetype done = 0;
  for (const Layout::Break& b : layout.breaks) {
    if (b.kind == plainKind_ && shown[b.at] == QChar::LineSeparator) continue;  // goes with the text
    if (b.at > done) c.insertText(shown.sliced(done, b.at - done).toString(), plain);
    // A paragraph separator of plainKind_ still needs its own block, but it gets the plain format.
    const QTextCharFormat format = b.kind == plainKind_ ? plain : formatFor(b.kind);
    if (shown[b.at] == QChar::ParagraphSeparator) {
      c.insertBlock(QTextBlockFormat(), format);
    } else {
      c.insertText(QString(QChar::LineSeparator), format);
    }
    done = b.at + 1;
  }
  if (shown.size() > done) c.insertText(shown.sliced(done).toString(), plain);
  // The format is reset so that text typed afterwards is plain.
  c.setCharFormat(plain);
}

QMimeData* TextBox::createMimeDataFromSelection() const {
  // Copied and dragged text carries its exact line ends, not Qt's separators.
  const auto [from, to] = selectionRange();
  auto* mime = new QMimeData;
  mime->setText(exactText(from, to));
  return mime;
}

}  // namespace srcpick
