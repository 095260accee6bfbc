// BEFORE.*?AFTER for plain markers (no pattern syntax), found without the
// regular expression: each marker is a fixed byte string in the text's own
// encoding (UTF-8, or 936 as a GBK page holds it), found by a byte search
// with ASCII case folded, and from each BEFORE the nearest AFTER on its line
// ends the match.
//
//   findLiteral("x ID=1; id=2\nid=3;", MarkerBytes("id=", false), MarkerBytes(";", false), false, found)
//     -> count 2, first "ID=1;"; found(2, 7), found(13, 18)
//
// Why this equals the pattern: the pattern ignores case, but the regex folds
// no character of a plain marker other than ASCII letters when its other
// characters are caseless (markerIsCaseless). In UTF-8 a marker's bytes match
// only where its characters stand (a lead byte never continues a character,
// and an ASCII byte is always one), and every character keeps its identity in
// 936 (invalid UTF-8 becomes U+FFFD, then '?', but never takes a marker byte
// with it). In 936 a trail byte can equal an ASCII byte, so a hit counts only
// where a character starts (CharacterStarts), and an ASCII letter that trails
// a lead byte in the marker is matched exactly, not folded. CR and LF bytes
// are always line ends in both. Edge cases: a CR or LF before the nearest
// AFTER ends every start on that line; the count stops at INT_MAX.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "text/ascii.h"

namespace srcpick {

// A marker's bytes, sought with ASCII case ignored where a letter is a
// character of its own.
class MarkerBytes {
 public:
  // `bytes` as they stand in the text; `in936`: they are 936, where a letter
  // may be the trail byte of a pair and is then matched exactly.
  MarkerBytes(std::string_view bytes, bool in936);
  [[nodiscard]] std::size_t size() const { return folded_.size(); }

  // Where the marker next starts in `hay` at or after `from`; npos when not.
  // Sixteen bytes a step look for its first and last byte together, then a
  // hit is checked whole.
  [[nodiscard]] std::size_t find(std::string_view hay, std::size_t from) const;

 private:
  [[nodiscard]] std::size_t findWide(std::string_view hay, std::size_t& i, std::size_t lastStart) const;
  [[nodiscard]] bool matchesAt(std::string_view hay, std::size_t at) const {
    for (std::size_t k = 0; k < folded_.size(); ++k) {
      const char c = hay[at + k];
      if ((foldable_[k] ? asciiLower(c) : c) != folded_[k]) return false;
    }
    return true;
  }

  std::string folded_;
  std::string foldable_;  // per byte: 1 when an ASCII letter of its own
};

// Whether each position of a 936 text starts a character, asked with rising
// positions (each query at or after the last answer's position costs the
// bytes between them). A byte below 0x40 is never a trail byte, so the walk
// starts after the nearest one.
class CharacterStarts {
 public:
  explicit CharacterStarts(std::string_view text) : text_(text) {}
  [[nodiscard]] bool at(std::size_t p);

 private:
  std::string_view text_;
  std::size_t known_ = 0;  // a character start
};

// Whether the non-ASCII characters of the 936 `marker` have no case, so that
// ignoring case folds only its ASCII letters (and it holds no invalid byte).
[[nodiscard]] bool markerIsCaseless(std::string_view marker);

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

struct LiteralMatches {
  int count = 0;
  std::string_view first;  // the first match, in the text searched
};

// The matches of BEFORE.*?AFTER in `text`; `found(start, end)` is called for
// each, in order. `in936`: the text is 936 (else UTF-8).
template <class Found>
LiteralMatches findLiteral(std::string_view text, const MarkerBytes& before, const MarkerBytes& after,
                           bool in936, Found&& found) {
  LiteralMatches matches;
  // The next LF and the next CR, each remembered until passed: a page
  // without CR is searched for one once.
  const auto byteAt = [text](char c) {
    return [text, c](std::size_t from) {
      const void* at = std::memchr(text.data() + from, c, text.size() - from);
      return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data())
                : std::string_view::npos;
    };
  };
  NextHit nextLf(byteAt('\n')), nextCr(byteAt('\r'));
  CharacterStarts beforeStarts(text), afterStarts(text);
  // The next hit at or after `from` where a character starts.
  const auto next = [text, in936](const MarkerBytes& marker, CharacterStarts& starts, std::size_t from) {
    std::size_t hit = marker.find(text, from);
    while (in936 && hit != std::string_view::npos && !starts.at(hit)) hit = marker.find(text, hit + 1);
    return hit;
  };
  NextHit afterText([&](std::size_t from) { return next(after, afterStarts, from); });
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t start = next(before, beforeStarts, pos);
    if (start == std::string_view::npos) break;
    const std::size_t body = start + before.size();
    const std::size_t hit = afterText.at(body);
    if (hit == std::string_view::npos) break;  // no AFTER from here on
    // A line end before the AFTER ends every start on this line. (An empty
    // AFTER stands where it is sought, so even at the line end itself.)
    if (const std::size_t end = std::min(nextLf.at(body), nextCr.at(body)); end < hit) {
      pos = end + 1;
      continue;
    }
    if (matches.count == INT_MAX) break;
    if (matches.count == 0) matches.first = text.substr(start, hit + after.size() - start);
    ++matches.count;
    pos = hit + after.size();
    found(start, pos);
  }
  return matches;
}

}  // namespace srcpick
