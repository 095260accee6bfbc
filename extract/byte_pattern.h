// BEFORE.*?AFTER for pattern markers of a small, common kind, matched on the
// page's own bytes (UTF-8, or 936 as a GBK page holds it) without converting
// anything: each match starts with the pattern's leading ASCII text, so a
// byte search finds the candidates and a small backtracking matcher, anchored
// at each, decides them.
//
//   const auto p = BytePattern::of("href=\"/p/\\d+.*?\"", false);
//   p->prefix() == "href=\"/p/"
//   findAnchored("<a HREF=\"/p/12\">", *p, false, found) -> count 1, found(3, 15)
//
// Which patterns qualify, and why their matches equal the regex's on the
// converted text (the pattern ignores case and stays within lines):
//   - every element but '.' matches ASCII bytes only (ASCII letters and digits,
//     the punctuation of literal text, \d, \w, classes of those) and never
//     '?', which stands in the converted text for whatever it cannot hold;
//     ignoring case folds ASCII letters only, as the regex does on 936 text
//     (no character of 936 folds to an ASCII letter);
//   - '.' is repeated at least 0 or 1 times and at most without end, so "one
//     or more characters" is "one or more bytes" that end where the next
//     element, an ASCII one, can start: at a character start;
//   - in 936, where a trail byte can equal an ASCII byte, a match starts only
//     where a character starts, and the element after a '.' matches only
//     bytes below 0x40 and at least once: such a byte is never a trail byte;
//   - the pattern starts with ASCII text that is not repeated, and nothing
//     in it looks back, so the matches start exactly at that text's hits.
// Anything else (groups, alternatives, anchors, \s, negated classes, '.'
// repeated a fixed number of times, other scripts) is left to the regex.
// Edge cases: a match never is empty; the matcher counts its steps and gives
// up past a budget (a pattern like \d*\d*\d*x on a long line), so the caller
// can run the regex instead.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/literal.h"

namespace srcpick {

class BytePattern {
 public:
  // The matcher of `pattern` (936, "#引号" already '"'), always ignoring
  // case, for text that is 936 (`in936`) or UTF-8; nullopt when the pattern
  // is not of the kind above.
  [[nodiscard]] static std::optional<BytePattern> of(std::string_view pattern, bool in936);

  // The ASCII text every match starts with, and its search.
  [[nodiscard]] const MarkerBytes& prefix() const { return prefix_; }

  // Returned by matchAt when the step budget ran out.
  static constexpr std::size_t kGaveUp = std::string_view::npos - 1;

  // Where the match that starts at `at`, a hit of prefix(), ends; npos when
  // none starts there, kGaveUp when `steps` fell below zero on the way.
  [[nodiscard]] std::size_t matchAt(std::string_view text, std::size_t at, std::int64_t& steps) const;

 private:
  struct Element {
    std::array<bool, 256> set{};
    std::size_t min = 1;
    std::size_t max = 1;  // npos: no end
    bool lazy = false;
  };
  explicit BytePattern(std::string_view prefix) : prefix_(prefix, false), prefixSize_(prefix.size()) {}
  [[nodiscard]] std::size_t matchFrom(std::string_view text, std::size_t e, std::size_t p,
                                      std::int64_t& steps) const;

  MarkerBytes prefix_;
  std::size_t prefixSize_;  // the prefix's elements, one a byte
  std::vector<Element> elements_;
};

// The matches of `pattern` in `text` (936 with `in936`, else UTF-8), from
// left to right as the global scan finds them; `found(start, end)` is called
// for each in order. nullopt when the matcher gave up (what was found before
// stays found). The count stops at INT_MAX.
template <class Found>
std::optional<LiteralMatches> findAnchored(std::string_view text, const BytePattern& pattern, bool in936,
                                           Found&& found) {
  LiteralMatches matches;
  CharacterStarts starts(text);
  // A budget of steps that no sane pattern nears: a few per byte of the text.
  std::int64_t steps = 1'000'000 + 64 * static_cast<std::int64_t>(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t hit = pattern.prefix().find(text, pos);
    if (hit == std::string_view::npos) break;
    if (in936 && !starts.at(hit)) {
      pos = hit + 1;
      continue;
    }
    const std::size_t end = pattern.matchAt(text, hit, steps);
    if (end == BytePattern::kGaveUp) return std::nullopt;
    if (end == std::string_view::npos) {
      pos = hit + 1;
      continue;
    }
    if (matches.count == INT_MAX) break;
    if (matches.count == 0) matches.first = text.substr(hit, end - hit);
    ++matches.count;
    found(hit, end);
    pos = end;
  }
  return matches;
}

}  // namespace srcpick
