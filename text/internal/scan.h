// The character walk and the linear-time scanner that the searching,
// replacing and splitting primitives share (text/search.h, text/replace.h,
// text/split.h), and the small byte facts the space and width functions use.
// Not for use outside text/: the public contracts are in those headers.
//
// A scanner answers "the next occurrence of the sought text that starts at a
// character start, counted from where the scan began" in time linear in both
// texts; see the long comment below for why that needs no walk from the
// beginning.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "text/ascii.h"
#include "text/text.h"

namespace srcpick::scan {

using u8 = unsigned char;

inline constexpr u8 kFullWidthLead = 0xA1;  // A1 A1 is the full-width space

inline u8 at(std::string_view s, std::size_t i) noexcept { return static_cast<u8>(s[i]); }
inline bool isLead(u8 b) noexcept { return isSteppingLead(b); }

// Offset where a scan begins for a 1-based start position: start - 1, at
// least 0; left out means 0. Computed in 64 bits so INT_MIN cannot overflow.
inline std::size_t scanOffset(std::optional<int> start) noexcept {
  if (!start) return 0;
  const long long k = static_cast<long long>(*start) - 1;
  return k < 0 ? 0 : static_cast<std::size_t>(k);
}

inline bool equalAt(std::string_view text, std::size_t i, std::string_view sought, bool ignoreCase) noexcept {
  if (!ignoreCase) return text.compare(i, sought.size(), sought) == 0;
  for (std::size_t j = 0; j < sought.size(); ++j) {
    if (asciiLower(at(text, i + j)) != asciiLower(at(sought, j))) return false;
  }
  return true;
}

// Length of the character at i: 2 on a lead byte, else 1. A lead byte that
// ends the text reports 0, which the callers take as "the scan ends here".
inline std::size_t charLength(std::string_view s, std::size_t i) noexcept {
  if (!isLead(at(s, i))) return 1;
  return i + 1 < s.size() ? 2 : 0;
}

// Space width at i: 1 for 0x20, 2 for A1 A1, 0 for anything else.
inline std::size_t spaceAt(std::string_view s, std::size_t i) noexcept {
  if (at(s, i) == 0x20) return 1;
  if (at(s, i) == kFullWidthLead && i + 1 < s.size() && at(s, i + 1) == kFullWidthLead) return 2;
  return 0;
}

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The 1-based position of an offset, or -1 for none and for one that an int
// cannot hold (texts over 2^31 - 1 bytes).
inline int positionOrNone(std::size_t offset) noexcept {
  return offset < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(offset + 1) : -1;
}

// Searching in linear time.
//
// The searching primitives are defined by a scan that steps one character at
// a time and compares the sought text at each step: quadratic when the sought
// text nearly matches everywhere. A scanner gives the same answers in time
// linear in both texts: a byte search finds every occurrence of the sought
// text (overlapping ones included), and an occurrence counts only where the
// scan would have stood, that is at a character start as counted from where
// the scan began.
//
// Whether an offset h is such a start needs no walk from the beginning: the
// byte after a byte below 0x80 always starts a character (that byte was a
// character or a trail byte), so only the run of bytes of 0x80 or more just
// before h matters, and from a start known to lie at or before it. Those
// bytes are two-byte characters one after another, so h starts a character
// when it lies an even number of bytes from where the run's characters begin.
// The known start only moves forward, so all checks together read each byte
// at most twice.

// 'A'..'Z' to 'a'..'z', every other byte to itself.
inline constexpr std::array<u8, 256> kFoldTable = [] {
  std::array<u8, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) table[b] = asciiLower(static_cast<u8>(b));
  return table;
}();

// Room for a scanner's tables: the sought text's border lengths and, when
// folding, its folded bytes.
struct ScanTables {
  std::uint32_t* border;
  u8* folded;
};

// Knuth-Morris-Pratt over bytes, with 'A'..'Z' folded on both sides when
// kFold. border[j] is the length of the longest proper border of the first
// j + 1 bytes of the sought text.
template <bool kFold>
class Scanner {
 public:
  Scanner(std::string_view text, std::string_view sought, ScanTables tables) noexcept
      : t_(reinterpret_cast<const u8*>(text.data())),
        n_(text.size()),
        p_(reinterpret_cast<const u8*>(sought.data())),
        m_(sought.size()),
        border_(tables.border) {
    if constexpr (kFold) {
      for (std::size_t j = 0; j < m_; ++j) tables.folded[j] = kFoldTable[p_[j]];
      p_ = tables.folded;
    }
    const u8* p = p_;
    std::uint32_t* border = border_;
    border[0] = 0;
    for (std::size_t j = 1, k = 0; j < m_; ++j) {
      while (k > 0 && p[j] != p[k]) k = border[k - 1];
      if (p[j] == p[k]) ++k;
      border[j] = static_cast<std::uint32_t>(k);
    }
  }

  // Starts a new scan at offset `at`: it is a character start, and nothing
  // before it is matched.
  void restart(std::size_t at) noexcept {
    i_ = at;
    j_ = 0;
    known_ = at;
  }

  // The offset of the next occurrence that starts a character, or kNone.
  std::size_t next() noexcept {
    for (std::size_t h = nextOccurrence(); h != kNone; h = nextOccurrence()) {
      if (onCharacter(h)) return h;
    }
    return kNone;
  }

