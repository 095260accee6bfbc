/*
 * Runs the extract command for one page and turns its outcome into what the front ends show.
 * extractRun maps the page flags and caller options onto a SourceExtraction, which runs in its
 * constructor. It then converts the engine's outcome into an ExtractStop and copies the result
 * boxes and match spans only when the run ended normally. characterSpans converts those byte spans
 * into character units for a text widget.
 */
#include "extract/run.h"

#include <new>
#include <utility>

#include "text/codepage.h"

namespace srcpick {
namespace {

// Cancellation reaches here as kTimeLimit, because the engine strikes the time bound when the flag
// is raised, so the flag itself is read to tell the two apart.
ExtractStop stopOf(RegexOutcome outcome, const std::atomic<bool>* cancel) {
  switch (outcome) {
    case RegexOutcome::kRejected:
      return ExtractStop::kRejected;
    case RegexOutcome::kTimeLimit:
      // A raised cancel flag stops every part as the deadline would.
      return cancel && cancel->load() ? ExtractStop::kCancelled : ExtractStop::kTimeLimit;
    case RegexOutcome::kMemoryLimit:
      return ExtractStop::kMemoryLimit;
    default:
      return ExtractStop::kNone;
  }
}

}  // namespace

ExtractRun extractRun(std::string_view page, std::string_view before, std::string_view after,
                      const ExtractRunOptions& options) {
  SourceExtraction::Options how;
  // When both page flags are set, UTF-8 wins; neither set means 936.
  how.sourceIs936 = !options.pageIsUtf8 && !options.pageIsGbk;
  how.sourceIsGbk = options.pageIsGbk && !options.pageIsUtf8;
  how.offsets = options.offsets || how.keepMatches;  // spans are offsets
  // Streaming through onMatch keeps no matches, so spans are only collected without it.
  how.keepMatches = options.keepSpans && !options.onMatch;
  how.threads = options.threads;
  how.limits = options.limits ? options.limits : sourceLimits;
  how.onMatch = options.onMatch;
  how.cancel = options.cancel;
  ExtractRun run;
  try {
    const SourceExtraction extraction(before, after, page, how);
    run.zeroByte = extraction.zeroByte();
    run.stop = stopOf(extraction.outcome(), options.cancel);
    if (run.stop == ExtractStop::kNone) {
      run.boxes = extraction.result();
      if (how.keepMatches) {
        run.spans.reserve(static_cast<std::size_t>(run.boxes.count));
        extraction.forEachMatch([&](std::string_view text, std::int64_t offset) {
          run.spans.push_back({offset, static_cast<std::int64_t>(text.size())});
        });
      }
      return run;
    }
    // Only a rejection carries a reason; bound and cancel stops leave it empty.
    if (run.stop == ExtractStop::kRejected) run.reason = extraction.rejection();
  } catch (const std::bad_alloc&) {
    run.stop = ExtractStop::kMemoryLimit;  // as when the bound of memory strikes
    run.spans = {};
  }
  // Every early stop, including bad_alloc, ends with no first match and a count of 0.
  run.boxes = ExtractResult{Text(), 0, countSentence(0)};
  return run;
}

// A single forward walk serves all spans, so the spans must be in order. For a two-byte character
// then two ASCII bytes, span {2,2} starts at unit 1 and ends at unit 3, giving {1,2}.
std::vector<ExtractSpan> characterSpans(std::string_view page, const std::vector<ExtractSpan>& spans) {
  std::vector<ExtractSpan> out;
  out.reserve(spans.size());
  std::size_t byte = 0;
  std::int64_t unit = 0;  // the unit that starts at `byte`
  const auto walkTo = [&](std::int64_t target) {
    // Stops at the page end, and a target inside a character ends after the whole character.
    while (static_cast<std::int64_t>(byte) < target && byte < page.size()) {
      byte += codePageCharacterWidth(page, byte);
      ++unit;
    }
  };
  for (const ExtractSpan& span : spans) {
    walkTo(span.offset);
    const std::int64_t start = unit;
    walkTo(span.offset + span.length);
    out.push_back({start, unit - start});
  }
  return out;
}

}  // namespace srcpick
