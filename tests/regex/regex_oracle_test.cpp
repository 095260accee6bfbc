// RegexObject against a script engine's RegExp (Node.js): same pattern, same
// UTF-16 subject, flags "g", "i" and "m" as create sets them. Hand-picked
// cases, then a few hundred seeded random ones. One node process answers all
// cases of the run (regexp_oracle.js reads them as JSON lines).
//
// Where the classic dialect knowingly differs from today's script engines,
// the case sits in the Exceptions table below with its reason, and the
// random cases are generated so as not to meet it:
//   - \s is ASCII (space, \t \n \v \f \r); the engines' \s takes every
//     Unicode space, the full-width one of page 936 included;
//   - a capture inside a repeated group keeps its last value when a later
//     repetition leaves it unset (the engines reset it each repetition);
//   - a repetition of a group that matches the empty text ends the loop
//     and is kept (the engines throw that repetition away);
//   - no look-behind and no named groups (the engines' newer syntax), and
//     no flags but the three (no u, y, s: create has no way to ask).
// Case folding follows Unicode's simple folding; the engines' toUpperCase
// folding differs only for characters page 936 does not have (U+017F, U+212A).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex_object.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

struct Case {
  std::u16string pattern, subject;
  bool ignoreCase = true, multiline = true, global = true;  // create's defaults
};

// What a run gave: rejected, or the group count and per match (groups + 1)
// pairs of UTF-16 offsets, -1 -1 for a group that took no part.
struct Result {
  bool rejected = false;
  int groups = 0;
  std::vector<std::vector<int>> matches;
  bool operator==(const Result&) const = default;
};

// --- printing ---------------------------------------------------------------------

std::string escaped(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

std::string flagsOf(const Case& c) {
  return std::string(c.global ? "g" : "") + (c.ignoreCase ? "i" : "") + (c.multiline ? "m" : "");
}

std::string describe(const Case& c) {
  return "/" + escaped(c.pattern) + "/" + flagsOf(c) + " over \"" + escaped(c.subject) + "\"";
}

std::string describe(const Result& r) {
  if (r.rejected) return "rejected";
  std::string out = std::to_string(r.groups) + " groups;";
  for (const auto& m : r.matches) {
    out += " [";
    for (std::size_t i = 0; i < m.size(); i += 2) {
      out += (i ? " " : "") + std::to_string(m[i]) + "," + std::to_string(m[i + 1]);
    }
    out += "]";
  }
  return out;
}

// --- the two engines ----------------------------------------------------------------

Result runOurs(const Case& c) {
  // The object takes 936 texts: every case keeps to characters page 936 has.
  const Text pattern = utf16ToText(c.pattern), subject = utf16ToText(c.subject);
  EXPECT_EQ(textToUtf16(pattern), c.pattern) << "pattern outside page 936: " << describe(c);
  EXPECT_EQ(textToUtf16(subject), c.subject) << "subject outside page 936: " << describe(c);
  RegexObject r;
  Result out;
  if (!r.create(pattern, subject, !c.ignoreCase, c.multiline, c.global)) {
    EXPECT_EQ(r.outcome(), RegexOutcome::kRejected) << describe(c);
    out.rejected = true;
    return out;
  }
  // The group count is known from the first match; without one, from the
  // same pattern made to match the empty text.
  if (r.matchCount() > 0) {
    out.groups = r.subMatchCount();
  } else {
    RegexObject probe;
    probe.create(utf16ToText(u"(?:" + c.pattern + u")|"), "", !c.ignoreCase, c.multiline, false);
    out.groups = probe.subMatchCount();
  }
  for (int m = 1; m <= r.matchCount(); ++m) {
    std::vector<int> spans;
    for (int g = 0; g <= out.groups; ++g) {
      const std::optional<MatchSpan> s = r.matchSpan(m, g);
      spans.push_back(s ? s->offset : -1);
      spans.push_back(s ? s->offset + s->length : -1);
    }
    out.matches.push_back(std::move(spans));
  }
  return out;
}

std::string jsonString(std::u16string_view s) {
  std::string out = "\"";
  for (char16_t c : s) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
    out += buffer;
  }
  return out + "\"";
}

