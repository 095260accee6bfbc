// The extract command over a whole source, in parts on threads: the parts
// are cut after line feeds when the pattern stays within lines (plan.h), run
// with one shared bound, and their matches handed over in order as soon as
// the parts before them are done. The engine under extractRun (run.h).
//
//   SourceExtraction::Options o;  o.sourceIs936 = true;  o.keepMatches = true;
//   SourceExtraction x("id=", ";", page, o);
//   x.result().count; x.forEachMatch(visit)   // offsets in the whole 936 text
//
// Edge cases: one part striking a bound stops every part and the whole has no
// match, as one run over it would; a zero byte ends the source (zeroByte()).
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

#include "extract/command.h"
#include "regex/regex_object.h"
#include "text/text.h"

namespace srcpick {

// The extract command over a whole UTF-8 source, as the window runs it on
// the source in code page 936: the results of extractInto, and every match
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
    // rest is not. The text lives only as long as the call.
    std::function<void(std::string_view text, std::int64_t offset)> onMatch;
    // The source is a GBK page's bytes as they came: read as its decoder
    // (decodeText with Charset::kGbk) reads them, every invalid sequence one
    // '?', but searched as it lies and converted only where matches and
    // their offsets need it. Offsets are those of the decoded text.
    bool sourceIsGbk = false;
    // Whether matches need their offsets. False: onMatch and forEachMatch
    // get -1 for every offset, which spares converting a UTF-8 source whole
    // (--all prints only the texts).
    bool offsets = true;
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
  void forEachMatch(const std::function<void(std::string_view text, std::int64_t offset)>& visit) const;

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
                        const std::function<void(std::string_view text, std::int64_t offset)>& visit);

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
