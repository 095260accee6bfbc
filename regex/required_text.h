// Text that every match of a pattern contains, found by a plain search so
// that the scan can skip what cannot hold a match. Internal to the regex
// library.
//
//   RequiredText t(true, "Id=");  t.find(u"xx ID=1", 0) == 3
//
// Under ignoring case the ASCII letters fold as PCRE2 folds them (k with the
// Kelvin sign, s with the long s); other letters that may have a case end the
// text, so the text searched is the longest tail of the hint without one (at
// most 64 units). empty(): nothing usable, search nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "regex/caseless.h"
#include "text/ascii.h"
#include "text/codepage.h"

namespace srcpick::regex_internal {

// Text that every match contains, found by a plain search. Under ignoring
// case the ASCII letters fold as PCRE2 folds them (k with the Kelvin sign, s
// with the long s); other letters that may have a case end the text, so the
// text searched is the longest tail of the hint without one.
class RequiredText {
 public:
  RequiredText(bool ignoreCase, std::string_view text936) : ignoreCase_(ignoreCase) {
    std::u16string text = textToUtf16(text936);
    std::size_t from = text.size();
    while (from > 0 && !(ignoreCase && mayHaveCase(text[from - 1]))) --from;
    // A long tail checks no better than its last units and would cost more per hit.
    from = std::max(from, text.size() - std::min<std::size_t>(text.size(), kMaxUnits));
    for (std::size_t i = from; i < text.size(); ++i) text_.push_back(fold(text[i]));
  }

  [[nodiscard]] bool empty() const { return text_.empty(); }

  // Where the text next starts at or after `from`.
  [[nodiscard]] std::optional<std::size_t> find(std::u16string_view subject, std::size_t from) const {
    const std::size_t n = text_.size();
    const char16_t last = text_.back();
    for (std::size_t end = from + n - 1; end < subject.size(); ++end) {
      if (fold(subject[end]) != last) continue;
      const std::size_t start = end + 1 - n;
      std::size_t i = 0;
      while (i + 1 < n && fold(subject[start + i]) == text_[i]) ++i;
      if (i + 1 == n) return start;
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kMaxUnits = 64;

  // Non-ASCII units that ignoring case may fold (ASCII folds below).
  static bool mayHaveCase(char16_t c) { return c >= 0x80 && !isCaselessUnit(c); }

  [[nodiscard]] char16_t fold(char16_t c) const {
    if (!ignoreCase_) return c;
    if (c < 0x80) return asciiLower(c);
    if (c == 0x212A) return u'k';
    if (c == 0x017F) return u's';
    return c;
  }

  bool ignoreCase_;
  std::u16string text_;  // folded
};

}  // namespace srcpick::regex_internal
