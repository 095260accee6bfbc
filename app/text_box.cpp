#include "app/text_box.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/qt_text.h"
#include "text/codepage.h"
#include "text/text.h"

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
// stands for anything but an empty line. The text may come in parts (a big
// page is laid out a part at a time); a part never ends between CR and LF.
class LayoutStream {
 public:
  // Lays out the next part of the text into `out` (emptied first).
  void add(QStringView text, Layout& out) {
    out.shown.clear();
    out.breaks.clear();
    out.shown.reserve(text.size() + text.size() / TextBox::kPieceLength + 2);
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
      paragraph_ += part.size();
    };
    forEachLine(
        text,
        [&](QStringView line) {
          if (pending_) {
            pending_ = false;
            if (paragraph_ >= TextBox::kGroupLength || paragraph_ + line.size() > TextBox::kPieceLength) {
              putBreak(QChar::ParagraphSeparator, pendingKind_);
              paragraph_ = 0;
            } else {
              putBreak(QChar::LineSeparator, pendingKind_);
              ++paragraph_;
            }
          }
          while (paragraph_ + line.size() > TextBox::kPieceLength) {
            const qsizetype cut = pieceCut(line);
            putText(line.first(cut));
            putBreak(QChar::ParagraphSeparator, TextBox::LineEnd::kNone);
            paragraph_ = 0;
            line = line.sliced(cut);
          }
          putText(line);
        },
        [&](TextBox::LineEnd kind) {
          pending_ = true;
          pendingKind_ = kind;
        });
  }

 private:
  qsizetype paragraph_ = 0;  // units in the current paragraph
  bool pending_ = false;     // a line end waits for the next line's length
  TextBox::LineEnd pendingKind_ = TextBox::LineEnd::kCrLf;
};

Layout layOut(QStringView text) {
  Layout out;
  LayoutStream().add(text, out);
  return out;
}

// A big text is loaded in parts of about this many units (or bytes), so
// that it never stands in memory twice over in UTF-16.
constexpr qsizetype kLoadPart = qsizetype{1} << 20;

// Where a part of `text` (UTF-16) that starts at `from` ends: after a line
// feed near kLoadPart units on, else at a unit that splits neither CR LF nor
// a surrogate pair.
qsizetype utf16PartEnd(QStringView text, qsizetype from) {
  if (text.size() - from <= kLoadPart) return text.size();
  const qsizetype lineFeed = text.indexOf(u'\n', from + kLoadPart - 1);
  if (lineFeed >= 0 && lineFeed < from + 2 * kLoadPart) return lineFeed + 1;
  qsizetype end = from + kLoadPart;
  while (text[end - 1] == u'\r' || text[end - 1].isHighSurrogate()) --end;
  return end;
}

// The same for code-page-936 bytes: after a line feed (never the second byte
// of a character), else at a character boundary found by stepping over the
// characters as the conversion reads them, never after a CR.
std::size_t gbkPartEnd(std::string_view text, std::size_t from) {
  const auto part = static_cast<std::size_t>(kLoadPart);
  if (text.size() - from <= part) return text.size();
  const std::size_t lineFeed = text.find('\n', from + part - 1);
  if (lineFeed != std::string_view::npos && lineFeed < from + 2 * part) return lineFeed + 1;
  std::size_t at = from;
  std::size_t lastGood = from;
  while (at < from + part) {
    const auto c = static_cast<unsigned char>(text[at]);
    std::size_t width = 1;
    if (isCodePageLead(c) && at + 1 < text.size()) {
      const auto t = static_cast<unsigned char>(text[at + 1]);
      if (t >= 0x40 && t <= 0xFE && t != 0x7F) width = 2;
    }
    at += width;
    if (text[at - 1] != '\r') lastGood = at;
  }
  return lastGood > from ? lastGood : at;
}

