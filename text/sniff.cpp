/*
 * Chooses a page's charset by trying three sources in order in detectCharset: a byte-order mark at
 * the body's start, the charset parameter of the Content-Type value, then a meta tag found by a
 * prescan of at most kMetaPrescanBytes of the body. If none gives an answer, CharsetChoice keeps
 * its UTF-8 default. The Content-Type path splits the header on commas outside quotes and passes
 * each piece through parseMediaType. The prescan is a Prescan whose pos_ walks the window once;
 * attribute and value advance it, and end sets ended_ so run and meta abandon the scan when a tag
 * runs past the window.
 */
#include "text/sniff.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "text/ascii.h"

namespace srcpick {
namespace {

// White space as the encoding standard and the HTML prescan know it.
constexpr bool isAsciiSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// --- Content-Type ------------------------------------------------------------

constexpr bool isHttpSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

constexpr bool isTokenChar(char c) {
  // A token byte is an ASCII letter or digit or one of the fifteen marks listed below.
  if (isAsciiAlnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty string is no token, so "/html" and "text/" are rejected.
bool isToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar); }

bool isQuotedStringText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // A value passes only if every byte is a tab or is 0x20 or above and not 0x7F; bytes of 0x80
    // and up pass.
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
  // Steps over the opening quote that the caller stopped on.
  ++pos;
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '"') break;
    if (c == '\\') {
      // A backslash as the last byte is kept as itself and ends the string, as an unclosed quote
      // does.
      if (pos == s.size()) {
        value += '\\';
        break;
      }
      // Any byte after a backslash is taken as it is, so \" adds a quote without closing the
      // string.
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
  // The type is everything before the first '/', so input without a slash, or with an empty or
  // non-token type, gives no media type.
  if (slash == std::string_view::npos || !isToken(s.substr(0, slash))) return std::nullopt;
  // pos marks the first ';' after the slash, or the end; the subtype lies between, with trailing
  // HTTP whitespace removed.
  std::size_t pos = std::min(s.find(';', slash), s.size());
  std::string_view subtype = s.substr(slash + 1, pos - slash - 1);
  while (!subtype.empty() && isHttpSpace(subtype.back())) subtype.remove_suffix(1);
  if (!isToken(subtype)) return std::nullopt;
  MediaType type{lowered(s.substr(0, slash)) + "/" + lowered(subtype), std::nullopt};
  while (pos < s.size()) {
    ++pos;  // the ';'
    while (pos < s.size() && isHttpSpace(s[pos])) ++pos;
    // A name runs to the next ';' or '='; a name followed by ';' or by the end has no value and is
    // passed over.
    const std::size_t nameEnd = std::min(s.find_first_of(";=", pos), s.size());
    const std::string name = lowered(s.substr(pos, nameEnd - pos));
    pos = nameEnd;
    if (pos < s.size() && s[pos] == ';') continue;
    if (pos < s.size()) ++pos;  // the '='
    if (pos >= s.size()) break;
    std::string value;
    if (s[pos] == '"') {
      value = quotedString(s, pos);
      // Anything between the closing quote and the next ';' is ignored, so charset="gbk"x keeps
      // gbk.
      pos = std::min(s.find(';', pos), s.size());
    } else {
      const std::size_t end = std::min(s.find(';', pos), s.size());
      value = std::string(trimmed(s.substr(pos, end - pos), isHttpSpace));
      pos = end;
      // An unquoted value that is empty after trimming is dropped, but an empty quoted value still
      // goes on to the check below.
      if (value.empty()) continue;
    }
    // Only the first charset that passes the check is kept; later ones are ignored even when
    // valid.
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
        // The search for "-->" starts at pos_ + 2, so "<!-->" closes itself; pos_ lands on the
        // final '>' and the shared increment steps past it.
        pos_ = close + 2;
      } else if (startsWithCaseless("<meta") && pos_ + 5 < s_.size() &&
                 (isAsciiSpace(s_[pos_ + 5]) || s_[pos_ + 5] == '/')) {
        // "<meta" must be followed by whitespace or '/', so "<metadata" is read as an ordinary
        // tag.
        pos_ += 5;
        if (std::optional<Charset> found = meta()) return found;
        // A meta that names no usable charset lets the scan go on, unless it ran out of bytes.
        if (ended_) return std::nullopt;
      } else if (s_[pos_] == '<' && (isLetterAt(pos_ + 1) || (at(pos_ + 1) == '/' && isLetterAt(pos_ + 2)))) {
        while (pos_ < s_.size() && !isAsciiSpace(s_[pos_]) && s_[pos_] != '>') ++pos_;
        // After the tag name, its attributes are read and discarded so that a '>' inside a quoted
        // value does not end the tag; the loop stops with pos_ on the '>'.
        while (attribute()) {
        }
        if (ended_) return std::nullopt;
      } else if (startsWith("<!") || startsWith("</") || startsWith("<?")) {
        const std::size_t close = s_.find('>', pos_ + 2);
        if (close == std::string_view::npos) return std::nullopt;
        // Catches "<!", "</" and "<?" forms not handled above, including "</" without a letter;
        // each runs to the next '>'.
        pos_ = close;
      }
      // This increment also steps over every byte that starts none of the forms above.
      ++pos_;
    }
    return std::nullopt;
  }

 private:
  struct Attribute {
    std::string name, value;
  };

  // Gives '\0' past the window, so the lookahead at pos_ + 1 and pos_ + 2 needs no bounds check.
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  bool isLetterAt(std::size_t i) const {
    const char c = asciiLower(at(i));
    return c >= 'a' && c <= 'z';
  }
  bool startsWith(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
  bool startsWithCaseless(std::string_view p) const {
    // The size check comes first so the loop never reads past the window; the pattern must already
    // be lower case.
    if (s_.size() - pos_ < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (asciiLower(s_[pos_ + i]) != p[i]) return false;
    }
    return true;
  }

  // The attributes of one <meta>; its charset when it declares one.
  std::optional<Charset> meta() {
    // Only the first attribute of each name counts; seen holds the names met so far.
    std::vector<std::string> seen;
    bool gotPragma = false;
    // needPragma stays unset until a charset source is found; true means it came from content and
    // needs http-equiv, false means it came from a charset attribute.
    std::optional<bool> needPragma;
    std::optional<Charset> charset;
    bool charsetFailed = false;  // a charset attribute named no charset: later ones are ignored
    Attribute a;
    while (attribute(a)) {
      if (std::find(seen.begin(), seen.end(), a.name) != seen.end()) continue;
      seen.push_back(a.name);
      if (a.name == "http-equiv") {
        // value() has lower-cased the value, so "Content-Type" matches in any case.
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
          // An unknown label sets charsetFailed, so a content attribute after it is ignored.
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
    // Fills a throwaway attribute for tags whose attributes are only stepped over.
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
    // pos_ stays on the '>' so the caller's increment steps past it.
    if (s_[pos_] == '>') return false;
    for (;; ++pos_) {
      if (pos_ >= s_.size()) return end();
      const char c = s_[pos_];
      // '=' ends the name only once it holds a byte, so a leading '=' becomes part of the name.
      if (c == '=' && !a.name.empty()) {
        ++pos_;
        return value(a);
      }
      if (isAsciiSpace(c)) break;
      // A '/' or '>' ends an attribute with no value; pos_ stays on it, so the next call skips the
      // '/' or stops at the '>'.
      if (c == '/' || c == '>') return true;
      a.name += asciiLower(c);
    }
    while (pos_ < s_.size() && isAsciiSpace(s_[pos_])) ++pos_;
    if (pos_ >= s_.size()) return end();
    // After whitespace, any byte but '=' starts the next attribute, so this one keeps an empty
    // value.
    if (s_[pos_] != '=') return true;
    ++pos_;
    return value(a);
  }

  bool value(Attribute& a) {
    while (pos_ < s_.size() && isAsciiSpace(s_[pos_])) ++pos_;
    if (pos_ >= s_.size()) return end();
    const char first = s_[pos_];
    // A quoted value runs to the matching quote and may hold spaces and '>'.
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
    // A '>' right after '=' gives an empty value and leaves pos_ on the '>' to close the tag.
    if (first == '>') return true;
    for (; pos_ < s_.size(); ++pos_) {
      // An unquoted value ends at whitespace or '>', and pos_ stays on that byte.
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
      // A "charset" not followed by '=' after optional whitespace is passed over, and the search
      // resumes just after it.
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
      // A quoted label needs its closing quote; an unmatched quote gives no label.
      if (close == std::string_view::npos) return std::nullopt;
      return std::string(s.substr(pos + 1, close - pos - 1));
    }
    // An unquoted label runs up to whitespace or ';'.
    std::size_t end = pos;
    while (end < s.size() && !isAsciiSpace(s[end]) && s[end] != ';') ++end;
    return std::string(s.substr(pos, end - pos));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

}  // namespace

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
  // charset and essence remember the last charset seen for the current essence, so a later value
  // of that essence without a charset inherits it.
  std::optional<std::string> charset;
  std::string essence;
  std::size_t pos = 0;
  // The loop uses <= so that an empty value or a trailing comma still yields one empty piece,
  // which parses to nothing.
  while (pos <= contentType.size()) {
    const std::size_t start = pos;
    while (pos < contentType.size() && contentType[pos] != ',') {
      // A quoted string is skipped whole, so commas inside it do not split the value.
      if (contentType[pos] == '"') {
        (void)quotedString(contentType, pos);
      } else {
        ++pos;
      }
    }
    std::optional<MediaType> t = parseMediaType(contentType.substr(start, pos - start));
    ++pos;
    if (!t || t->essence == "*/*") continue;
    // For "text/html;charset=gbk, text/html" the second piece inherits gbk; for
    // "text/html;charset=gbk, text/plain" the plain type has no charset and the result is nullopt.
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
  // The window is cut at kMetaPrescanBytes, so a tag crossing that boundary reaches end() and
  // counts as absent.
  return Prescan(body.substr(0, std::min(body.size(), kMetaPrescanBytes))).run();
}

CharsetChoice detectCharset(std::string_view body, std::string_view contentType) {
  if (const std::optional<ByteOrderMark> bom = byteOrderMark(body)) {
    // The mark's length becomes skip, the bytes the caller drops before decoding.
    return {bom->charset, CharsetSource::kByteOrderMark, bom->length};
  }
  if (const std::optional<Charset> c = charsetFromContentType(contentType)) {
    return {*c, CharsetSource::kContentType, 0};
  }
  if (const std::optional<Charset> c = charsetFromMeta(body)) return {*c, CharsetSource::kMeta, 0};
  // With no source found, the default CharsetChoice gives UTF-8 with source kDefault.
  return {};
}

}  // namespace srcpick
