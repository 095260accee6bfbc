// The extract command without a window: the pattern BEFORE.*?AFTER run over a
// code-page-936 source, what the two result boxes show of it, and every match
// with its byte offset. The window and srcpick-cli both run it from here, so
// they cannot drift apart.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex_object.h"
#include "text/text.h"

namespace srcpick {

// What the result boxes show after the extract command (936 texts).
struct ExtractResult {
  Text firstMatch;     // the whole first match, "" when none
  int count = 0;       // the number in the sentence
  Text countSentence;  // "你获取的匹配文本数量为" + count + "个。谢谢你的使用！"
};

// How the command runs its pattern: case ignored, multi-line, every match,
// "#引号" standing for '"'.
inline constexpr RegexOptions kExtractOptions{
    .caseSensitive = false, .multiline = true, .global = true, .replaceQuoteMarker = true};

// The command's pattern: the user's texts around ".*?". Nothing in them is
// escaped: they are pattern language.
//   extractPattern("id=", ";") == "id=.*?;";  extractPattern("", "") == ".*?"
[[nodiscard]] Text extractPattern(std::string_view before, std::string_view after);

// The count sentence for `count`, in 936.
//   countSentence(2) == "你获取的匹配文本数量为2个。谢谢你的使用！" (as 936 bytes)
[[nodiscard]] Text countSentence(int count);

// Runs the extract command on `regex`: create(extractPattern(before, after),
// subject, kExtractOptions), then the first match and the count. `regex` keeps
// every match for reading afterwards, or with `keepEveryMatch` false only the
// first (matchCount still counts all). A rejected pattern, like one that
// matches nothing, gives "" and the sentence with 0 (ask regex.outcome() why).
// A line-local pattern (isLineLocal) is scanned as grep scans: a line without
// the after-text (else the before-text) is passed over in one look.
//   runExtract(r, "ID=", ";", Text("id=a;id=B;")) -> firstMatch "id=a;", count 2
//   runExtract(r, "title=#引号", "#引号", Text("title=\"x\""))  (936 marker)
//     -> firstMatch "title=\"x\""
[[nodiscard]] ExtractResult runExtract(RegexObject& regex, std::string_view before, std::string_view after,
                                       Text&& subject, bool keepEveryMatch = true);

// Bounds for running the command over `bytes` of 936 text: the regex
// object's defaults (two seconds suit a page typed at) plus a quarter second
// per MB, with a match table that grows with the source, so a page of
// hundreds of megabytes gets its true count while a pattern that backtracks
// without end is still stopped.
//   sourceLimits(0).time == 2000 ms;  sourceLimits(8 << 20).time == 4000 ms
[[nodiscard]] RegexLimits sourceLimits(std::size_t bytes);

// Hands every match that `regex` kept from `subject` to `visit`, in order,
// with its text (as matchText gives it) and its 0-based byte offset in
// `subject`, the 936 text the matches were found in. The offsets come from
// one forward walk over the subject, so listing every match is linear
// overall. A match whose bytes at the walked offset do not read as its text
// (which a subject made by the conversion layer never produces) gets the
// offset that matchText reports instead.
//   subject "中ab ab", pattern "ab": visit("ab", 2), visit("ab", 5)
void forEachMatch(const RegexObject& regex, std::string_view subject,
                  const std::function<void(const Text& text, std::int64_t offset)>& visit);

// Whether the pattern before + ".*?" + after can only match inside one line,
// never matches "", and needs nothing around its match: the texts are not
// both empty and hold only plain characters
// (letters, digits, spaces, non-ASCII characters and the punctuation
// ! " # % & ' , - / : ; < = > @ _ ` ~), with no pattern syntax that could
// match a line break, look around, anchor or repeat. "#引号" counts as '"'.
// Texts are 936.
//   isLineLocal("id=", ";") == true;  isLineLocal("<title>", "</title>") == true
//   isLineLocal("a\\s", ";") == false;  isLineLocal("^id", ";") == false
[[nodiscard]] bool isLineLocal(std::string_view before, std::string_view after);

// The extract command over a whole UTF-8 source, as the window runs it on
// the source in code page 936: the results of runExtract, and every match
// with its byte offset in the 936 text.
//
// When the pattern isLineLocal, a big source is cut after line feeds into
// parts of about `partSize` bytes that run on up to `threads` threads: no
// match can span a cut and none depends on the text beyond it, so the
// matches are those of one run over the whole. Parts whose matches are not
// needed afterwards give their memory back at once, so a source of any size
// is matched in little more memory than it takes itself. The bounds are
// those of the whole source (Options::limits of its size, time counted from
// the start) and the parts share them: when one part strikes a bound every
// part stops, and the whole has no match, as one run over it would have.
class SourceExtraction {
 public:
  struct Options {
    // Keep every match for forEachMatch.
    bool keepMatches = false;
    // Kept for callers of old: the 936 text is always kept with the matches.
    bool keepSubject = false;
    // Sources of more than this many bytes are cut into parts of about this size.
    std::size_t partSize = std::size_t{1} << 20;
    int threads = 2;
    // Bounds for a source of `bytes`; left empty: the defaults.
    std::function<RegexLimits(std::size_t bytes)> limits;
    // The source is 936 text already (a page decoded from its own charset):
    // its parts are taken as they are, not converted. A line feed never
    // trails a lead byte in 936, so the parts are cut the same way.
    bool sourceIs936 = false;
    // When set, every match goes here in order with its text and its byte
    // offset in the whole 936 text as soon as the parts before it are done,
    // and none is kept (--all, --json): memory stays that of a few parts.
    // When a bound strikes, what was handed over stays handed over and the
    // rest is not.
    std::function<void(const Text& text, std::int64_t offset)> onMatch;
    // When set and raised, every part stops as at the bound of time.
    const std::atomic<bool>* cancel = nullptr;
  };