// The most frequent kind of line end in a 936 text (ties go to CR LF, then
// LF); kNone when it has none. A CR or LF byte is never the second byte of a
// character, so memchr finds them all.
TextBox::LineEnd mostFrequentLineEnd(std::string_view text) {
  std::size_t crlf = 0, lf = 0, cr = 0;
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string_view::npos; ++at) {
    if (at > 0 && text[at - 1] == '\r') {
      ++crlf;
    } else {
      ++lf;
    }
  }
  for (std::size_t at = 0; (at = text.find('\r', at)) != std::string_view::npos; ++at) ++cr;
  cr -= crlf;
  if (crlf == 0 && lf == 0 && cr == 0) return TextBox::LineEnd::kNone;
  if (crlf >= lf && crlf >= cr) return TextBox::LineEnd::kCrLf;
  return lf >= cr ? TextBox::LineEnd::kLf : TextBox::LineEnd::kCr;
}

// The same for UTF-16.
TextBox::LineEnd mostFrequentLineEnd(QStringView text) {
  std::array<std::size_t, 5> counts{};
  const auto n = static_cast<qsizetype>(text.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = text[i].unicode();
    if (u == u'\n') {
      ++counts[static_cast<int>(TextBox::LineEnd::kLf)];
    } else if (u == u'\r') {
      if (i + 1 < n && text[i + 1] == u'\n') {
        ++counts[static_cast<int>(TextBox::LineEnd::kCrLf)];
        ++i;
      } else {
        ++counts[static_cast<int>(TextBox::LineEnd::kCr)];
      }
    }
  }
  TextBox::LineEnd best = TextBox::LineEnd::kNone;
  std::size_t most = 0;
  for (TextBox::LineEnd kind : {TextBox::LineEnd::kCrLf, TextBox::LineEnd::kLf, TextBox::LineEnd::kCr}) {
    if (counts[static_cast<int>(kind)] > most) {
      most = counts[static_cast<int>(kind)];
      best = kind;
    }
  }
  return best;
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
  connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
    if (removed > 0 || added > 0) clearMarks();
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!marks_.empty()) showMarks();
  });
}