// Runs every case through one node process.
std::vector<Result> runNode(const std::vector<Case>& cases) {
  std::string inputPath = (std::filesystem::temp_directory_path() / "srcpick-regexp-XXXXXX").string();
  const int fd = ::mkstemp(inputPath.data());
  if (fd < 0) return {};
  ::close(fd);
  {
    std::ofstream input(inputPath, std::ios::binary);
    for (const Case& c : cases) {
      input << "[" << jsonString(c.pattern) << "," << jsonString(c.subject) << ",\"" << flagsOf(c) << "\"]\n";
    }
  }
  const std::string command =
      std::string("'") + SRCPICK_NODE + "' '" + SRCPICK_REGEXP_ORACLE + "' < '" + inputPath + "'";
  std::vector<Result> results;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::string text;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      Result r;
      if (line == "rejected") {
        r.rejected = true;
      } else {
        std::istringstream numbers(line);
        int count = 0;
        numbers >> r.groups >> count;
        for (int m = 0; m < count; ++m) {
          std::vector<int> spans(static_cast<std::size_t>(r.groups + 1) * 2);
          for (int& v : spans) numbers >> v;
          r.matches.push_back(std::move(spans));
        }
      }
      results.push_back(std::move(r));
    }
  }
  std::remove(inputPath.c_str());
  return results;
}

// --- hand-picked cases ---------------------------------------------------------------

struct Row {
  std::string name;
  Case c;
};

Case gim(std::u16string pattern, std::u16string subject) { return {std::move(pattern), std::move(subject)}; }
Case flags(std::u16string pattern, std::u16string subject, bool ignoreCase, bool multiline, bool global) {
  return {std::move(pattern), std::move(subject), ignoreCase, multiline, global};
}

// Every letter and digit escaped, over a subject that holds what each could mean.
std::vector<Row> escapeRows() {
  static const std::u16string subject =
      u"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 _\t\n\v\f\r\b\x01\x11\x1f\\ 中";
  std::vector<Row> rows;
  const std::u16string letters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (char16_t l : letters) {
    const std::string name(1, static_cast<char>(l));
    rows.push_back({"Escape_" + name, flags(std::u16string(u"\\") + l, subject, false, true, true)});
    rows.push_back(
        {"ClassEscape_" + name, flags(std::u16string(u"[\\") + l + u"]", subject, false, true, true)});
  }
  return rows;
}

