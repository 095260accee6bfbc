#include "text/charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "text/ascii.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

struct CharsetInfo {
  std::string_view name;
  const char* icu;  // nullptr: decoded here
};

constexpr CharsetInfo kCharsets[] = {
#define SRCPICK_CHARSET(id, name, icu) {name, icu},
#include "text/charset_names.inc"
#undef SRCPICK_CHARSET
};
static_assert(std::size(kCharsets) == kCharsetCount);

struct Label {
  std::string_view label;
  Charset charset;
};

constexpr Label kLabels[] = {
#include "text/charset_labels.inc"
};

constexpr bool labelsSorted() {
  for (std::size_t i = 1; i < std::size(kLabels); ++i) {
    if (!(kLabels[i - 1].label < kLabels[i].label)) return false;
  }
  return true;
}
static_assert(labelsSorted(), "charset_labels.inc must be sorted for the binary search");

// White space as the encoding standard and the HTML prescan know it.
constexpr bool isAsciiSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// --- Content-Type ------------------------------------------------------------

constexpr bool isHttpSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

constexpr bool isTokenChar(char c) {
  if (isAsciiAlnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar); }

bool isQuotedStringText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b != 0x7F);
  });
}

std::string_view trimmed(std::string_view s, bool (*space)(char)) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

// An HTTP quoted string starting at s[pos] == '"': its value with the
// backslash escapes undone; pos ends past the closing quote (or at the end).
std::string quotedString(std::string_view s, std::size_t& pos) {
  std::string value;
  ++pos;
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '"') break;
    if (c == '\\') {
      if (pos == s.size()) {
        value += '\\';
        break;
      }
      value += s[pos++];
    } else {
      value += c;
    }
  }
  return value;
}

struct MediaType {
  std::string essence;  // "type/subtype", lower case
  std::optional<std::string> charset;
};

// The media-type parser of the web's MIME standard, keeping what matters
// here: the essence and the first well-formed charset parameter.
std::optional<MediaType> parseMediaType(std::string_view input) {
  const std::string_view s = trimmed(input, isHttpSpace);
  const std::size_t slash = s.find('/');
  if (slash == std::string_view::npos || !isToken(s.substr(0, slash))) return std::nullopt;
  std::size_t pos = std::min(s.find(';', slash), s.size());
  std::string_view subtype = s.substr(slash + 1, pos - slash - 1);
  while (!subtype.empty() && isHttpSpace(subtype.back())) subtype.remove_suffix(1);
  if (!isToken(subtype)) return std::nullopt;
  MediaType type{lowered(s.substr(0, slash)) + "/" + lowered(subtype), std::nullopt};
  while (pos < s.size()) {
    ++pos;  // the ';'
    while (pos < s.size() && isHttpSpace(s[pos])) ++pos;
    const std::size_t nameEnd = std::min(s.find_first_of(";=", pos), s.size());
    const std::string name = lowered(s.substr(pos, nameEnd - pos));
    pos = nameEnd;
    if (pos < s.size() && s[pos] == ';') continue;
    if (pos < s.size()) ++pos;  // the '='
    if (pos >= s.size()) break;
    std::string value;
    if (s[pos] == '"') {
      value = quotedString(s, pos);
      pos = std::min(s.find(';', pos), s.size());
    } else {
      const std::size_t end = std::min(s.find(';', pos), s.size());
      value = std::string(trimmed(s.substr(pos, end - pos), isHttpSpace));
      pos = end;
      if (value.empty()) continue;
    }
    if (name == "charset" && !type.charset && isQuotedStringText(value)) {
      type.charset = std::move(value);
    }
  }
  return type;
}

// --- the <meta> prescan -------------------------------------------------------

// The prescan over a fixed window of bytes. Running off the end anywhere
// inside a tag ends the whole prescan without a result, as in browsers.
class Prescan {
 public:
  explicit Prescan(std::string_view bytes) : s_(bytes) {}

