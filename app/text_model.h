// How the source box models its text: kinds of line end, the paragraphs and
// pieces a text is laid out in, and the parts a big text is loaded in.
//
// Qt's plain-text document turns every CR LF, lone CR and lone LF into one
// kind of paragraph break, so the box records the kind of each line end
// itself (a LineEnd). Lines go into paragraphs of one to two KB: line ends
// inside a paragraph are U+2028 characters, those between paragraphs are
// paragraph separators. A line longer than kPieceLength UTF-16 units is held
// as several paragraphs joined by LineEnd::kNone, which reads back as
// nothing. A key press then lays out a few KB, whatever the page's lines.
//   LayoutStream s; Layout out; s.add(u"a\r\nb", out);
//   out.shown == u"a\u2028b", out.breaks == {{1, LineEnd::kCrLf}}
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string_view>
#include <vector>

namespace srcpick {

// The kind of a line end; kNone joins the pieces of a long line.
enum class LineEnd : int { kCrLf = 1, kLf = 2, kCr = 3, kNone = 4 };

// No paragraph is longer than this (in UTF-16 units): longer lines are held
// in pieces.
inline constexpr int kPieceLength = 2048;
// A paragraph ends at the first line end after this many units.
inline constexpr int kGroupLength = 1024;

// The exact text of a line end: u"\r\n", u"\n", u"\r", or "" for kNone.
[[nodiscard]] QStringView lineEndText(LineEnd kind);

// Whether a QTextDocument takes `c` as a paragraph or frame break (besides CR
// and LF): the box shows such a character as '?'.
[[nodiscard]] bool breaksParagraph(QChar c);

// A text as the document holds it: `shown`, with a line break character
// (U+2028 or U+2029) for every line end and join; `breaks` lists them.
struct Layout {
  struct Break {
    qsizetype at;  // index in `shown`
    LineEnd kind;
  };
  QString shown;
  std::vector<Break> breaks;
};

// Lays out a text that may come in parts (a big page is laid out a part at a
// time); a part never ends between CR and LF. Lines go into one paragraph,
// joined by U+2028, until it holds kGroupLength units or the next line would
// not fit; a line longer than a paragraph is cut into pieces, after a space
// or a tag near the cut when there is one. A paragraph never ends in a
// U+2028 that stands for anything but an empty line.
class LayoutStream {
 public:
  // Lays out the next part of the text into `out` (emptied first).
  void add(QStringView text, Layout& out);

 private:
  qsizetype paragraph_ = 0;  // units in the current paragraph
  bool pending_ = false;     // a line end waits for the next line's length
  LineEnd pendingKind_ = LineEnd::kCrLf;
};

// A whole text laid out at once.
[[nodiscard]] Layout layOut(QStringView text);

// Where the part of a big text that starts at `from` ends (the text is loaded
// a part of about a megabyte at a time, so that it never stands in memory
// twice over in UTF-16): after a line feed near the part size, else at a
// point that splits neither CR LF nor a character. For UTF-16 and for
// code-page-936 bytes.
[[nodiscard]] qsizetype utf16PartEnd(QStringView text, qsizetype from);
[[nodiscard]] std::size_t gbkPartEnd(std::string_view text, std::size_t from);

// The most frequent kind of line end in a text (ties go to CR LF, then LF);
// kNone when it has none.
[[nodiscard]] LineEnd mostFrequentLineEnd(std::string_view text936);
[[nodiscard]] LineEnd mostFrequentLineEnd(QStringView text);

// Where the positions of the exact text stand in the document, which holds
// one character for a CR LF and one more for each join of pieces.
struct PositionMap {
  std::vector<int> crlfEnds;  // exact offsets just after each CR LF
  std::vector<int> joins;     // exact offsets at each join
  [[nodiscard]] int toDocument(int exactOffset) const;
};

}  // namespace srcpick