const std::vector<Row>& handPicked() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> r = {
        // Fault 1: a start at the LF of a CR LF pair is tried.
        {"StartAtLfOfCrLf", gim(u"[^a]x", u"a\r\nx")},
        {"ExtractAcrossCrLfPage", gim(u"\\W<td>.*?</td>", u"<tr>\r\n<td>1</td>\r\n<td>2</td>\n<td>3</td>")},
        {"NonWordAfterCr", gim(u"\\W\\W", u"a\r\n\r\nb")},
        // Fault 2: CR and LF each end a line.
        {"CaretBetweenCrAndLf", gim(u"^", u"a\r\nb")},
        {"WholeLinesOfCrLfPage", gim(u"^.*$", u"ab\r\ncd\r\n")},
        {"DollarBeforeCrAndLf", gim(u"$", u"a\r\nb\rc\n")},
        // Fault 3: a repeated back-reference to an unset group.
        {"RepeatedUnsetBackReference", gim(u"(a)?\\1{2}b", u"b")},
        {"RepeatedBackReferenceOtherBranch", gim(u"(a)|\\1+b", u"b")},
        {"RepeatedSetBackReference", gim(u"(a)\\1{2,}?", u"aaaaa")},
        // Fault 4: PCRE2's own syntax is not classic...
        {"Possessive", gim(u"a++", u"aa")},
        {"Atomic", gim(u"(?>a)", u"a")},
        {"InlineOption", gim(u"(?i)a", u"a")},
        {"Comment", gim(u"(?#c)a", u"a")},
        {"Verb", gim(u"(*FAIL)", u"a")},
        {"Conditional", gim(u"(a)?(?(1)b|c)", u"ab")},
        {"Recursion", gim(u"a(?R)?", u"aa")},
        {"BranchReset", gim(u"(?|a)", u"a")},
        {"PythonNamedGroup", gim(u"(?P<n>a)", u"a")},
        // ...or reads as the classic dialect reads it.
        {"QuotedRun", gim(u"\\Q*\\E", u"QQQE")},
        {"PropertyIsLetters", gim(u"\\p{L}", u"p{L} pL")},
        {"RelativeReferenceIsLetters", gim(u"(a)\\g1", u"ag1")},
        {"NamedReferenceIsLetters", gim(u"\\k<n>", u"k<n>")},
        {"PosixClassIsAClassThenBracket", gim(u"[[:digit:]]", u"1 :] d]")},
        {"VerticalTabOnly", gim(u"\\v", u"\v\n\r\f")},
        {"EightIsADigit", gim(u"\\8\\9", u"89")},
        {"OctalWithoutGroup", gim(u"\\1", u"1\x01")},
        {"OctalAboveGroupCount", gim(u"(a)\\18",
                                     u"a\x01"
                                     u"8 aa8")},
        {"OctalForms", gim(u"\\08|\\101|\\477|\\400|\\0|\\01", u"A'7 0 8\x01")},
        {"TwoDigitBackReference", gim(u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10", u"abcdefghijj")},
        {"ForwardReferenceMatchesEmpty", gim(u"\\1(a)", u"a")},
        {"ControlLetter", gim(u"\\cJ\\cj", u"\n\n")},
        {"BackslashCWithoutLetter", gim(u"\\c1\\c", u"\\c1\\c")},
        {"ClassEscapeAsRangeEnd", gim(u"[\\d-z]", u"5-zy")},
        {"ClassRangeToEscape", gim(u"[a-\\d]", u"a-5b")},
        {"HexAndUnicode", gim(u"\\x41\\u4e2D", u"a中")},
        {"ShortHexIsLetter", gim(u"\\x4\\u41", u"x4u41")},
        {"UnicodeBracesIsRepeat", gim(u"\\u{2}", u"uu")},
        // Syntax errors of the classic dialect.
        {"UnmatchedOpen", gim(u"a(", u"a")},
        {"UnmatchedClose", gim(u"a)", u"a")},
        {"UnclosedClass", gim(u"[a", u"a")},
        {"NothingToRepeat", gim(u"*a", u"a")},
        {"RepeatAfterRepeat", gim(u"a**", u"a")},
        {"RepeatedBraces", gim(u"x{1}{2}", u"x")},
        {"BracesAtStart", gim(u"{1}", u"{1}")},
        {"CountsOutOfOrder", gim(u"a{2,1}", u"a")},
        {"RangeOutOfOrder", gim(u"[z-a]", u"a")},
        {"TrailingBackslash", gim(u"a\\", u"a")},
        {"RepeatedAnchor", gim(u"^*", u"a")},
        {"RepeatedBoundary", gim(u"\\b+", u"a")},
        {"UnknownGroup", gim(u"(?x)", u"x")},
        // Braces that open no quantifier are literal, as are ] and }.
        {"LiteralBraces", gim(u"a{,2}|{|}|]|a{2,x}", u"a{,2} { } ] a{2,x}")},
        {"Quantifiers", gim(u"a{2}b{1,}c{1,2}?d??", u"aabbbccd aabc")},
        // Look-ahead, repeated as the classic engines allow.
        {"LookAhead", gim(u"a(?=b)|a(?!c)", u"ab ac ad")},
        {"RepeatedLookAheadIsOptional", gim(u"(?=(a))?\\1b", u"ab b")},
        {"RepeatedLookAheadAtLeastOnce", gim(u"(?=(a)){2}a\\1", u"aa")},
        {"LazyRepeatedLookAhead", gim(u"(?!a)+?b", u"b ab")},
        {"LookAheadCaptureUsedLater", gim(u"(?=(\\w+))\\1:", u"ab: c")},
        // CR, LF and CR LF pages.
        {"DotStopsAtEveryBreak", gim(u".+", u"a\rb\nc\r\nd")},
        {"LinesOfMixedBreaks", gim(u"^\\w+$", u"a\rb\nc\r\nd\n\re")},
        {"NotMultiLineAnchors", flags(u"^\\w|\\w$", u"a\nb\nc\n", true, false, true)},
        {"NotMultiLineDollarOnlyAtEnd", flags(u"c$", u"c\n", true, false, true)},
        {"CaretAfterFinalBreak", gim(u"^", u"a\r\n")},
        {"BreakClassAcrossCrLf", gim(u"[\\r\\n]+", u"a\r\n\r\nb\n")},
        // Chinese, and letters of other scripts.
        {"Chinese", gim(u"中.文", u"中x文 中\n文 中中文")},
        {"ChineseClassRange", gim(u"[一-龥]+", u"ab中文cd")},
        {"GreekFolds", gim(u"σ+", u"Σσ ΣΣ")},
        {"CyrillicFoldsInClass", gim(u"[а-я]+", u"ДОМ дом")},
        {"FullWidthFolds", gim(u"ａ+", u"ＡａA")},
        {"CaseKept", flags(u"a[b-c]", u"AB ab aC ac", false, true, true)},
        {"CaseFoldedBackReference", gim(u"(a)\\1", u"aA Aa")},
        {"WordIsAscii", gim(u"\\w+\\b", u"中ab文c")},
        // Empty matches move on by one unit.
        {"LazyOptional", gim(u"a??", u"aa")},
        {"StarEverywhere", gim(u"x*", u"中文x")},
        {"EmptyGroup", gim(u"()", u"ab")},
        {"Boundaries", gim(u"\\b", u"ab cd")},
        {"NotBoundaries", gim(u"\\B", u"ab c")},
        {"EmptyPattern", gim(u"", u"a\r\n")},
        {"NotGlobal", flags(u"a|$", u"bab", true, true, false)},
        // Back-references.
        {"BackReferences", gim(u"(a)(b)\\2\\1", u"abba")},
        {"RepeatedLetter", gim(u"(\\w)\\1", u"aab cc")},
        {"BackReferenceInOtherBranch", gim(u"(a)|b\\1", u"b a")},
        {"BackReferenceInOwnGroup", gim(u"(a\\1)", u"aa")},
        {"BackReferenceToNegativeLookAhead", gim(u"(?!(a))\\1b", u"b")},
        // Classes.
        {"EmptyClass", gim(u"a[]|b", u"ab")},
        {"NegatedEmptyClass", gim(u"[^]", u"a\n")},
        {"RepeatedEmptyClasses", gim(u"[]*()|b[]?|c[^]*?d|[\\ud800]{0,2}e|\\udc00?f", u"ab cxd e f")},
        {"Ranges", gim(u"[a-cx-z]+", u"abcdxyz")},
        {"NegatedWithBreak", gim(u"[^a-c\\n]+", u"abd\r\nd")},
        {"BackspaceInClass", gim(u"[\\b]", u"\b b")},
        {"DashesInClass", gim(u"[-a][a-][\\w-]", u"-a- aaa")},
        {"DashRange", gim(u"[--/]+", u"-./0")},
        {"ControlInClass", gim(u"[\\c1\\c_\\c]+", u"\x11\x1f\\c")},
        {"OctalInClass", gim(u"[\\1\\8]",
                             u"\x01"
                             u"8")},
        {"BracketInClass", gim(u"[\\]\\[.]+", u"[].x")},
        {"NotSpaceClass", gim(u"[^\\s]+", u"a b\tc")},
        {"EscapesInClass", gim(u"[\\x41-\\x43\\u4e2d]+", u"ABCD中")},
    };
    for (Row& row : escapeRows()) r.push_back(row);
    return r;
  }();
  return rows;
}

