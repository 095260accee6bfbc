// The one way to run the extract command: the pattern BEFORE.*?AFTER over a
// page, giving what the result boxes show, where every match lies, and why
// the run ended early if it did. The window and srcpick-cli both call
// extractRun, so they cannot drift apart, and neither needs the regex layer.
//
//   ExtractRunOptions options;                       // spans kept, default bound
//   const ExtractRun run = extractRun(gbkPage, "id=", ";", options);
//   // page "id=a;\xD6\xD0id=B;" (936):
//   //   run.boxes.firstMatch == "id=a;", run.boxes.count == 2,
//   //   run.spans == {{0, 5}, {7, 5}}, run.stop == ExtractStop::kNone
//
// Edge cases:
//   - a pattern the dialect refuses: no match, count 0, stop kRejected and
//     `reason` says why ("missing ')' at the end of the pattern");
//   - a bound struck (time or memory): no match and no spans, as the window
//     has always shown it: stop kTimeLimit or kMemoryLimit;
//   - the cancel flag raised while the run goes on: no match, stop kCancelled;
//     raised after the run had finished: the results stand;
//   - a zero byte ends the page (`zeroByte` says where), as utf8ToGbk cuts it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/bound.h"
#include "extract/command.h"
#include "extract/scan.h"
#include "regex/regex_object.h"
#include "text/text.h"

namespace srcpick {

// The engine object a front end may own (the module's one regular-expression
// object) and the bounds of a run, named here so that front ends need no
// header of the regex layer.
using ExtractEngine = RegexObject;
using ExtractLimits = RegexLimits;

// Where one match lies in the 936 text of the page: 0-based byte offset and
// length in bytes.
struct ExtractSpan {
  std::int64_t offset = 0;
  std::int64_t length = 0;
  friend bool operator==(const ExtractSpan&, const ExtractSpan&) = default;
};

// Why a run ended without its results.
enum class ExtractStop {
  kNone,         // it ran to the end (there may be no match)
  kRejected,     // the pattern is not one of the dialect (see ExtractRun::reason)
  kTimeLimit,    // the bound of time struck
  kMemoryLimit,  // the bound of memory struck (or memory ran out)
  kCancelled,    // the caller's cancel flag was raised
};

// Whether a stop is the bound's (what the window calls "took too long").
[[nodiscard]] inline bool isBound(ExtractStop stop) {
  return stop == ExtractStop::kTimeLimit || stop == ExtractStop::kMemoryLimit;
}

struct ExtractRunOptions {
  // The page is UTF-8 (read as utf8ToGbk reads it) rather than 936 text.
  bool pageIsUtf8 = false;
  // The page is a GBK page's bytes as they came (read as decodeText reads
  // Charset::kGbk): searched as they lie, decoded only where matches need
  // it. Offsets are those of the decoded text.
  bool pageIsGbk = false;
  // Whether onMatch needs offsets; false hands it -1 for each and spares
  // converting the text between matches.
  bool offsets = true;
  // Keep the span of every match in ExtractRun::spans.
  bool keepSpans = true;
  // Raised from another thread to stop the run at once; null: never.
  const std::atomic<bool>* cancel = nullptr;
  // The bound for a page of `bytes` bytes of 936 text; empty: sourceLimits.
  std::function<ExtractLimits(std::size_t bytes)> limits;
  // When set, every match goes here in order, as soon as it is known, with
  // its 936 text and byte offset (for printing while the run goes on); spans
  // are then not kept. When a bound strikes, what was handed over stays.
  // The text lives only as long as the call.
  std::function<void(std::string_view text, std::int64_t offset)> onMatch;
  // Threads for a big page whose pattern cannot span a line.
  int threads = 2;
};

struct ExtractRun {
  ExtractResult boxes;             // first match, count, count sentence
  std::vector<ExtractSpan> spans;  // with keepSpans, in order
  ExtractStop stop = ExtractStop::kNone;
  std::string reason;                   // with kRejected: why, in English
  std::optional<std::size_t> zeroByte;  // where a zero byte cut the page
};

// Runs the extract command for `before` and `after` (936 texts, pattern
// language, "#引号" standing for '"') over `page`.
[[nodiscard]] ExtractRun extractRun(std::string_view page, std::string_view before, std::string_view after,
                                    const ExtractRunOptions& options);

// `spans` (byte spans in the 936 `page`, in order) as spans of the page's
// UTF-16 form, where each 936 character is one unit: what a text widget
// holding the page counts in.
//   page "\xD6\xD0ab", spans {{2, 2}} -> {{1, 2}}
[[nodiscard]] std::vector<ExtractSpan> characterSpans(std::string_view page,
                                                      const std::vector<ExtractSpan>& spans);

}  // namespace srcpick
