// BEFORE.*?AFTER for plain ASCII markers over UTF-8 text, found without the
// regular expression and without converting the text: ASCII case folded in a
// byte search, and from each BEFORE the nearest AFTER on its line.
//
//   findLiteral("x ID=1; id=2\nid=3;", AsciiText("id="), AsciiText(";"), found)
//     -> count 2, first "ID=1;"; found(2, 7), found(13, 18)
//
// Why this equals the pattern: an ASCII byte in UTF-8 is always a character
// of its own and stays that character in 936 (invalid UTF-8 becomes U+FFFD,
// then '?', but never takes an ASCII byte with it), so the matches are where
// the pattern finds them in the 936 text. Edge cases: a CR or LF before the
// nearest AFTER ends every start on that line; the count stops at INT_MAX.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "text/ascii.h"

namespace srcpick {

// An ASCII text sought with ASCII case ignored, as the pattern's plain
// markers match.
class AsciiText {
 public:
  explicit AsciiText(std::string_view text) : folded_(text.size(), '\0') {
    for (std::size_t i = 0; i < text.size(); ++i) folded_[i] = asciiLower(text[i]);
  }
  [[nodiscard]] std::size_t size() const { return folded_.size(); }

  // Where the text next starts in `hay` at or after `from`; npos when not.
  // Sixteen bytes a step look for its first and last byte together, then a
  // hit is checked whole.
  [[nodiscard]] std::size_t find(std::string_view hay, std::size_t from) const;

 private:
  static bool isLetter(char c) { return c >= 'a' && c <= 'z'; }
  [[nodiscard]] bool matchesAt(std::string_view hay, std::size_t at) const {
    for (std::size_t k = 0; k < folded_.size(); ++k) {
      if (asciiLower(hay[at + k]) != folded_[k]) return false;
    }
    return true;
  }

  std::string folded_;
};

// The first position at or after `from` that `find` gives, remembered: the
// queries come with rising starts, so each byte is searched about once.
template <class Find>
class NextHit {
 public:
  explicit NextHit(Find find) : find_(std::move(find)) {}
  std::size_t at(std::size_t from) {
    if (!known_ || (hit_ != std::string_view::npos && hit_ < from)) {
      hit_ = find_(from);
      known_ = true;
    }
    return hit_;
  }

 private:
  Find find_;
  std::size_t hit_ = 0;
  bool known_ = false;
};

// BEFORE.*?AFTER with plain ASCII markers over UTF-8 text, without the
// regular expression and without converting the text: an ASCII byte in UTF-8
// is always a character of its own, and it stays that character in 936
// (invalid UTF-8 becomes U+FFFD, then '?', but never takes an ASCII byte with
// it), so the matches are where the pattern finds them in the 936 text.
// From each BEFORE the nearest AFTER ends the match if no CR or LF comes
// first; otherwise no later start on that line can match either.
struct LiteralMatches {
  int count = 0;
  std::string_view first;  // the first match, in the UTF-8 text
};

// `found(start, end)` is called for each match, in order.
template <class Found>
LiteralMatches findLiteral(std::string_view text, const AsciiText& before, const AsciiText& after,
                           Found&& found) {
  LiteralMatches matches;
  const auto breakAt = [text](std::size_t from) {
    const void* lf = std::memchr(text.data() + from, '\n', text.size() - from);
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    const void* cr = std::memchr(text.data() + from, '\r', end - from);
    if (cr) return static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
    return lf ? end : std::string_view::npos;
  };
  NextHit lineEnd(breakAt);
  NextHit afterText([&](std::size_t from) { return after.find(text, from); });
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t start = before.find(text, pos);
    if (start == std::string_view::npos) break;
    const std::size_t body = start + before.size();
    const std::size_t end = lineEnd.at(body);
    const std::size_t hit = afterText.at(body);
    if (hit != std::string_view::npos && hit < end) {
      if (matches.count == INT_MAX) break;
      if (matches.count == 0) matches.first = text.substr(start, hit + after.size() - start);
      ++matches.count;
      pos = hit + after.size();
      found(start, pos);
    } else if (end == std::string_view::npos) {
      break;
    } else {
      pos = end + 1;
    }
  }
  return matches;
}

}  // namespace srcpick
