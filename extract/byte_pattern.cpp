#include "extract/byte_pattern.h"

#include "text/ascii.h"

namespace srcpick {
namespace {

constexpr std::size_t kNoEnd = std::string_view::npos;
// Repeat counts above this are left to the regex.
constexpr std::size_t kMaxCount = 1000;

bool isPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

// The bytes `c` matches when case is ignored.
void addFolded(std::array<bool, 256>& set, char c) {
  set[static_cast<unsigned char>(c)] = true;
  set[static_cast<unsigned char>(asciiLower(c))] = true;
  set[static_cast<unsigned char>(asciiUpper(c))] = true;
}

void addDigits(std::array<bool, 256>& set) {
  for (char c = '0'; c <= '9'; ++c) set[static_cast<unsigned char>(c)] = true;
}

void addWord(std::array<bool, 256>& set) {
  addDigits(set);
  for (char c = 'a'; c <= 'z'; ++c) addFolded(set, c);
  set['_'] = true;
}

// Reads the pattern's elements; false at anything of another kind.
class Reader {
 public:
  explicit Reader(std::string_view pattern) : p_(pattern) {}

  struct Atom {
    std::array<bool, 256> set{};
    bool any = false;      // '.'
    bool literal = false;  // one character of literal text
    char c = 0;            // that character
  };

  [[nodiscard]] bool done() const { return i_ >= p_.size(); }

  bool atom(Atom& a) {
    const char c = p_[i_++];
    if (c == '.') {
      a.any = true;
      for (int b = 0; b < 256; ++b) a.set[static_cast<std::size_t>(b)] = b != '\n' && b != '\r';
      return true;
    }
    if (c == '[') return cls(a);
    if (c == '\\') {
      if (done()) return false;
      const char e = p_[i_++];
      if (e == 'd') return addDigits(a.set), true;
      if (e == 'w') return addWord(a.set), true;
      if (!isPrintable(e) || isAsciiAlnum(static_cast<unsigned char>(e))) return false;
      return plain(a, e);
    }
    if (std::string_view("^$|?*+()]{}").find(c) != std::string_view::npos) return false;
    if (!isPrintable(c)) return false;
    return plain(a, c);
  }

  // The quantifier after an atom, if any: min, max (kNoEnd), lazy.
  bool quantifier(std::size_t& min, std::size_t& max, bool& lazy) {
    min = max = 1;
    lazy = false;
    if (done()) return true;
    const char c = p_[i_];
    if (c == '*' || c == '+' || c == '?') {
      ++i_;
      min = c == '+' ? 1 : 0;
      max = c == '?' ? 1 : kNoEnd;
    } else if (c == '{') {
      ++i_;
      if (!number(min)) return false;
      max = min;
      if (!done() && p_[i_] == ',') {
        ++i_;
        max = kNoEnd;
        if (!done() && p_[i_] != '}' && !number(max)) return false;
      }
      if (done() || p_[i_] != '}' || min > max) return false;
      ++i_;
    } else {
      return true;
    }
    if (!done() && p_[i_] == '?') {
      ++i_;
      lazy = true;
    }
    // A second quantifier is not a pattern of the dialect.
    return done() || std::string_view("*+?{").find(p_[i_]) == std::string_view::npos;
  }

 private:
  static bool plain(Atom& a, char c) {
    a.literal = true;
    a.c = c;
    addFolded(a.set, c);
    return true;
  }

  bool number(std::size_t& n) {
    n = 0;
    const std::size_t from = i_;
    while (!done() && isAsciiDigit(static_cast<unsigned char>(p_[i_])) && i_ - from < 5) {
      n = n * 10 + static_cast<std::size_t>(p_[i_++] - '0');
    }
    return i_ > from && n <= kMaxCount && (done() || !isAsciiDigit(static_cast<unsigned char>(p_[i_])));
  }

  // A class of literal characters, ranges of them, \d and \w; not negated.
  bool cls(Atom& a) {
    bool any = false;
    while (!done() && p_[i_] != ']') {
      char c = p_[i_++];
      if (c == '^' && !any) return false;
      if (c == '[' || !isPrintable(c)) return false;
      if (c == '\\') {
        if (done()) return false;
        const char e = p_[i_++];
        if (e == 'd') {
          addDigits(a.set);
        } else if (e == 'w') {
          addWord(a.set);
        } else if (!isPrintable(e) || isAsciiAlnum(static_cast<unsigned char>(e))) {
          return false;
        } else {
          addFolded(a.set, e);
        }
        // A class escape beside '-' is read in ways of its own: leave it.
        if (!done() && p_[i_] == '-') return false;
        any = true;
        continue;
      }
      if (i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']') {
        const char to = p_[i_ + 1];
        if (to == '\\' || to == '[' || !isPrintable(to) || to < c) return false;
        i_ += 2;
        for (int b = c; b <= to; ++b) addFolded(a.set, static_cast<char>(b));
      } else {
        addFolded(a.set, c);
      }
      any = true;
    }
    if (done() || !any) return false;
    ++i_;  // ']'
    return true;
  }

