/*
 * Explains an empty extract run: a refusal or stop is read off the run itself; otherwise the two
 * texts each run alone over the page, and each before-text start is checked for an after-text
 * start earlier on its own line. Match starts are UTF-16 offsets, so the page is converted to
 * UTF-16 to find line ends.
 */
#include "extract/diagnose.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "text/codepage.h"
#include "text/markers.h"

namespace srcpick {
namespace {

// Line ends as the walk over UTF-16 units counts them, U+2028 and U+2029 included.
bool isLineEnd(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// The UTF-16 starts of every match of `text` alone over `page`; nullopt when
// it does not run to the end (refused on its own, or stopped).
std::optional<std::vector<int>> startsOf(std::string_view text, std::string_view page) {
  RegexObject regex;
  // The same bound as a full run over this page, so a runaway pattern stops here too.
  regex.setLimits(sourceLimits(page.size()));
  if (!regex.create(text, page, kExtractOptions)) return std::nullopt;
  std::vector<int> starts;
  for (int i = 1; i <= regex.matchCount(); ++i) {
    if (const std::optional<MatchSpan> span = regex.matchSpan(i)) starts.push_back(span->offset);
  }
  return starts;
}

}  // namespace

NoMatchDiagnosis diagnoseNoMatch(std::string_view page, std::string_view before, std::string_view after,
                                 const ExtractRun& run) {
  NoMatchDiagnosis d;
  switch (run.stop) {
    case ExtractStop::kRejected:
      d.cause = NoMatchCause::kRejected;
      d.reason = run.reason;
      return d;
    case ExtractStop::kTimeLimit:
    case ExtractStop::kMemoryLimit:
      d.cause = NoMatchCause::kStopped;
      return d;
    case ExtractStop::kCancelled:
      d.cause = NoMatchCause::kCancelled;
      return d;
    case ExtractStop::kNone:
      break;
  }
  if (run.boxes.count > 0) return d;
  d.cause = NoMatchCause::kAfterNeverFollows;
  const std::optional<std::vector<int>> befores = startsOf(before, page);
  if (!befores) {
    d.beforeCount = -1;
    return d;
  }
  if (befores->empty()) {
    d.cause = NoMatchCause::kBeforeAbsent;
    return d;
  }
  d.beforeCount = static_cast<int>(befores->size());
  const std::optional<std::vector<int>> afters = startsOf(after, page);
  if (!afters || afters->empty()) return d;
  const std::u16string units = textToUtf16(untilZeroByte(page));
  int lineStart = 0, scanned = 0;
  for (const int at : *befores) {
    for (; scanned < at; ++scanned) {
      if (isLineEnd(units[static_cast<std::size_t>(scanned)])) lineStart = scanned + 1;
    }
    // The after-text starts rise, so this is the first one on this before-text's line; e.g. line
    // start 10, before-text at 20, after-text starts {3, 14, 30} picks 14, counted as earlier.
    const auto earlier = std::lower_bound(afters->begin(), afters->end(), lineStart);
    if (earlier != afters->end() && *earlier < at) ++d.afterOnlyEarlier;
  }
  return d;
}

}  // namespace srcpick