// --- random cases ----------------------------------------------------------------

// A small generator of its own, so the cases are the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t below(uint32_t n) {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) % n);
  }
  bool chance(uint32_t percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[below(static_cast<uint32_t>(v.size()))];
  }

 private:
  uint64_t state_;
};

// Patterns built from the classic grammar over a small alphabet. Groups
// inside a repeat are left out of comparisons, back-references go only to
// groups outside repeats that have closed, and no repeat with a variable
// count gets a body that may match the empty text: the documented
// exceptions stay out of the way.
class PatternMaker {
 public:
  explicit PatternMaker(Random& random) : r_(random) {}

  std::u16string make() {
    groups_ = 0;
    comparable_.clear();
    closed_.clear();
    bool nullable = false;
    return disjunction(0, false, nullable);
  }
  // Groups whose captures both engines must agree on.
  [[nodiscard]] const std::vector<bool>& comparable() const { return comparable_; }

 private:
  std::u16string disjunction(int depth, bool repeated, bool& nullable) {
    std::u16string out = alternative(depth, repeated, nullable);
    while (r_.chance(depth == 0 ? 35 : 20)) {
      bool n = false;
      out += u"|" + alternative(depth, repeated, n);
      nullable = nullable || n;
    }
    return out;
  }

  std::u16string alternative(int depth, bool repeated, bool& nullable) {
    std::u16string out;
    nullable = true;
    const uint32_t terms = r_.below(3) + (depth == 0 ? 1 : 0);
    for (uint32_t t = 0; t < terms; ++t) {
      bool n = false;
      out += term(depth, repeated, n);
      nullable = nullable && n;
    }
    return out;
  }