  std::string_view p_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<BytePattern> BytePattern::of(std::string_view pattern, bool in936) {
  Reader reader(pattern);
  std::string prefix;
  bool inPrefix = true;
  std::vector<Element> elements;
  std::vector<bool> any;  // per element: '.'
  while (!reader.done()) {
    Reader::Atom atom;
    Element e;
    if (!reader.atom(atom) || !reader.quantifier(e.min, e.max, e.lazy)) return std::nullopt;
    e.set = atom.set;
    if (!atom.any && e.set['?']) return std::nullopt;  // '?' stands for what 936 cannot hold
    if (atom.any && (e.max != kNoEnd || e.min > 1)) return std::nullopt;
    if (inPrefix && atom.literal && e.min == 1 && e.max == 1) {
      prefix.push_back(atom.c);
    } else {
      inPrefix = false;
    }
    elements.push_back(e);
    any.push_back(atom.any);
  }
  if (prefix.empty()) return std::nullopt;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    if (!any[k]) continue;
    if (k + 1 == elements.size()) {
      // Last: a lazy '.' that must take a character would end inside one.
      if (elements[k].lazy && elements[k].min > 0) return std::nullopt;
      continue;
    }
    if (any[k + 1]) return std::nullopt;
    if (in936) {
      // The next element starts the rest at a character start only when
      // it must match a byte that is never a trail byte.
      const Element& next = elements[k + 1];
      if (next.min == 0) return std::nullopt;
      for (int b = 0x40; b < 256; ++b) {
        if (next.set[static_cast<std::size_t>(b)]) return std::nullopt;
      }
    }
  }
  BytePattern out(prefix);
  out.elements_ = std::move(elements);
  return out;
}

std::size_t BytePattern::matchAt(std::string_view text, std::size_t at, std::int64_t& steps) const {
  // The prefix's elements take exactly the bytes its search took.
  return matchFrom(text, prefixSize_, at + prefixSize_, steps);
}

std::size_t BytePattern::matchFrom(std::string_view text, std::size_t e, std::size_t p,
                                   std::int64_t& steps) const {
  if (e == elements_.size()) return p;
  const Element& el = elements_[e];
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const auto in = [&](std::size_t q) { return q < size && el.set[t[q]]; };
  // Where the rest can start: a position whose byte the next element must
  // take is tried only when that element takes it.
  const bool last = e + 1 == elements_.size();
  const bool pruned = !last && elements_[e + 1].min > 0;
  const std::array<bool, 256>& next = elements_[last ? e : e + 1].set;
  const auto mayStart = [&](std::size_t q) { return !pruned || (q < size && next[t[q]]); };
  std::size_t k = 0;
  for (; k < el.min; ++k) {
    if (!in(p + k)) return std::string_view::npos;
  }
  // Every position tried counts as a step, whether the rest is tried there or not.
  if (el.lazy) {
    for (;; ++k) {
      if (pruned) {
        // Pass over what the next element cannot take, a byte a step.
        const std::size_t from = k;
        while (k != el.max && p + k < size && el.set[t[p + k]] && !next[t[p + k]]) ++k;
        steps -= static_cast<std::int64_t>(k - from);
      }
      if (--steps < 0) return kGaveUp;
      if (mayStart(p + k)) {
        const std::size_t end = matchFrom(text, e + 1, p + k, steps);
        if (end != std::string_view::npos) return end;
      }
      if (k == el.max || !in(p + k)) return std::string_view::npos;
    }
  }
  while (k != el.max && in(p + k)) ++k;
  for (;; --k) {
    if (--steps < 0) return kGaveUp;
    if (mayStart(p + k)) {
      const std::size_t end = matchFrom(text, e + 1, p + k, steps);
      if (end != std::string_view::npos) return end;
    }
    if (k == el.min) return std::string_view::npos;
  }
}

}  // namespace srcpick
