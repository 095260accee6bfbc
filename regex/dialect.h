// The classic script dialect, written as PCRE2 patterns. Internal to the
// regex library.
//
// Users type patterns in the dialect of the classic script engines (with the
// legacy readings browsers still keep). PCRE2 accepts much that dialect
// rejects and reads some escapes otherwise, so no user pattern reaches PCRE2
// as it is: `translatePattern` parses it and writes the PCRE2 pattern that
// behaves the same, or refuses it as the classic engine would.
//
// The PCRE2 pattern assumes the compile options `create` uses: UTF (without
// UCP), MATCH_UNSET_BACKREF, ALLOW_EMPTY_CLASS, newline LF, CASELESS when
// ignoring case. Line ends (CR, LF, U+2028, U+2029) are written out, so no
// PCRE2 newline convention or multi-line option comes into play.
//
//   classic          PCRE2
//   .                [^\x{a}\x{d}\x{2028}\x{2029}]
//   ^  (multi-line)  (?<![^\x{a}\x{d}\x{2028}\x{2029}])     else \A
//   $  (multi-line)  (?![^\x{a}\x{d}\x{2028}\x{2029}])      else \z
//   \v               \x{b}
//   \1{2}            (?:\g{1}){2}
//   \q  \A  \8       q  A  8          (an escaped letter without a meaning is itself)
//   \1 (no group 1)  \x{1}            (octal)
//   a{,2}            a\{\,2\}         (not a quantifier)
//   [\d-z]           [\d\x{2d}\x{7a}]
//   []               [^\x{0}-\x{10ffff}]   (PCRE2's [] ignores a quantifier)
//   (?=a)*           (?=a){0}         (a repeated look-ahead is tried at most once)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace srcpick::regex_internal {

// What the translator learnt of a pattern besides its translation.
struct TranslationNotes {
  // Refused: why, in English, with the 1-based character where it was found
  // (or "at the end of the pattern").
  std::string reason;
  // No element can match a line end (CR, LF, U+2028, U+2029): not a written
  // line break, \s, \D, \W, a negated class or a class holding one. "."
  // never does. Anchors, look-aheads and back-references consume nothing
  // of their own, so with these a match lies within one line.
  bool withinLines = false;
};

// The PCRE2 pattern that matches as the classic `pattern` does with
// `multiline` as given; nullopt when `pattern` is not valid in the classic
// dialect, or nests groups more than 200 deep, or counts more than 65535 in
// a {n,m} (PCRE2's limit). `notes`, when not null, receives what the
// translator learnt (why it refused, whether matches stay within lines).
//   translatePattern(u"a.b", true)   -> u"a[^\\x{a}\\x{d}\\x{2028}\\x{2029}]b"
//   translatePattern(u"a++", true)   -> nullopt, reason "nothing to repeat at character 3"
//   translatePattern(u"(a", true)    -> nullopt, reason "missing ')' at the end of the pattern"
//   translatePattern(u"a\\sb", true) -> withinLines false;  u"a.b" -> withinLines true
//   translatePattern(u"(?i)a", true) -> nullopt, reason "unsupported group syntax (? at character 2"
[[nodiscard]] std::optional<std::u16string> translatePattern(std::u16string_view pattern, bool multiline,
                                                             TranslationNotes* notes = nullptr);

// PCRE2's error code for compiling `translated` as `create` compiles it; 0
// when it compiles. For checking that every translation is one PCRE2 takes.
[[nodiscard]] int engineCompileError(std::u16string_view translated, bool ignoreCase, bool multiline);

// Whether a PCRE2 compile error is one of the engine's size limits (pattern
// too large, nested too deep, too many groups) rather than a syntax error: a
// valid classic pattern may strike those, a translation must never strike
// any other.
[[nodiscard]] bool isEngineLimit(int compileError);

}  // namespace srcpick::regex_internal