  std::u16string term(int depth, bool repeated, bool& nullable) {
    static const std::vector<std::u16string> anchors = {u"^", u"$", u"\\b", u"\\B"};
    static const std::vector<std::u16string> singles = {
        u"a", u"a", u"b", u"b", u"A", u"1", u" ", u"-", u"中", u"文", u"σ", u"\\.", u".", u".", u".", u"\\d",
        u"\\D", u"\\w", u"\\W", u"\\n", u"\\r", u"\\t", u"\\x61", u"\\u4e2d", u"\\cJ", u"\\015", u"\\-",
        u"\\q", u"]", u"}", u"{", u"[ab]", u"[^a]", u"[a-c1]", u"[^\\w\\r]", u"[\\d-a]", u"[\\n\\r]", u"[]",
        u"[^]", u"[中-文]", u"[-\\s]",
        // legacy readings: octal and NUL, short hex, \c without a letter, \v, braces
        u"\\0", u"\\08", u"\\x6", u"\\u61", u"\\c", u"\\c1", u"\\v", u"\\f", u"\\k", u"\\A", u"a{,2}",
        u"{1,x}", u"[\\b]", u"[\\c1\\cA]", u"[\\B\\k]", u"[\\012-\\015]", u"[\\8\\9]", u"[\\x41-\\x5a]",
        u"[^\\S\\n]", u"[a-]", u"[.-1]"};
    nullable = false;
    if (r_.chance(8)) {
      nullable = true;
      return r_.pick(anchors);
    }
    std::u16string atom;
    bool inner = false;  // the atom holds a repeat (kept to one level of nesting)
    const uint32_t kind = r_.below(100);
    if (kind < 12 && depth < 3) {
      const uint32_t g = r_.below(4);
      const std::u16string open = g == 0 ? u"(?:" : g == 1 ? u"(?=" : g == 2 ? u"(?!" : u"(";
      if (open == u"(") {
        ++groups_;
        comparable_.push_back(!repeated);
        closed_.push_back(false);
      }
      bool n = false;
      // Whether this group gets a repeat is decided after its body: mark the
      // groups inside as not comparable if it does.
      const std::size_t firstInside = comparable_.size();
      const std::u16string body = disjunction(depth + 1, repeated, n);
      atom = open + body + u")";
      if (open == u"(") closed_[firstInside - 1] = true;
      nullable = n || g == 1 || g == 2;
      inner = body.find_first_of(u"*+?{") != std::u16string::npos;
      if (g != 1 && g != 2 && !inner && r_.chance(35)) {
        std::u16string q = quantifier(nullable);
        if (!q.empty()) {
          for (std::size_t k = firstInside; k < comparable_.size(); ++k) comparable_[k] = false;
          if (open == u"(") comparable_[firstInside - 1] = false;
          if (q[0] == u'*' || q[0] == u'?' || q.rfind(u"{0", 0) == 0) nullable = true;
          return atom + q;
        }
      }
      if ((g == 1 || g == 2) && r_.chance(20)) {
        return atom + (r_.chance(50) ? u"?" : u"{2}");
      }
      return atom;
    }
    if (kind < 18 && groups_ > 0) {
      // A back-reference to a comparable group.
      std::vector<int> targets;
      for (std::size_t g = 0; g < comparable_.size(); ++g) {
        if (comparable_[g] && closed_[g]) targets.push_back(static_cast<int>(g) + 1);
      }
      if (!targets.empty()) {
        atom = u"\\";
        for (char c : std::to_string(r_.pick(targets))) atom += static_cast<char16_t>(c);
        nullable = true;
        if (r_.chance(30)) return u"(?:" + atom + u")" + quantifier(true);
        if (r_.chance(20)) return atom + (r_.chance(50) ? u"{2}" : u"{0,2}");
        return atom;
      }
    }
    atom = r_.pick(singles);
    if (r_.chance(30)) {
      std::u16string q = quantifier(false);
      if (q[0] == u'*' || q[0] == u'?' || q.rfind(u"{0", 0) == 0) nullable = true;
      return atom + q;
    }
    return atom;
  }

