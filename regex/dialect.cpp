#include "regex/dialect.h"

#include <pcre2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"

namespace srcpick::regex_internal {
namespace {

constexpr int kMaxDepth = 200;         // group nesting; PCRE2 allows 250
constexpr uint32_t kMaxCount = 65535;  // PCRE2's largest {n,m} count
constexpr uint32_t kInfinite = UINT32_MAX;

constexpr std::u16string_view kLineEnds = u"\\x{a}\\x{d}\\x{2028}\\x{2029}";
// A class that matches nothing. Not PCRE2's [], which it compiles to a plain
// failure that then ignores its quantifier: []* would match nothing at all.
constexpr std::u16string_view kNothing = u"[^\\x{0}-\\x{10ffff}]";

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isOctal(int c) { return c >= '0' && c <= '7'; }
bool isSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The number of capturing groups: a back-reference \n is one only when n is
// at most this count, wherever the group stands in the pattern.
int countGroups(std::u16string_view p) {
  int n = 0;
  bool inClass = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char16_t c = p[i];
    if (c == u'\\') {
      ++i;
    } else if (inClass) {
      inClass = c != u']';
    } else if (c == u'[') {
      inClass = true;
    } else if (c == u'(' && (i + 1 == p.size() || p[i + 1] != u'?') && n < static_cast<int>(kMaxCount)) {
      ++n;
    }
  }
  return n;
}

void appendHex(std::u16string& out, uint32_t c) {
  out += u"\\x{";
  int shift = 28;
  while (shift > 0 && (c >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += static_cast<char16_t>(kLowerHexDigits[(c >> shift) & 15]);
  out += u'}';
}

// One member of a class: a range of code points or a class escape (\d ...).
struct ClassItem {
  uint32_t lo = 0, hi = 0;
  char16_t escape = 0;  // 'd', 'D', 's', 'S', 'w', 'W'; 0 for a range
};

struct Quantifier {
  uint32_t min = 0, max = 0;  // max kInfinite: no upper bound
  bool lazy = false;
  std::size_t end = 0;  // index after it in the pattern
};

enum class Atom { kPlain, kBackReference, kLookahead };

class Translator {
 public:
  Translator(std::u16string_view pattern, bool multiline)
      : p_(pattern), multiline_(multiline), groups_(countGroups(pattern)) {}

  std::optional<std::u16string> run() {
    out_.reserve(p_.size() * 2 + 16);
    if (!disjunction(0)) return std::nullopt;
    if (i_ != p_.size()) {
      fail("unmatched ')'");
      return std::nullopt;
    }
    return std::move(out_);
  }

 private:
  // The unit `k` places ahead, -1 past the end.
  [[nodiscard]] int peek(std::size_t k = 0) const { return i_ + k < p_.size() ? p_[i_ + k] : -1; }

  bool disjunction(int depth) {
    for (;;) {
      while (peek() != -1 && peek() != '|' && peek() != ')') {
        if (!term(depth)) return false;
      }
      if (peek() != '|') return true;
      out_ += u'|';
      ++i_;
    }
  }

  bool term(int depth) {
    const std::size_t start = out_.size();
    Atom atom = Atom::kPlain;
    switch (peek()) {
      case '^':
        ++i_;
        out_ += multiline_ ? u"(?<![^" : u"\\A";
        if (multiline_) out_.append(kLineEnds).append(u"])");
        return !quantifierAt(i_) || fail("an anchor cannot be repeated");
      case '$':
        ++i_;
        out_ += multiline_ ? u"(?![^" : u"\\z";
        if (multiline_) out_.append(kLineEnds).append(u"])");
        return !quantifierAt(i_) || fail("an anchor cannot be repeated");
      case '\\':
        if (peek(1) == 'b' || peek(1) == 'B') {  // ASCII word boundaries, as PCRE2's without UCP
          out_ += u'\\';
          out_ += p_[i_ + 1];
          i_ += 2;
          return !quantifierAt(i_) || fail("a word boundary cannot be repeated");
        }
        if (!atomEscape(atom)) return false;
        break;
      case '(':
        if (!group(depth, atom)) return false;
        break;
      case '.':
        ++i_;
        out_.append(u"[^").append(kLineEnds).append(u"]");
        break;
      case '[':
        if (!characterClass()) return false;
        break;
      case '*':
      case '+':
      case '?':
        return fail("nothing to repeat");
      case '{':
        if (quantifierAt(i_)) return fail("nothing to repeat");  // else a literal '{'
        literal(u'{');
        ++i_;
        break;
      default:  // any other unit stands for itself, ']' and '}' included
        literal(p_[i_]);
        ++i_;
        break;
    }
    return quantify(start, atom);
  }

  // Reads a quantifier at `at` into `q`; false when there is none there. A
  // '{' that does not open {n}, {n,} or {n,m} is no quantifier.
  [[nodiscard]] bool readQuantifier(std::size_t at, Quantifier& q) const {
    if (at >= p_.size()) return false;
    const char16_t c = p_[at];
    std::size_t i = at + 1;
    if (c == u'*' || c == u'+' || c == u'?') {
      q.min = c == u'+' ? 1 : 0;
      q.max = c == u'?' ? 1 : kInfinite;
    } else if (c == u'{') {
      const auto number = [&](uint32_t& value) {
        const std::size_t first = i;
        value = 0;
        for (; i < p_.size() && isDigit(p_[i]); ++i) {
          // Saturates: every count past PCRE2's limit is refused alike.
          value = value > kMaxCount ? value : value * 10 + (p_[i] - u'0');
        }
        return i > first;
      };
      if (!number(q.min)) return false;
      q.max = q.min;
      if (i < p_.size() && p_[i] == u',') {
        ++i;
        if (!number(q.max)) q.max = kInfinite;
      }
      if (i >= p_.size() || p_[i] != u'}') return false;
      ++i;
    } else {
      return false;
    }
    q.lazy = i < p_.size() && p_[i] == u'?';
    q.end = q.lazy ? i + 1 : i;
    return true;
  }

  [[nodiscard]] bool quantifierAt(std::size_t at) const {
    Quantifier q;
    return readQuantifier(at, q);
  }

  // Writes the quantifier that follows the atom written from `start`, if any.
  bool quantify(std::size_t start, Atom atom) {
    Quantifier q;
    if (!readQuantifier(i_, q)) return true;
    i_ = q.end;
    if (q.min > q.max) return fail("numbers out of order in {} quantifier");  // {2,1}
    if (q.min > kMaxCount || (q.max != kInfinite && q.max > kMaxCount)) {
      return fail("number too big in {} quantifier");
    }
    switch (atom) {
      case Atom::kLookahead:
        // Tried once when it must be (any repetition past the first matches
        // the same empty text, which the classic engine does not repeat);
        // never when it may be left out, so its groups stay unset.
        if (q.min == 0) out_ += u"{0}";
        return true;
      case Atom::kBackReference:
        // PCRE2's JIT (some versions) never matches \1{2} with group 1 unset.
        out_.insert(start, u"(?:");
        out_ += u')';
        break;
      case Atom::kPlain:
        break;
    }
    if (q.min == 0 && q.max == kInfinite) {
      out_ += u'*';
    } else if (q.min == 1 && q.max == kInfinite) {
      out_ += u'+';
    } else if (q.min == 0 && q.max == 1) {
      out_ += u'?';
    } else {
      out_ += u'{';
      out_ += number(q.min);
      if (q.max != q.min) {
        out_ += u',';
        if (q.max != kInfinite) out_ += number(q.max);
      }
      out_ += u'}';
    }
    if (q.lazy) out_ += u'?';
    return true;
  }

  static std::u16string number(uint32_t n) {
    std::u16string digits;
    do {
      digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
      n /= 10;
    } while (n != 0);
    return digits;
  }

  bool group(int depth, Atom& atom) {
    ++i_;  // '('
    if (peek() == '?') {
      const int kind = peek(1);
      if (kind == ':') {
        out_ += u"(?:";
      } else if (kind == '=' || kind == '!') {
        out_ += kind == '=' ? u"(?=" : u"(?!";
        atom = Atom::kLookahead;
      } else {
        return fail("unsupported group syntax (?");  // look-behind, named groups, options, ...
      }
      i_ += 2;
    } else {
      out_ += u'(';
    }
    if (depth >= kMaxDepth) return fail("groups nested too deeply");
    if (!disjunction(depth + 1)) return false;
    if (peek() != ')') return fail("missing ')'");
    ++i_;
    out_ += u')';
    return true;
  }

  // A character outside a class.
  void literal(uint32_t c) {
    if (isLineEnd(c)) crossesLines_ = true;
    if (isSurrogate(c)) {
      // A subject converted from code page 936 holds no surrogate, and PCRE2
      // takes none in a UTF pattern: an atom that never matches.
      out_ += kNothing;
    } else if ((c >= '0' && c <= '9') || isAsciiLetter(static_cast<int>(c)) || c >= 0x80) {
      out_ += static_cast<char16_t>(c);
    } else if (c > 0x20 && c < 0x7F) {
      out_ += u'\\';  // PCRE2 reads an escaped ASCII punctuation mark as itself
      out_ += static_cast<char16_t>(c);
    } else {
      appendHex(out_, c);
    }
  }

  // \0 and the octal forms the classic engines keep: up to three digits
  // while the value stays below 0400. Starts at the first digit.
  uint32_t legacyOctal() {
    const int first = peek() - '0';
    uint32_t value = static_cast<uint32_t>(first);
    ++i_;
    if (isOctal(peek())) {
      value = value * 8 + static_cast<uint32_t>(peek() - '0');
      ++i_;
      if (first <= 3 && isOctal(peek())) {
        value = value * 8 + static_cast<uint32_t>(peek() - '0');
        ++i_;
      }
    }
    return value;
  }

  // \xhh and \uhhhh; false (nothing read) when the digits are not there.
  bool hexEscape(uint32_t& value) {
    const int digits = peek() == 'x' ? 2 : 4;
    value = 0;
    for (int k = 1; k <= digits; ++k) {
      const int h = hexValue(peek(static_cast<std::size_t>(k)));
      if (h < 0) return false;
      value = value * 16 + static_cast<uint32_t>(h);
    }
    i_ += static_cast<std::size_t>(digits) + 1;
    return true;
  }

  // The character of an escape that names one (the control, hex, unicode and
  // identity escapes); i_ is on the unit after the backslash.
  bool characterEscape(uint32_t& value) {
    const int c = peek();
    switch (c) {
      case 'f':
        value = 0x0C;
        break;
      case 'n':
        value = 0x0A;
        break;
      case 'r':
        value = 0x0D;
        break;
      case 't':
        value = 0x09;
        break;
      case 'v':
        value = 0x0B;  // the vertical tab only, not PCRE2's vertical space class
        break;
      case 'x':
      case 'u':
        if (hexEscape(value)) return true;
        value = static_cast<uint32_t>(c);  // \x, \u without their digits: the letter
        break;
      default:
        if (isOctal(c)) {
          value = legacyOctal();
          return true;
        }
        value = static_cast<uint32_t>(c);  // identity: \A is "A", \8 is "8", \- is "-"
        break;
    }
    ++i_;
    return true;
  }

  bool atomEscape(Atom& atom) {
    ++i_;  // '\'
    const int c = peek();
    if (c == -1) return fail("lone '\\'");
    switch (c) {
      case 'd':
      case 'D':
      case 's':
      case 'S':
      case 'w':
      case 'W':
        // PCRE2's without UCP are ASCII, as the classic ones, and CASELESS
        // does not widen them.
        if (c == 'D' || c == 's' || c == 'W') crossesLines_ = true;
        out_ += u'\\';
        out_ += static_cast<char16_t>(c);
        ++i_;
        return true;
      case 'c':
        if (isAsciiLetter(peek(1))) {
          literal(static_cast<uint32_t>(peek(1) % 32));
          i_ += 2;
        } else {
          literal(u'\\');  // a backslash; the 'c' is read next as itself
        }
        return true;
      default:
        break;
    }
    if (c >= '1' && c <= '9') {
      // All the digits name a group when there are that many groups (even
      // ones that come later); otherwise octal, or \8 \9 as the digit.
      uint32_t n = 0;
      std::size_t k = 0;
      for (; isDigit(peek(k)); ++k) n = n > kMaxCount ? n : n * 10 + static_cast<uint32_t>(peek(k) - '0');
      if (n <= static_cast<uint32_t>(groups_)) {
        out_ += u"\\g{";
        out_ += number(n);
        out_ += u'}';
        i_ += k;
        atom = Atom::kBackReference;
        return true;
      }
    }
    uint32_t value = 0;
    characterEscape(value);
    literal(value);
    return true;
  }

  // One member of a class at i_: a character (lo == hi) or a class escape.
  bool classAtom(ClassItem& item) {
    const int c = peek();
    if (c == -1) return fail("missing ']'");
    ++i_;
    item = ClassItem{};
    if (c != '\\') {
      item.lo = item.hi = static_cast<uint32_t>(c);
      return true;
    }
    const int e = peek();
    if (e == -1) return fail("missing ']'");
    switch (e) {
      case 'd':
      case 'D':
      case 's':
      case 'S':
      case 'w':
      case 'W':
        item.escape = static_cast<char16_t>(e);
        ++i_;
        return true;
      case 'b':
        item.lo = item.hi = 0x08;  // backspace inside a class
        ++i_;
        return true;
      case 'c':
        // In a class digits and '_' also follow \c; otherwise a backslash.
        if (const int x = peek(1); isAsciiLetter(x) || isDigit(x) || x == '_') {
          item.lo = item.hi = static_cast<uint32_t>(x % 32);
          i_ += 2;
        } else {
          item.lo = item.hi = u'\\';
        }
        return true;
      default:
        characterEscape(item.lo);  // no back-references here: \1 is octal
        item.hi = item.lo;
        return true;
    }
  }

  bool characterClass() {
    ++i_;  // '['
    const bool negated = peek() == '^';
    if (negated) ++i_;
    std::vector<ClassItem> items;
    for (;;) {
      if (peek() == -1) return fail("missing ']'");
      if (peek() == ']') break;
      ClassItem a;
      if (!classAtom(a)) return false;
      if (peek() == '-' && peek(1) != ']' && peek(1) != -1) {
        ++i_;
        ClassItem b;
        if (!classAtom(b)) return false;
        if (a.escape != 0 || b.escape != 0) {
          // [\d-z]: a class escape cannot bound a range; both ends and the
          // '-' are members.
          items.push_back(a);
          items.push_back(ClassItem{u'-', u'-', 0});
          items.push_back(b);
          continue;
        }
        if (a.lo > b.lo) return fail("range out of order in character class");  // [z-a]
        a.hi = b.lo;
      }
      items.push_back(a);
    }
    ++i_;  // ']'
    if (negated) crossesLines_ = true;
    for (const ClassItem& item : items) {
      const bool wide = item.escape == 'D' || item.escape == 's' || item.escape == 'W';
      if (wide || (item.escape == 0 &&
                   (spans(item, 0x0A) || spans(item, 0x0D) || spans(item, 0x2028) || spans(item, 0x2029)))) {
        crossesLines_ = true;
      }
    }
    // Written out with hex escapes, without the surrogates (see literal).
    std::u16string members;
    for (const ClassItem& item : items) {
      if (item.escape != 0) {
        members += u'\\';
        members += item.escape;
        continue;
      }
      const auto range = [&](uint32_t lo, uint32_t hi) {
        if (lo > hi) return;
        appendHex(members, lo);
        if (hi != lo) {
          members += u'-';
          appendHex(members, hi);
        }
      };
      range(item.lo, std::min<uint32_t>(item.hi, 0xD7FF));
      range(std::max<uint32_t>(item.lo, 0xE000), item.hi);
    }
    if (members.empty()) {
      out_ += negated ? u"[^]" : kNothing;  // [^] is any character (ALLOW_EMPTY_CLASS)
      return true;
    }
    out_ += negated ? u"[^" : u"[";
    out_ += members;
    out_ += u']';
    return true;
  }

  static bool spans(const ClassItem& item, uint32_t c) { return item.lo <= c && c <= item.hi; }
  static bool isLineEnd(uint32_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

  // Notes why the pattern is refused (the first reason found, with the
  // 1-based character where it was found); returns false for the caller.
  bool fail(std::string_view what) {
    if (!reason_.empty()) return false;
    reason_ = std::string(what) +
              (i_ < p_.size() ? " at character " + std::to_string(i_ + 1) : " at the end of the pattern");
    return false;
  }

 public:
  [[nodiscard]] const std::string& reason() const { return reason_; }
  [[nodiscard]] bool crossesLines() const { return crossesLines_; }

 private:
  std::u16string_view p_;
  std::string reason_;
  bool crossesLines_ = false;  // some element can match a line end
  bool multiline_;
  int groups_;
  std::size_t i_ = 0;
  std::u16string out_;
};

}  // namespace

std::optional<std::u16string> translatePattern(std::u16string_view pattern, bool multiline,
                                               TranslationNotes* notes) {
  Translator translator(pattern, multiline);
  std::optional<std::u16string> out = translator.run();
  if (notes) {
    notes->withinLines = out && !translator.crossesLines();
    if (!out) notes->reason = translator.reason().empty() ? "not a valid pattern" : translator.reason();
  }
  return out;
}

bool isEngineLimit(int compileError) {
  switch (compileError) {
    case PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP:
    case PCRE2_ERROR_PATTERN_TOO_LARGE:
    case PCRE2_ERROR_HEAP_FAILED:
    case PCRE2_ERROR_PARENTHESES_STACK_CHECK:
    case PCRE2_ERROR_PATTERN_TOO_COMPLICATED:
    case PCRE2_ERROR_PATTERN_STRING_TOO_LONG:
    case PCRE2_ERROR_TOO_MANY_CAPTURES:
      return true;
    default:
      return false;
  }
}

}  // namespace srcpick::regex_internal