  std::optional<Charset> run() {
    while (pos_ < s_.size()) {
      if (startsWith("<!--")) {
        const std::size_t close = s_.find("-->", pos_ + 2);
        if (close == std::string_view::npos) return std::nullopt;
        pos_ = close + 2;
      } else if (startsWithCaseless("<meta") && pos_ + 5 < s_.size() &&
                 (isAsciiSpace(s_[pos_ + 5]) || s_[pos_ + 5] == '/')) {
        pos_ += 5;
        if (std::optional<Charset> found = meta()) return found;
        if (ended_) return std::nullopt;
      } else if (s_[pos_] == '<' && (isLetterAt(pos_ + 1) || (at(pos_ + 1) == '/' && isLetterAt(pos_ + 2)))) {
        while (pos_ < s_.size() && !isAsciiSpace(s_[pos_]) && s_[pos_] != '>') ++pos_;
        while (attribute()) {
        }
        if (ended_) return std::nullopt;
      } else if (startsWith("<!") || startsWith("</") || startsWith("<?")) {
        const std::size_t close = s_.find('>', pos_ + 2);
        if (close == std::string_view::npos) return std::nullopt;
        pos_ = close;
      }
      ++pos_;
    }
    return std::nullopt;
  }

 private:
  struct Attribute {
    std::string name, value;
  };

  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  bool isLetterAt(std::size_t i) const {
    const char c = asciiLower(at(i));
    return c >= 'a' && c <= 'z';
  }
  bool startsWith(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
  bool startsWithCaseless(std::string_view p) const {
    if (s_.size() - pos_ < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (asciiLower(s_[pos_ + i]) != p[i]) return false;
    }
    return true;
  }

  // The attributes of one <meta>; its charset when it declares one.
  std::optional<Charset> meta() {
    std::vector<std::string> seen;
    bool gotPragma = false;
    std::optional<bool> needPragma;
    std::optional<Charset> charset;
    bool charsetFailed = false;  // a charset attribute named no charset: later ones are ignored
    Attribute a;
    while (attribute(a)) {
      if (std::find(seen.begin(), seen.end(), a.name) != seen.end()) continue;
      seen.push_back(a.name);
      if (a.name == "http-equiv") {
        if (a.value == "content-type") gotPragma = true;
      } else if (a.name == "content") {
        const std::optional<std::string> label = charsetInContent(a.value);
        const std::optional<Charset> named = label ? charsetForLabel(*label) : std::nullopt;
        if (named && !charset && !charsetFailed) {
          charset = named;
          needPragma = true;
        }
      } else if (a.name == "charset") {
        if (!charset && !charsetFailed) {
          charset = charsetForLabel(a.value);
          charsetFailed = !charset;
          needPragma = false;
        }
      }
    }
    if (ended_ || !needPragma || (*needPragma && !gotPragma) || !charset) return std::nullopt;
    if (*charset == Charset::kUtf16Be || *charset == Charset::kUtf16Le) return Charset::kUtf8;
    if (*charset == Charset::kXUserDefined) return Charset::kWindows1252;
    return charset;
  }

  bool attribute() {
    Attribute scratch;
    return attribute(scratch);
  }

  // One attribute of a tag, its name and value lower-cased (ASCII only);
  // false at the tag's '>' or when the bytes run out (ended_).
  bool attribute(Attribute& a) {
    a.name.clear();
    a.value.clear();
    while (pos_ < s_.size() && (isAsciiSpace(s_[pos_]) || s_[pos_] == '/')) ++pos_;
    if (pos_ >= s_.size()) return end();
    if (s_[pos_] == '>') return false;
    for (;; ++pos_) {
      if (pos_ >= s_.size()) return end();
      const char c = s_[pos_];
      if (c == '=' && !a.name.empty()) {
        ++pos_;
        return value(a);
      }
      if (isAsciiSpace(c)) break;
      if (c == '/' || c == '>') return true;
      a.name += asciiLower(c);
    }
    while (pos_ < s_.size() && isAsciiSpace(s_[pos_])) ++pos_;
    if (pos_ >= s_.size()) return end();
    if (s_[pos_] != '=') return true;
    ++pos_;
    return value(a);
  }

  bool value(Attribute& a) {
    while (pos_ < s_.size() && isAsciiSpace(s_[pos_])) ++pos_;
    if (pos_ >= s_.size()) return end();
    const char first = s_[pos_];
    if (first == '"' || first == '\'') {
      for (++pos_; pos_ < s_.size(); ++pos_) {
        if (s_[pos_] == first) {
          ++pos_;
          return true;
        }
        a.value += asciiLower(s_[pos_]);
      }
      return end();
    }
    if (first == '>') return true;
    for (; pos_ < s_.size(); ++pos_) {
      if (isAsciiSpace(s_[pos_]) || s_[pos_] == '>') return true;
      a.value += asciiLower(s_[pos_]);
    }
    return end();
  }

  bool end() {
    ended_ = true;
    return false;
  }

  // The label after "charset=" in a content attribute (already lower case).
  static std::optional<std::string> charsetInContent(std::string_view s) {
    std::size_t pos = 0;
    for (;;) {
      const std::size_t found = s.find("charset", pos);
      if (found == std::string_view::npos) return std::nullopt;
      pos = found + 7;
      while (pos < s.size() && isAsciiSpace(s[pos])) ++pos;
      if (pos < s.size() && s[pos] == '=') break;
    }
    ++pos;
    while (pos < s.size() && isAsciiSpace(s[pos])) ++pos;
    if (pos >= s.size()) return std::nullopt;
    if (s[pos] == '"' || s[pos] == '\'') {
      const std::size_t close = s.find(s[pos], pos + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return std::string(s.substr(pos + 1, close - pos - 1));
    }
    std::size_t end = pos;
    while (end < s.size() && !isAsciiSpace(s[end]) && s[end] != ';') ++end;
    return std::string(s.substr(pos, end - pos));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

// --- decoding -------------------------------------------------------------------

struct ConverterCloser {
  void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Every invalid or unmapped sequence becomes one U+FFFD (and so one '?' in
// 936). ICU's own default writes U+001A for single-byte charsets.
void substituteReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                           UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *err = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

ConverterPtr openConverter(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr cnv(ucnv_open(name, &err));
  if (U_FAILURE(err)) return nullptr;
  ucnv_setToUCallBack(cnv.get(), substituteReplacement, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return nullptr;
  return cnv;
}

// UTF-8 and GBK are decoded piecewise, cut where a character surely starts
// and the bytes before it decode alone as they do in the whole.
//  - UTF-8: a sequence takes at most 4 bytes, all but the first 80..BF. So
//    with no byte of C0..FF among the last three, the end is such a place;
//    else the last of them is.
//  - GBK: after a byte below 0x40, which never trails a lead byte. The
//    bytes before `from` (the carry) are known to hold none.
std::size_t safeCut(std::string_view s, std::size_t from, Charset charset) {
  if (charset == Charset::kUtf8) {
    for (std::size_t i = s.size(); i > 0 && i + 3 > s.size(); --i) {
      if (static_cast<unsigned char>(s[i - 1]) >= 0xC0) return i - 1;
    }
    return s.size();
  }
  for (std::size_t i = s.size(); i > from; --i) {
    if (static_cast<unsigned char>(s[i - 1]) < 0x40) return i;
  }
  return 0;
}

}  // namespace

std::string_view charsetName(Charset charset) {
  const auto i = static_cast<std::size_t>(charset);
  return i < std::size(kCharsets) ? kCharsets[i].name : std::string_view();
}

std::optional<Charset> charsetForLabel(std::string_view label) {
  label = trimmed(label, isAsciiSpace);
  if (label.empty() || label.size() > 32) return std::nullopt;  // the longest label has 19
  const std::string key = lowered(label);
  const auto* it = std::lower_bound(std::begin(kLabels), std::end(kLabels), key,
                                    [](const Label& l, const std::string& k) { return l.label < k; });
  if (it == std::end(kLabels) || it->label != key) return std::nullopt;
  return it->charset;
}

std::optional<ByteOrderMark> byteOrderMark(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) return ByteOrderMark{Charset::kUtf8, 3};
  if (body.starts_with("\xFE\xFF")) return ByteOrderMark{Charset::kUtf16Be, 2};
  if (body.starts_with("\xFF\xFE")) return ByteOrderMark{Charset::kUtf16Le, 2};
  return std::nullopt;
}

std::optional<Charset> charsetFromContentType(std::string_view contentType) {
  // The values are split on commas outside quoted strings, as a header
  // that came more than once is joined.
  std::optional<MediaType> type;
  std::optional<std::string> charset;
  std::string essence;
  std::size_t pos = 0;
  while (pos <= contentType.size()) {
    const std::size_t start = pos;
    while (pos < contentType.size() && contentType[pos] != ',') {
      if (contentType[pos] == '"') {
        (void)quotedString(contentType, pos);
      } else {
        ++pos;
      }
    }
    std::optional<MediaType> t = parseMediaType(contentType.substr(start, pos - start));
    ++pos;
    if (!t || t->essence == "*/*") continue;
    if (t->essence != essence) {
      charset = t->charset;
      essence = t->essence;
    } else if (!t->charset && charset) {
      t->charset = charset;
    }
    type = std::move(t);
  }
  if (!type || !type->charset) return std::nullopt;
  return charsetForLabel(*type->charset);
}

std::optional<Charset> charsetFromMeta(std::string_view body) {
  return Prescan(body.substr(0, std::min(body.size(), kMetaPrescanBytes))).run();
}

CharsetChoice detectCharset(std::string_view body, std::string_view contentType) {
  if (const std::optional<ByteOrderMark> bom = byteOrderMark(body)) {
    return {bom->charset, CharsetSource::kByteOrderMark, bom->length};
  }
  if (const std::optional<Charset> c = charsetFromContentType(contentType)) {
    return {*c, CharsetSource::kContentType, 0};
  }
  if (const std::optional<Charset> c = charsetFromMeta(body)) return {*c, CharsetSource::kMeta, 0};
  return {};
}

DecodedPage decodePage(std::string_view body, std::string_view contentType) {
  const CharsetChoice choice = detectCharset(body, contentType);
  DecodedPage page = decodeText(body.substr(choice.skip), choice.charset);
  page.source = choice.source;
  if (page.zeroAt) *page.zeroAt += choice.skip;
  return page;
}

DecodedPage decodeText(std::string_view bytes, Charset charset) {
  PageDecoder decoder(charset);
  DecodedPage page;
  page.text = decoder.decode(bytes, true);
  page.charset = charset;
  page.zeroAt = decoder.zeroAt();
  return page;
}

// --- PageDecoder -----------------------------------------------------------------

struct PageDecoder::State {
  Charset charset;
  ConverterPtr icu;        // charsets decoded through ICU
  std::string carry;       // UTF-8, GBK: bytes waiting for the next piece
  std::size_t offset = 0;  // bytes of the page before the current piece (UTF-8, GBK: or the carry)
  char16_t heldHigh = 0;   // ICU, UTF-16: a high surrogate waiting for its pair
  bool sawBytes = false;   // replacement: the one U+FFFD is out
  bool ended = false;
  std::optional<std::size_t> zeroAt;

  void end(std::size_t at) {
    ended = true;
    zeroAt = at;
  }

  Text cutDecode(std::string_view piece, bool last);
  Text icuDecode(std::string_view piece, bool last);
  Text utf16Decode(std::string_view piece, bool last);
  Text byteDecode(std::string_view piece);
};

PageDecoder::PageDecoder(Charset charset) : state_(std::make_unique<State>()) {
  state_->charset = charset;
  if (const char* name = kCharsets[static_cast<std::size_t>(charset)].icu) state_->icu = openConverter(name);
}

PageDecoder::~PageDecoder() = default;

std::optional<std::size_t> PageDecoder::zeroAt() const { return state_->zeroAt; }

Text PageDecoder::decode(std::string_view piece, bool last) {
  State& s = *state_;
  if (s.ended) return {};
  switch (s.charset) {
    case Charset::kUtf8:
    case Charset::kGbk:
      return s.cutDecode(piece, last);
    case Charset::kReplacement:
      // The standard's answer to charsets that smuggle markup past filters
      // (ISO-2022-KR, HZ, ...): the whole page is one U+FFFD.
      if (s.sawBytes || piece.empty()) return {};
      s.sawBytes = true;
      return Text("?");
    case Charset::kUtf16Be:
    case Charset::kUtf16Le:
      return s.utf16Decode(piece, last);
    default:
      return s.icu ? s.icuDecode(piece, last) : s.byteDecode(piece);
  }
}

Text PageDecoder::State::cutDecode(std::string_view piece, bool last) {
  std::string_view data = piece;
  const std::size_t carried = carry.size();
  if (carried > 0) {
    carry.append(piece);
    data = carry;
  }
  if (const void* zero = data.empty() ? nullptr : std::memchr(data.data(), 0, data.size())) {
    data = data.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - data.data()));
    end(offset + data.size());
    last = true;
  }
  const std::size_t cut = last ? data.size() : safeCut(data, carried, charset);
  const std::string_view done = data.substr(0, cut);
  Text text = charset == Charset::kUtf8 ? utf8ToGbk(done) : checkedGbk(done);
  offset += cut;
  if (ended) {
    carry.clear();
  } else if (data.data() == carry.data()) {
    carry.erase(0, cut);
  } else {
    carry.assign(data.substr(cut));
  }
  return text;
}

// Every charset ICU decodes here is ASCII-compatible, so the text ends at
// the first zero byte: the bytes before it are decoded, flushed, and that is
// all.
Text PageDecoder::State::icuDecode(std::string_view piece, bool last) {
  if (const void* zero = piece.empty() ? nullptr : std::memchr(piece.data(), 0, piece.size())) {
    piece = piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - piece.data()));
    end(offset + piece.size());
    last = true;
  }
  constexpr std::size_t kUnits = 16384;
  std::array<UChar, kUnits> units;
  std::string out;
  out.reserve(std::min<std::size_t>(piece.size() + 2, std::size_t{1} << 24));
  const char* source = piece.data();
  const char* const sourceEnd = source + piece.size();
  for (;;) {
    std::size_t n = 0;
    if (heldHigh != 0) {
      units[n++] = heldHigh;
      heldHigh = 0;
    }
    UChar* target = units.data() + n;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(icu.get(), &target, units.data() + kUnits, &source, sourceEnd, nullptr, last, &err);
    const bool more = err == U_BUFFER_OVERFLOW_ERROR;
    n = static_cast<std::size_t>(target - units.data());
    // A surrogate pair split by the buffer or the piece is converted whole.
    if ((more || !last) && n > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) heldHigh = units[--n];
    out.append(utf16ToText(std::u16string_view(units.data(), n)).view());
    if (!more) break;  // done, or a failure a substituting callback does not cause
  }
  if (!ended) offset += piece.size();
  return Text(std::move(out));
}

// UTF-16 needs no table: units are gathered (a byte or a high surrogate may
// wait for the next piece) and written as 936. The text ends at the first
// zero unit; an odd byte at the very end is one '?'.
Text PageDecoder::State::utf16Decode(std::string_view piece, bool last) {
  const bool bigEndian = charset == Charset::kUtf16Be;
  constexpr std::size_t kUnits = 16384;
  std::array<char16_t, kUnits + 1> units;
  std::string out;
  out.reserve(std::min<std::size_t>(piece.size() + 2, std::size_t{1} << 24));
  std::size_t at = 0;  // bytes of `piece` used
  while (!ended) {
    std::size_t n = 0;
    if (heldHigh != 0) {
      units[n++] = heldHigh;
      heldHigh = 0;
    }
    while (n < kUnits && carry.size() + (piece.size() - at) >= 2) {
      unsigned char b[2];
      for (unsigned char& x : b) {
        if (!carry.empty()) {
          x = static_cast<unsigned char>(carry[0]);
          carry.clear();
        } else {
          x = static_cast<unsigned char>(piece[at++]);
        }
      }
      const auto unit = static_cast<char16_t>(bigEndian ? b[0] << 8 | b[1] : b[1] << 8 | b[0]);
      if (unit == 0) {
        end(offset + at - 2);  // its first byte may be the one carried over
        break;
      }
      units[n++] = unit;
    }
    const bool more = !ended && carry.size() + (piece.size() - at) >= 2;
    const bool flush = ended || (last && !more);
    if (!flush && n > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) heldHigh = units[--n];
    if (flush && !ended && (carry.size() + piece.size() - at) == 1) units[n++] = 0xFFFD;
    out.append(utf16ToText(std::u16string_view(units.data(), n)).view());
    if (!more) break;
  }
  if (!ended) carry.append(piece.substr(at));  // at most one byte
  offset += piece.size();
  return Text(std::move(out));
}

// Charsets whose bytes each stand alone: x-user-defined (80..FF are
// U+F780..U+F7FF, which 936 lacks) and one whose ICU converter this build
// lacks; both keep ASCII and give '?' for every other byte.
Text PageDecoder::State::byteDecode(std::string_view piece) {
  if (const void* zero = piece.empty() ? nullptr : std::memchr(piece.data(), 0, piece.size())) {
    piece = piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - piece.data()));
    end(offset + piece.size());
  }
  std::string out(piece);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  offset += piece.size();
  return Text(std::move(out));
}

}  // namespace srcpick