  // A quantifier; for a body that may match the empty text only fixed counts.
  std::u16string quantifier(bool nullableBody) {
    static const std::vector<std::u16string> any = {u"*", u"+", u"?", u"{2}", u"{1,3}", u"{0,}", u"{2,}"};
    static const std::vector<std::u16string> fixed = {u"{2}", u"{1}", u"{0}"};
    std::u16string q = nullableBody ? r_.pick(fixed) : r_.pick(any);
    if (r_.chance(30)) q += u"?";
    return q;
  }

  Random& r_;
  int groups_ = 0;
  std::vector<bool> comparable_;
  std::vector<bool> closed_;  // a reference inside its own group would meet the exceptions
};

std::u16string makeSubject(Random& r) {
  static const std::vector<std::u16string> pieces = {u"a", u"a",  u"b",  u"A",    u"B",  u"1",  u"2",  u" ",
                                                     u"-", u"\r", u"\n", u"\r\n", u"\t", u"中", u"文", u"σ",
                                                     u"Σ", u"_",  u".",  u"]",    u"{",  u"ab", u"aab"};
  std::u16string s;
  const uint32_t n = r.below(24);
  for (uint32_t i = 0; i < n; ++i) s += r.pick(pieces);
  return s;
}

// Breaks a pattern now and then, so both engines must agree on refusing.
std::u16string maybeBreak(Random& r, std::u16string p, bool& broken) {
  static const std::u16string marks = u"()[]{}*+?|\\^$";
  broken = r.chance(12);
  if (broken) {
    const std::size_t at = r.below(static_cast<uint32_t>(p.size() + 1));
    p.insert(p.begin() + static_cast<std::ptrdiff_t>(at),
             marks[r.below(static_cast<uint32_t>(marks.size()))]);
  }
  return p;
}

struct RandomCase {
  Case c;
  std::vector<bool> comparable;  // per group
  bool broken = false;           // compare only whether it is refused
};

// Fixed, so a failure reproduces; REGEX_ORACLE_SEED=n tries other cases.
uint64_t seed() {
  const char* chosen = std::getenv("REGEX_ORACLE_SEED");
  return chosen ? std::strtoull(chosen, nullptr, 10) : 20261213;
}
constexpr int kRandomCases = 600;

std::vector<RandomCase> randomCases() {
  Random r(seed());
  PatternMaker maker(r);
  std::vector<RandomCase> out;
  for (int i = 0; i < kRandomCases; ++i) {
    RandomCase rc;
    rc.c.pattern = maker.make();
    rc.comparable = maker.comparable();
    rc.c.pattern = maybeBreak(r, rc.c.pattern, rc.broken);
    rc.c.subject = makeSubject(r);
    rc.c.ignoreCase = r.chance(60);
    rc.c.multiline = r.chance(60);
    rc.c.global = r.chance(80);
    out.push_back(std::move(rc));
  }
  return out;
}

// --- the node answers, computed once ------------------------------------------------

struct Oracle {
  std::vector<Result> handPicked, random, exceptions;
  bool ran = false;
};

std::vector<Case> exceptionCases();

const Oracle& oracle() {
  static const Oracle o = [] {
    std::vector<Case> all;
    for (const Row& row : handPicked()) all.push_back(row.c);
    const std::vector<RandomCase> rc = randomCases();
    for (const RandomCase& c : rc) all.push_back(c.c);
    const std::vector<Case> ex = exceptionCases();
    all.insert(all.end(), ex.begin(), ex.end());
    Oracle out;
    std::vector<Result> results = runNode(all);
    if (results.size() != all.size()) return out;
    const auto from = results.begin();
    const auto a = static_cast<std::ptrdiff_t>(handPicked().size());
    const auto b = a + static_cast<std::ptrdiff_t>(rc.size());
    out.handPicked.assign(from, from + a);
    out.random.assign(from + a, from + b);
    out.exceptions.assign(from + b, results.end());
    out.ran = true;
    return out;
  }();
  return o;
}

#define REQUIRE_ORACLE()                                                       \
  ASSERT_TRUE(oracle().ran) << "node did not answer every case (" SRCPICK_NODE \
                               "); bash scripts/setup.sh installs it"

