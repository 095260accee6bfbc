#include "app/text_model.h"

#include <algorithm>
#include <array>

#include "text/codepage.h"

namespace srcpick {
namespace {

// A big text is loaded in parts of about this many units (or bytes), so
// that it never stands in memory twice over in UTF-16.
constexpr qsizetype kLoadPart = qsizetype{1} << 20;

// A join is looked for this far back from the piece length, so that a piece
// ends after a space or a tag and the wrap looks like the line's own.
constexpr int kJoinSearch = 256;

// Where to end the first piece of a line that is too long for one paragraph.
qsizetype pieceCut(QStringView line) {
  const qsizetype limit = kPieceLength;
  if (line.size() <= limit) return line.size();
  for (qsizetype k = limit; k > limit - kJoinSearch; --k) {
    const char16_t u = line[k - 1].unicode();
    if (u == u' ' || u == u'>' || u == u'\t') return k;
  }
  return line[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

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
      onEnd(LineEnd::kLf);
      i = j + 1;
    } else if (j + 1 < n && text[j + 1] == u'\n') {
      onEnd(LineEnd::kCrLf);
      i = j + 2;
    } else {
      onEnd(LineEnd::kCr);
      i = j + 1;
    }
  }
}

}  // namespace

QStringView lineEndText(LineEnd kind) {
  switch (kind) {
    case LineEnd::kCrLf:
      return u"\r\n";
    case LineEnd::kLf:
      return u"\n";
    case LineEnd::kCr:
      return u"\r";
    case LineEnd::kNone:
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

void LayoutStream::add(QStringView text, Layout& out) {
  out.shown.clear();
  out.breaks.clear();
  out.shown.reserve(text.size() + text.size() / kPieceLength + 2);
  auto putBreak = [&](QChar c, LineEnd kind) {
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
          if (paragraph_ >= kGroupLength || paragraph_ + line.size() > kPieceLength) {
            putBreak(QChar::ParagraphSeparator, pendingKind_);
            paragraph_ = 0;
          } else {
            putBreak(QChar::LineSeparator, pendingKind_);
            ++paragraph_;
          }
        }
        while (paragraph_ + line.size() > kPieceLength) {
          const qsizetype cut = pieceCut(line);
          putText(line.first(cut));
          putBreak(QChar::ParagraphSeparator, LineEnd::kNone);
          paragraph_ = 0;
          line = line.sliced(cut);
        }
        putText(line);
      },
      [&](LineEnd kind) {
        pending_ = true;
        pendingKind_ = kind;
      });
}

Layout layOut(QStringView text) {
  Layout out;
  LayoutStream().add(text, out);
  return out;
}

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
LineEnd mostFrequentLineEnd(std::string_view text) {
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
  if (crlf == 0 && lf == 0 && cr == 0) return LineEnd::kNone;
  if (crlf >= lf && crlf >= cr) return LineEnd::kCrLf;
  return lf >= cr ? LineEnd::kLf : LineEnd::kCr;
}

// The same for UTF-16.
LineEnd mostFrequentLineEnd(QStringView text) {
  std::array<std::size_t, 5> counts{};
  const auto n = static_cast<qsizetype>(text.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = text[i].unicode();
    if (u == u'\n') {
      ++counts[static_cast<int>(LineEnd::kLf)];
    } else if (u == u'\r') {
      if (i + 1 < n && text[i + 1] == u'\n') {
        ++counts[static_cast<int>(LineEnd::kCrLf)];
        ++i;
      } else {
        ++counts[static_cast<int>(LineEnd::kCr)];
      }
    }
  }
  LineEnd best = LineEnd::kNone;
  std::size_t most = 0;
  for (LineEnd kind : {LineEnd::kCrLf, LineEnd::kLf, LineEnd::kCr}) {
    if (counts[static_cast<int>(kind)] > most) {
      most = counts[static_cast<int>(kind)];
      best = kind;
    }
  }
  return best;
}

int PositionMap::toDocument(int exactOffset) const {
  const auto crlf = std::upper_bound(crlfEnds.begin(), crlfEnds.end(), exactOffset) - crlfEnds.begin();
  const auto joined = std::upper_bound(joins.begin(), joins.end(), exactOffset) - joins.begin();
  return exactOffset - static_cast<int>(crlf) + static_cast<int>(joined);
}

}  // namespace srcpick
