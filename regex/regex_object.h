// RegexObject: one regular expression run over one subject text, with the
// matches kept for reading.
//
// `create` compiles a pattern, runs it over a code-page-936 subject and keeps
// every match; the other operations read what the last `create` left behind.
// Subject and pattern are matched as UTF-16, so match offsets count UTF-16
// units (one per character of a 936 text), while texts going in and out are
// 936. Nothing throws and nothing reports an error: a pattern that is
// rejected gives no matches, and a read outside the matches gives the empty
// text, 0 or -2 as documented per function.
//
// Dialect: the classic script engines' (their syntax of the time, with the
// legacy readings browsers still keep), translated for PCRE2 (dialect.h):
//   - alternatives, ( ) (?: ) (?= ) (?! ), * + ? {n} {n,} {n,m} each with a
//     lazy ?, classes with ranges and ^, . ^ $ \b \B, the escapes
//     \d \D \w \W \s \S \t \n \r \f \v \0 \xhh \uhhhh \cX, octal
//     escapes and back-references \1..\99; any other escaped character is
//     itself (\A is "A", \8 is "8"), a '{' that opens no quantifier is a
//     literal; anything else (look-behind, named groups, (?i), a++ ...) is
//     rejected;
//   - ignoring case folds every letter with a case, Greek, Cyrillic and
//     full-width Latin included; \w \d \s and \b stay ASCII;
//   - CR, LF, U+2028 and U+2029 each end a line: "." matches none of them;
//     multi-line ^ and $ match at the start and the end of the text and
//     after and before each of them (so also between CR and LF); otherwise
//     only at the start and the very end of the text;
//   - [] matches nothing and [^] any character;
//   - a back-reference to a group that has not taken part matches "", and
//     a capture in a repeated group keeps its last value;
//   - global: after an empty match the scan moves on by one unit, so "a??"
//     over "aa" gives three empty matches.
//
// Bounds: one `create` stops after about two seconds, and the interpreter's
// backtracking memory and the match table are capped; a pattern that strikes a
// bound gives the same result as a rejected one (see `outcome`).
//
// Not thread-safe; a copy shares the immutable results and may live on
// another thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "regex/bounds.h"
#include "text/text.h"

namespace srcpick {

// Where a match or sub-match lies in the subject's UTF-16 form.
struct MatchSpan {
  int offset = 0;  // 0-based, in UTF-16 units (one per 936 character)
  int length = 0;  // in UTF-16 units
};

// What a caller knows about its next patterns, which lets the scan skip text
// that cannot hold a match, and what it needs of the matches. Hints must be
// true of the pattern, or matches are missed.
struct RegexScanOptions {
  // No match contains CR or LF: a line without `required` holds no match.
  bool withinLines = false;
  // 936 text that every match contains (ASCII case ignored when the pattern
  // ignores case; other letters of the text count as any character then).
  std::string required;
  // Keep the offsets of the first match only: matchCount() still counts
  // every match, but matchText(i), matchSpan(i) and replace see match 1 only.
  bool firstMatchOnly = false;
};

// The options of one `create`, named: what call sites write instead of four
// positional flags.
//   create(pattern, subject, RegexOptions{.replaceQuoteMarker = true})
struct RegexOptions {
  bool caseSensitive = false;
  bool multiline = true;
  bool global = true;               // every match, else the first only
  bool replaceQuoteMarker = false;  // each "#引号" in the pattern becomes '"' first
};

class RegexObject {
 public:
  // Nothing compiled or matched yet: matchCount() == 0, getPattern() == "".
  RegexObject();
  ~RegexObject();
  RegexObject(RegexObject&&) noexcept;
  RegexObject& operator=(RegexObject&&) noexcept;
  RegexObject(const RegexObject&) = delete;
  RegexObject& operator=(const RegexObject&) = delete;

  // Drops the previous results, then compiles `pattern` and runs it over
  // `subject` (both 936, cut at their first zero byte). Options left out take
  // the defaults in brackets: `caseSensitive` [false], `multiline` [true],
  // `global` [true: every match, else the first only], `replaceQuoteMarker`
  // [false: when true each "#引号" in the pattern becomes '"' first].
  // Returns true when the pattern ran, whether or not it matched; false when
  // it was rejected or struck a bound, which leaves no matches.
  //   create("b(.)", "abcbd")  -> true; matchCount() == 2; matchText(2) == "bd"
  //   create("a(", "abc")      -> false; matchCount() == 0; matchText(1) == ""
  //   create("x", "abc")       -> true; matchCount() == 0
  //   create("A", "aA", false) -> true; matchCount() == 2 (case ignored)
  bool create(std::string_view pattern, std::string_view subject,
              std::optional<bool> caseSensitive = std::nullopt, std::optional<bool> multiline = std::nullopt,
              std::optional<bool> global = std::nullopt,
              std::optional<bool> replaceQuoteMarker = std::nullopt);

  // As `create`, but takes the subject over instead of copying it: a caller
  // that is done with a big subject saves one copy of it.
  //   create(pattern, std::move(pageText)) ... same results as create(pattern, pageText)
  bool createTaking(std::string_view pattern, Text&& subject,
                    std::optional<bool> caseSensitive = std::nullopt,
                    std::optional<bool> multiline = std::nullopt, std::optional<bool> global = std::nullopt,
                    std::optional<bool> replaceQuoteMarker = std::nullopt);

