/*
 * Turns one finished transfer into a record's fields. A transfer error or a status of 400 or more
 * ends it early. Otherwise the charset is chosen, the body is decoded unless it is UTF-8 or GBK,
 * and extractRun searches it with the line's markers. Every early return leaves count, first and
 * value unset.
 */
#include "batch/page_record.h"

#include <vector>

#include "extract/run.h"
#include "extract/value.h"
#include "http/page.h"
#include "http/request_options.h"
#include "text/charset.h"
#include "text/codepage.h"

namespace srcpick {

void readPage(const FetchedPage& page, const PageMarkers& markers, const BatchOptions& options,
              BatchRecord& record) {
  record.finalUrl = page.finalUrl;
  // The status is read before the error check, so a failed transfer still keeps its final_url and
  // any status received.
  record.status = statusOf(page.head.view());
  if (!page.error.empty()) {
    record.error = page.error;
    return;
  }
  if (record.status && *record.status >= 400) {
    record.error = "the server answered " + std::to_string(*record.status);
    return;
  }
  const std::string_view body = page.body.view();
  // A given charset skips detection, with nothing cut from the front; detection may give a number
  // of leading bytes to skip.
  const CharsetChoice choice = options.charset ? CharsetChoice{*options.charset, CharsetSource::kDefault, 0}
                                               : detectCharset(body, contentTypeOf(page.head.view()).view());
  record.charset = std::string(charsetName(choice.charset));
  std::string_view text = body.substr(choice.skip);
  DecodedPage decoded;
  ExtractRunOptions how;
  how.threads = 1;
  how.keepSpans = false;
  how.offsets = false;  // records hold texts only
  // UTF-8 and GBK pages are searched as their bytes lie; others are decoded.
  how.pageIsUtf8 = choice.charset == Charset::kUtf8;
  how.pageIsGbk = choice.charset == Charset::kGbk;
  if (!how.pageIsUtf8 && !how.pageIsGbk) {
    decoded = decodeText(text, choice.charset);
    text = decoded.text.view();
  }
  std::optional<MatchValue> value;
  // MatchValue turns each match into its value through of().
  if (options.value) value.emplace(markers.before.view(), markers.after.view());
  std::vector<std::string> matches;
  if (options.all) {
    // Collects every match in order, as values when value is set, else as whole matches, each
    // converted to UTF-8.
    how.onMatch = [&](const Text& match, std::int64_t) {
      matches.push_back(textToUtf8(value ? value->of(match.view()).view() : match.view()));
    };
  }
  const ExtractRun run = extractRun(text, markers.before.view(), markers.after.view(), how);
  if (isBound(run.stop)) {
    record.stopped = true;
    record.error = run.stop == ExtractStop::kTimeLimit ? "matching took too long and was stopped"
                                                       : "matching needed too much memory and was stopped";
    return;
  }
  if (run.stop == ExtractStop::kRejected) {
    record.error = "the pattern BEFORE.*?AFTER is not a valid regular expression: " + run.reason;
    return;
  }
  record.count = run.boxes.count;
  if (options.all) record.matches = std::move(matches);
  // With no match, count is 0 and first and value stay null.
  if (run.boxes.count == 0) return;
  record.first = textToUtf8(run.boxes.firstMatch.view());
  if (value) record.value = textToUtf8(value->of(run.boxes.firstMatch.view()).view());
}

}  // namespace srcpick