  // Whether offset h (at or after every offset asked before) starts a
  // character of the current scan.
  bool onCharacter(std::size_t h) noexcept {
    if (h < known_) return false;  // before the scan began, or a trail byte already seen
    std::size_t q = h;
    while (q > known_ && isLead(t_[q - 1])) --q;
    const bool start = (h - q) % 2 == 0;
    known_ = start ? h : h + 1;
    return start;
  }

 private:
  // The next occurrence as bytes, wherever it starts. Works on locals: the
  // byte pointers may alias the members as far as the compiler knows.
  std::size_t nextOccurrence() noexcept {
    const u8* const t = t_;
    const u8* const p = p_;
    const std::uint32_t* const border = border_;
    const std::size_t n = n_, m = m_;
    std::size_t i = i_, j = j_;
    for (;;) {
      if (j == 0) {
        if (i >= n || n - i < m) break;
        i = skipToFirst(i, n - m);
        if (i == kNone) break;
        j = 1;
        ++i;
      } else {
        if (i >= n) break;
        const u8 c = kFold ? kFoldTable[t[i]] : t[i];
        ++i;
        if (c == p[j]) {
          ++j;
        } else {
          const std::size_t was = j;
          while (j > 0 && c != p[j]) j = border[j - 1];
          if (c == p[j]) ++j;
          // Back where it was: more of the same byte changes nothing, so a
          // run of it is passed over at once (a text of "a" against "aa...ab").
          if (j == was) {
            while (i < n && (kFold ? kFoldTable[t[i]] : t[i]) == c) ++i;
          }
        }
      }
      if (j == m) {
        i_ = i;
        j_ = border[m - 1];
        return i - m;
      }
    }
    i_ = n;
    j_ = 0;
    return kNone;
  }

  // The first offset in [from, last] that holds the sought text's first
  // byte, or kNone. Folding looks for both cases of a letter; each case's
  // next place is remembered, so the two searches stay linear together.
  std::size_t skipToFirst(std::size_t from, std::size_t last) noexcept {
    const u8 first = p_[0];
    if (!kFold || first < 'a' || first > 'z') return findByte(first, from, last);
    if (!cased_ || lower_ < from) lower_ = findByte(first, from, last);
    if (!cased_ || upper_ < from) upper_ = findByte(static_cast<u8>(first - 0x20), from, last);
    cased_ = true;
    return std::min(lower_, upper_);
  }

  std::size_t findByte(u8 b, std::size_t from, std::size_t last) const noexcept {
    const void* hit = std::memchr(t_ + from, b, last - from + 1);
    return hit ? static_cast<std::size_t>(static_cast<const u8*>(hit) - t_) : kNone;
  }

  const u8* t_;
  std::size_t n_;
  const u8* p_;
  std::size_t m_;
  std::uint32_t* border_;
  std::size_t i_ = 0, j_ = 0, known_ = 0;
  std::size_t lower_ = 0, upper_ = 0;  // kNone counts as "after everything"
  bool cased_ = false;                 // whether lower_ and upper_ hold anything
};

// The literal scan, one character at a time: what the scanners stand in for.
// Used only when memory for a scanner's table cannot be had.
class SteppingScanner {
 public:
  SteppingScanner(std::string_view text, std::string_view sought, bool ignoreCase) noexcept
      : text_(text), sought_(sought), ignoreCase_(ignoreCase) {}

  void restart(std::size_t at) noexcept { i_ = c_ = at; }

  std::size_t next() noexcept {
    while (i_ != kNone && text_.size() - i_ >= sought_.size()) {
      const std::size_t here = i_;
      const std::size_t step = charLength(text_, here);
      i_ = step == 0 ? kNone : here + step;
      if (equalAt(text_, here, sought_, ignoreCase_)) return here;
    }
    return kNone;
  }

  bool onCharacter(std::size_t h) noexcept {
    while (c_ != kNone && c_ < h) {
      const std::size_t step = charLength(text_, c_);
      c_ = step == 0 ? kNone : c_ + step;
    }
    return c_ == h;
  }

 private:
  std::string_view text_, sought_;
  bool ignoreCase_;
  std::size_t i_ = 0;  // where the scan stands
  std::size_t c_ = 0;  // a character start for onCharacter, walked on its own
};

// Runs `use` with a scanner for `sought` (not empty) over `text`. Short
// sought texts keep their tables on the stack.
template <class F>
auto withScanner(std::string_view text, std::string_view sought, bool ignoreCase, F use) {
  constexpr std::size_t kOnStack = 256;
  const std::size_t m = sought.size();
  std::uint32_t smallBorder[kOnStack];
  u8 smallFolded[kOnStack];
  ScanTables tables{smallBorder, smallFolded};
  std::unique_ptr<std::uint32_t[]> big;
  if (m > kOnStack) {
    // Border lengths fit 32 bits; a longer sought text (or no memory) takes
    // the literal scan.
    if (m < UINT32_MAX) big.reset(new (std::nothrow) std::uint32_t[m + (m + 3) / 4]);
    if (!big) {
      SteppingScanner scan(text, sought, ignoreCase);
      return use(scan);
    }
    tables = {big.get(), reinterpret_cast<u8*>(big.get() + m)};
  }
  if (ignoreCase) {
    Scanner<true> scan(text, sought, tables);
    return use(scan);
  }
  Scanner<false> scan(text, sought, tables);
  return use(scan);
}

}  // namespace srcpick::scan