  // Runs before + ".*?" + after (936 texts) over `source` (UTF-8, or 936
  // with sourceIs936; cut at its first zero byte as utf8ToGbk cuts it).
  SourceExtraction(std::string_view before, std::string_view after, std::string_view source,
                   const Options& options);
  ~SourceExtraction();
  SourceExtraction(const SourceExtraction&) = delete;
  SourceExtraction& operator=(const SourceExtraction&) = delete;

  // What the result boxes show.
  [[nodiscard]] const ExtractResult& result() const { return result_; }
  // kDone unless a part was rejected or struck a bound; the first bound
  // struck when several parts stopped.
  [[nodiscard]] RegexOutcome outcome() const { return outcome_; }
  // Why the pattern was rejected, when outcome() is kRejected.
  [[nodiscard]] const std::string& rejection() const { return rejection_; }
  // How many parts ran.
  [[nodiscard]] int parts() const { return static_cast<int>(parts_.size()); }
  // Where the zero byte that cut `source` stands in it; nullopt when it held
  // none. Lets the caller mention the cut without a second pass over it.
  //   "a\0b" -> 1;  "ab" -> nullopt
  [[nodiscard]] std::optional<std::size_t> zeroByte() const { return zeroByte_; }
  // With keepMatches: every match in order with its text and its byte offset
  // in the whole 936 text. Without: nothing.
  void forEachMatch(const std::function<void(const Text& text, std::int64_t offset)>& visit) const;

 private:
  struct Part;
  // The three steps of the constructor.
  void split(std::string_view source, bool lineLocal, std::size_t partSize);
  void run(std::string_view before, std::string_view after, const Options& options);
  void merge();
  // Whether a part struck a bound or the caller cancelled (which strikes the
  // bound of time for every part).
  bool stopped();
  void handOver(Part& part, const Options& options);
  static void visitPart(const Part& part, std::int64_t base,
                        const std::function<void(const Text& text, std::int64_t offset)>& visit);

  std::vector<std::unique_ptr<Part>> parts_;
  ExtractResult result_;
  RegexOutcome outcome_ = RegexOutcome::kNone;
  std::string rejection_;
  std::optional<std::size_t> zeroByte_;
  const std::atomic<bool>* cancel_ = nullptr;
  std::shared_ptr<RegexBudget> budget_;
  std::int64_t emittedBytes_ = 0;  // 936 bytes of the parts handed over so far
};

}  // namespace srcpick