  // The same two with named options.
  bool create(std::string_view pattern, std::string_view subject, const RegexOptions& options) {
    return create(pattern, subject, options.caseSensitive, options.multiline, options.global,
                  options.replaceQuoteMarker);
  }
  bool createTaking(std::string_view pattern, Text&& subject, const RegexOptions& options) {
    return createTaking(pattern, std::move(subject), options.caseSensitive, options.multiline, options.global,
                        options.replaceQuoteMarker);
  }

  // Does nothing.
  void noop();

  // The pattern as the last `create` set it (quote markers already replaced,
  // read back through UTF-16), never its translation; "" before any
  // `create`. A rejected pattern is still returned.
  //   create("#引号a", s, {}, {}, {}, true); getPattern() == "\"a"
  [[nodiscard]] Text getPattern() const;

  // The subject of the last `create` with every kept match replaced by
  // `replacement` (left out: ""), in which $1..$99 stand for groups (an unset
  // group gives ""), $& for the match, $` and $' for what precedes and follows
  // it, $$ for '$'. A '$' that starts none of these is kept as it is; $nn
  // means group nn when the pattern has that many groups, else group n
  // followed by the digit. With `global` false only the first match is
  // replaced. "" before any `create`, after a rejected one, or when the result
  // would exceed 2^28 UTF-16 units.
  //   create("(\\w+)@(\\w+)", "a@b c@d"); replace("$2@$1") == "b@a d@c"
  //   create("x", "abc"); replace("y") == "abc"
  [[nodiscard]] Text replace(std::optional<std::string_view> replacement = std::nullopt) const;

  // The subject of the last `create` (936, up to its first zero byte); ""
  // before any. Valid until the next `create` or `destroy`.
  [[nodiscard]] std::string_view subjectText() const;

  // Number of matches found (with firstMatchOnly too); 0 before any `create`
  // or after a rejected one.
  [[nodiscard]] int matchCount() const;

  // Text of match `matchIndex` (1-based); "" when the index is outside
  // 1..matchCount(). When `position` is not null it receives a 0-based byte
  // offset in the subject: the subject is searched (findText) for the match
  // text from the 1-based byte position equal to the match's UTF-16 offset,
  // ignoring ASCII case when the last `create` ignored case; the result is
  // that position minus one, -2 when the text is not found there. The start
  // never lies after the match, because every UTF-16 unit stands for at least
  // one byte. Before any `create` the subject searched is "0".
  //   create("ab", "\xD6\xD0" "ab"); matchText(1, &p) == "ab", p == 2
  //   matchText(9, &p) == "" and p == 0 (an empty text is found at the start)
  [[nodiscard]] Text matchText(int matchIndex, int* position = nullptr) const;

  // Text of group `subMatchIndex` (1-based) of match `matchIndex`; "" for an
  // index out of range or a group that took no part. `position` as for
  // matchText, searching for the group's text from the whole match's offset.
  //   create("(a)(x)?", "a"); subMatchText(1, 1) == "a"; subMatchText(1, 2) == ""
  [[nodiscard]] Text subMatchText(int matchIndex, int subMatchIndex, int* position = nullptr) const;

  // Number of groups of the first match (the pattern's capture groups); 0
  // when there is no match.
  [[nodiscard]] int subMatchCount() const;

  // Where match `matchIndex` (1-based) or its group `subMatchIndex` (0: the
  // whole match) lies in UTF-16 units; nullopt for an index out of range or a
  // group that took no part. Constant time: for listing every match.
  //   create("b+", "abbc"); matchSpan(1) == MatchSpan{1, 2}
  [[nodiscard]] std::optional<MatchSpan> matchSpan(int matchIndex, int subMatchIndex = 0) const;

  // How the last `create` ended.
  [[nodiscard]] RegexOutcome outcome() const;

  // Why the last `create` rejected its pattern, in English ("" unless
  // outcome() is kRejected).
  //   create("a(", s); rejection() == "missing ')' at the end of the pattern"
  [[nodiscard]] const std::string& rejection() const;

  // Bounds for the next `create` calls (tests and fuzzers shorten the time).
  void setLimits(const RegexLimits& limits);
  [[nodiscard]] RegexLimits limits() const;

  // A budget for the next `create` calls, shared with other objects; null:
  // none. While set, it replaces RegexLimits::time: the budget's deadline
  // holds, and a bound struck by any object sharing it stops this one too.
  void shareBudget(std::shared_ptr<RegexBudget> budget);

  // Hints and needs for the next `create` calls; none by default.
  void setScanOptions(const RegexScanOptions& options);

  // Releases the pattern, the matches and the subject; the object is as if
  // newly constructed, except that the subject searched by `position` is "".
  void destroy();

  // A new object sharing this one's pattern, matches and subject (they are
  // never changed after `create`, so sharing equals copying) and its limits.
  // A later `create` or `destroy` on either leaves the other untouched.
  [[nodiscard]] RegexObject copy() const;

 private:
  struct State;
  bool run(std::string_view pattern, std::shared_ptr<State> state, std::optional<bool> caseSensitive,
           std::optional<bool> multiline, std::optional<bool> global, std::optional<bool> replaceQuoteMarker);
  [[nodiscard]] int positionOf(std::string_view found, int firstIndex) const;

  std::shared_ptr<const State> state_;
  RegexLimits limits_;
  RegexScanOptions scanOptions_;
  std::shared_ptr<RegexBudget> budget_;
  bool destroyed_ = false;  // the subject's text form is "" rather than "0"
};

}  // namespace srcpick