class HandPicked : public testing::TestWithParam<std::size_t> {};

TEST_P(HandPicked, MatchesTheScriptEngine) {
  REQUIRE_ORACLE();
  const Row& row = handPicked()[GetParam()];
  const Result expected = oracle().handPicked[GetParam()];
  const Result ours = runOurs(row.c);
  EXPECT_EQ(describe(ours), describe(expected)) << describe(row.c);
}

INSTANTIATE_TEST_SUITE_P(Table, HandPicked, testing::Range<std::size_t>(0, handPicked().size()),
                         [](const testing::TestParamInfo<std::size_t>& row) {
                           return handPicked()[row.param].name;
                         });

TEST(RegexOracle, SeededRandomCasesMatchTheScriptEngine) {
  REQUIRE_ORACLE();
  const std::vector<RandomCase> cases = randomCases();
  int failures = 0, accepted = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RandomCase& rc = cases[i];
    Result ours = runOurs(rc.c);
    Result expected = oracle().random[i];
    if (!expected.rejected) ++accepted;
    if (rc.broken && ours.rejected == expected.rejected) continue;
    if (!ours.rejected && !expected.rejected && ours.groups == expected.groups) {
      // Groups inside a repeat keep their last capture here (see the top).
      for (auto* r : {&ours, &expected}) {
        for (auto& m : r->matches) {
          for (std::size_t g = 0; g < rc.comparable.size(); ++g) {
            if (!rc.comparable[g] && (g + 1) * 2 + 1 < m.size()) m[(g + 1) * 2] = m[(g + 1) * 2 + 1] = -2;
          }
        }
      }
    }
    if (ours == expected) continue;
    ADD_FAILURE() << "case " << i << " of seed " << seed() << ": " << describe(rc.c)
                  << "\n  ours: " << describe(ours) << "\n  node: " << describe(expected);
    if (++failures == 20) break;
  }
  // The generator must mostly make patterns both accept, or it tests little.
  EXPECT_GT(accepted, kRandomCases * 3 / 4);
}

// --- the written exceptions --------------------------------------------------------------

struct ExceptionRow {
  const char* name;
  Case c;
  const char* ours;  // describe() of our result, which the script engine's differs from
};

const std::vector<ExceptionRow>& exceptionRows() {
  static const std::vector<ExceptionRow> rows = {
      // \s is ASCII: the full-width space of page 936 is no space.
      {"SpaceIsAscii", gim(u"\\s", u"a\u3000b"), "0 groups;"},
      // The classic engine keeps group 1's "a"; today's engines reset it.
      {"LastCaptureKept", gim(u"(?:(a)|b)+", u"ab"), "1 groups; [0,2 0,1]"},
      // A repetition that matches "" ends the loop and counts.
      {"EmptyRepetitionEndsLoop", gim(u"(?:|a)*", u"aa"), "0 groups; [0,0] [1,1] [2,2]"},
      // Newer syntax of the script engines.
      {"NoLookBehind", gim(u"(?<=a)b", u"ab"), "rejected"},
      {"NoNegativeLookBehind", gim(u"(?<!a)b", u"ab"), "rejected"},
      {"NoNamedGroups", gim(u"(?<n>a)\\k<n>", u"aa"), "rejected"},
  };
  return rows;
}

std::vector<Case> exceptionCases() {
  std::vector<Case> out;
  for (const ExceptionRow& row : exceptionRows()) out.push_back(row.c);
  return out;
}

class Exception : public testing::TestWithParam<std::size_t> {};

TEST_P(Exception, DiffersFromTheScriptEngineAsWrittenDown) {
  REQUIRE_ORACLE();
  const ExceptionRow& row = exceptionRows()[GetParam()];
  const std::string ours = describe(runOurs(row.c));
  EXPECT_EQ(ours, row.ours) << describe(row.c);
  EXPECT_NE(describe(oracle().exceptions[GetParam()]), ours) << "no longer an exception: " << describe(row.c);
}

INSTANTIATE_TEST_SUITE_P(Table, Exception, testing::Range<std::size_t>(0, exceptionRows().size()),
                         [](const testing::TestParamInfo<std::size_t>& row) {
                           return std::string(exceptionRows()[row.param].name);
                         });

}  // namespace
}  // namespace srcpick