// Replaces the content a part at a time, in one edit block (one layout pass)
// and without undo history.
class TextBox::Loader {
 public:
  Loader(TextBox& box, LineEnd plainKind) : box_(box) {
    box_.plainKind_ = plainKind;
    QTextDocument* doc = box_.document();
    doc->setUndoRedoEnabled(false);
    box_.setPlainText(QString());
    cursor_ = QTextCursor(doc);
    cursor_.beginEditBlock();
  }
  ~Loader() {
    cursor_.endEditBlock();
    box_.document()->setUndoRedoEnabled(true);
    box_.moveCursor(QTextCursor::Start);
  }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  void add(QStringView text) {
    stream_.add(text, layout_);
    QTextCursor& c = cursor_;
    c.movePosition(QTextCursor::End);
    const int base = c.position();
    c.insertText(layout_.shown, QTextCharFormat());
    for (const Layout::Break& b : layout_.breaks) {
      if (b.kind == box_.plainKind_) continue;
      const int at = base + static_cast<int>(b.at);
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
  text = text.substr(0, text.find('\0'));
  Loader load(*this, mostFrequentLineEnd(text));
  QString part;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = gbkPartEnd(text, from);
    const std::string_view bytes = text.substr(from, end - from);
    part.resize(static_cast<qsizetype>(bytes.size()));
    const std::size_t units = textToUtf16Into(bytes, reinterpret_cast<char16_t*>(part.data()));
    part.truncate(static_cast<qsizetype>(units));
    load.add(part);
    from = end;
  }
}

Text TextBox::text() const { return fromQString(exactText()); }

void TextBox::setExactText(QStringView text) {
  Loader load(*this, mostFrequentLineEnd(text));
  for (qsizetype from = 0; from < text.size();) {
    const qsizetype end = utf16PartEnd(text, from);
    load.add(text.sliced(from, end - from));
    from = end;
  }
}

QString TextBox::exactText() const { return exactText(0, document()->characterCount(), nullptr); }

QString TextBox::exactText(int from, int to) const { return exactText(from, to, nullptr); }

QString TextBox::exactText(PositionMap& map) const {
  map = PositionMap();
  return exactText(0, document()->characterCount(), &map);
}

QString TextBox::exactText(int from, int to, PositionMap* map) const {
  QString out;
  if (from >= to) return out;
  const QTextDocument* doc = document();
  if (from == 0 && to >= doc->characterCount())
    out.reserve(doc->characterCount() + doc->characterCount() / 16);
  const auto exactOffset = [&out] { return static_cast<int>(out.size()); };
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
      const LineEnd kind = lineEndOf(f.charFormat());
      const QStringView end = lineEndText(kind);
      for (qsizetype k; (k = part.indexOf(QChar::LineSeparator)) >= 0; part = part.sliced(k + 1)) {
        out.append(part.first(k));
        out.append(end);
        if (map && kind == LineEnd::kCrLf) map->crlfEnds.push_back(exactOffset());
        if (map && kind == LineEnd::kNone) map->joins.push_back(exactOffset());
      }
      out.append(part);
    }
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

int TextBox::PositionMap::toDocument(int exactOffset) const {
  const auto crlf = std::upper_bound(crlfEnds.begin(), crlfEnds.end(), exactOffset) - crlfEnds.begin();
  const auto joined = std::upper_bound(joins.begin(), joins.end(), exactOffset) - joins.begin();
  return exactOffset - static_cast<int>(crlf) + static_cast<int>(joined);
}

void TextBox::setMarks(std::vector<MatchSpan> spans, PositionMap map) {
  marks_ = std::move(spans);
  marksMap_ = std::move(map);
  currentMark_ = -1;
  showMarks();
}

void TextBox::clearMarks() {
  if (marks_.empty() && currentMark_ < 0) return;
  marks_ = {};
  marksMap_ = {};
  currentMark_ = -1;
  setExtraSelections({});
}

QString TextBox::selectMark(int index) {
  if (marks_.empty()) return {};
  const int n = markCount();
  currentMark_ = ((index % n) + n) % n;
  const MatchSpan& m = marks_[static_cast<std::size_t>(currentMark_)];
  const int from = marksMap_.toDocument(m.offset);
  const int to = marksMap_.toDocument(m.offset + m.length);
  QTextCursor c(document());
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  setTextCursor(c);
  ensureCursorVisible();
  showMarks();
  return exactText(from, to);
}

std::vector<std::pair<int, int>> TextBox::marksOnScreen() const {
  std::vector<std::pair<int, int>> out;
  for (const QTextEdit::ExtraSelection& s : extraSelections())
    out.emplace_back(s.cursor.selectionStart(), s.cursor.selectionEnd());
  return out;
}

void TextBox::showMarks() {
  QList<QTextEdit::ExtraSelection> shown;
  if (!marks_.empty()) {
    // The document range on screen: the first visible paragraph to the last.
    QTextBlock block = firstVisibleBlock();
    const int first = block.isValid() ? block.position() : 0;
    int last = first;
    const qreal bottom = viewport()->height();
    for (qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
         block.isValid() && top <= bottom; block = block.next()) {
      last = block.position() + block.length();
      top += blockBoundingRect(block).height();
    }
    // Marks are in order, and so are their document positions.
    const auto begin = std::partition_point(marks_.begin(), marks_.end(), [&](const MatchSpan& m) {
      return marksMap_.toDocument(m.offset + m.length) < first;
    });
    QTextCharFormat mark;
    mark.setBackground(QColor(0xFF, 0xF1, 0x76));  // light yellow
    QTextCharFormat current;
    current.setBackground(QColor(0xFF, 0xC0, 0x66));  // light orange
    // A paragraph holds at most kPieceLength units, so few marks are on screen;
    // the cap only guards against a pathological layout.
    constexpr int kMostShown = 4096;
    for (auto it = begin; it != marks_.end() && shown.size() < kMostShown; ++it) {
      const int from = marksMap_.toDocument(it->offset);
      if (from > last) break;
      QTextEdit::ExtraSelection s;
      s.cursor = QTextCursor(document());
      s.cursor.setPosition(from);
      s.cursor.setPosition(marksMap_.toDocument(it->offset + it->length), QTextCursor::KeepAnchor);
      s.format = it - marks_.begin() == currentMark_ ? current : mark;
      shown.append(s);
    }
  }
  setExtraSelections(shown);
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
  auto* mime = new QMimeData;
  mime->setText(exactText(c.selectionStart(), c.selectionEnd()));
  return mime;
}

}  // namespace srcpick
