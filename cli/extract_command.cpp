/*
 * Runs the extract command. readSource fills a Source from a URL, standard input or a file.
 * runExtractCommand then picks the charset, converts a source that is neither UTF-8 nor GBK, and
 * runs SourceExtraction with BEFORE and AFTER as markers. The output shape hooks in through begin
 * before the search and writes the rest in finish. Notes go to the console, and the exit code
 * tells success, no match, a stopped search, or a usage or request failure.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/extract_shapes.h"
#include "cli/output.h"
#include "cli/request_options.h"
#include "cli/source_file.h"
#include "extract/extract.h"
#include "http/content_type.h"
#include "text/charset.h"
#include "text/pattern_text.h"

namespace srcpick {
namespace {

// Prints why an empty result is empty when the search was rejected or cut off; any other outcome
// prints nothing, since a plain zero count needs no reason.
void explainNoResult(const Console& console, RegexOutcome outcome) {
  switch (outcome) {
    case RegexOutcome::kRejected:
      say(console, "the pattern BEFORE.*?AFTER is not a valid regular expression; the window shows no match");
      break;
    case RegexOutcome::kTimeLimit:
      say(console, "matching took too long and was stopped; the window shows no match");
      break;
    case RegexOutcome::kMemoryLimit:
      say(console, "matching needed too much memory and was stopped; the window shows no match");
      break;
    default:
      break;
  }
}

// Where the source of an extract lies: fetched or read bytes, or a mapped file.
struct Source {
  std::string bytes;
  SourceFile file;
  // Points into bytes or into file, so it is valid only while this Source lives and that member is
  // left unchanged.
  std::string_view view;
  Text contentType;  // of a fetched page
};

// Reads the source the options name; an exit code when it cannot be read.
std::optional<int> readSource(const ExtractOptions& options, const Console& console, Source& source) {
  if (options.url) {
    // The request options as fetch takes them.
    const RequestOptions& r = options.request;
    std::optional<Bytes> body;
    std::optional<std::string> cookieText;
    std::vector<StoredCookie> jar;
    if (const std::string problem = prepareRequest(r, *options.url, console, body, cookieText, jar);
        !problem.empty()) {
      say(console, problem);
      return kExitUsage;
    }
    if (r.insecure) say(console, "warning: --insecure: certificates and host names are not verified");
    OptionsRequest result = sendRequest(r, *options.url, body, cookieText, jar, console, false);
    // The cookie jar is written before the request error is checked, so cookies are kept even when
    // the transfer then fails.
    if (const std::string why = keepCookieJar(r, result); !why.empty()) {
      say(console, why);
      return kExitUsage;
    }
    if (!result.error.empty()) return requestFailed(console, *options.url, result.error);
    source.contentType = contentTypeOf(result.head);
    source.bytes = result.body.release();
    source.view = source.bytes;
  } else if (!options.file || *options.file == "-") {
    if (!readAll(console.in, source.bytes, options.request.maxFileSizeOrDefault())) {
      say(console, sourceProblem("-", options.request.maxFileSizeOrDefault()));
      return kExitUsage;
    }
    source.view = source.bytes;
  } else {
    if (!source.file.load(*options.file, options.request.maxFileSizeOrDefault())) {
      // EFBIG is reported as a source over the size limit; any other errno is reported with its
      // own message.
      say(console, errno == EFBIG ? sourceProblem(*options.file, options.request.maxFileSizeOrDefault())
                                  : "cannot read '" + *options.file + "': " + std::strerror(errno));
      return kExitUsage;
    }
    source.view = source.file.view();
  }
  // No exit code: source.view now holds the whole source.
  return std::nullopt;
}

}  // namespace

int runExtractCommand(const ExtractOptions& options, const Console& console) {
  Source source;
  if (const std::optional<int> failed = readSource(options, console, source)) return *failed;

  Writer out(console.out);
  const std::unique_ptr<ExtractShape> shape = makeExtractShape(options, out);
  SourceExtraction::Options how;
  // At least one thread and at most four: hardware_concurrency may report 0, which becomes 1, and
  // 8 cores become 4.
  how.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  how.limits = sourceLimits;
  // The source in its own charset, unless the command line names one. A
  // UTF-8 or GBK source goes to the extraction as it is, which converts only
  // what it needs.
  const CharsetChoice choice = options.charset ? CharsetChoice{*options.charset, CharsetSource::kDefault, 0}
                                               : detectCharset(source.view, source.contentType.view());
  // Leading bytes that detection says to skip are dropped; a charset named on the command line
  // skips 0.
  std::string_view text = source.view.substr(choice.skip);
  DecodedPage decoded;
  if (choice.charset == Charset::kGbk) {
    how.sourceIsGbk = true;
  } else if (choice.charset != Charset::kUtf8) {
    decoded = decodeText(text, choice.charset);
    text = decoded.text.view();
    how.sourceIs936 = true;
  }
  shape->begin(how, choice.charset);
  const PatternText before = patternFromUtf8(options.before);
  const PatternText after = patternFromUtf8(options.after);
  if (!before.unmappable.empty() || !after.unmappable.empty()) {
    say(console,
        "note: the markers hold characters that code page 936 cannot hold; each stands for the '?' "
        "the page holds in its place");
  }
  const SourceExtraction extraction(before.text, after.text, text, how);
  // Zero-byte offsets count from the start of the searched text, after the skipped bytes, so the
  // skip is added back: with 3 skipped bytes, a zero at 10 is reported at 13.
  std::optional<std::size_t> zero = how.sourceIs936 ? decoded.zeroAt : extraction.zeroByte();
  if (zero) *zero += choice.skip;
  // A file that shrank while it was read ends in zero bytes of our own.
  if (!source.file.shrank()) noteZeroByte(console, zero, "source");
  if (extraction.result().count == 0) explainNoResult(console, extraction.outcome());
  shape->finish(extraction);
  // Output is flushed before the shrink is reported, so what was found is written even then.
  if (!out.flush()) return outputFailed(console, out);
  if (source.file.shrank()) {
    say(console,
        "'" + *options.file + "' shrank while it was read; the results cover the part that was read");
    return kExitUsage;
  }
  // A stopped search exits as stopped even when it found matches, since its full count is not
  // known.
  if (wasStopped(extraction.outcome())) return kExitStopped;
  return extraction.result().count > 0 ? kExitSuccess : kExitNoMatch;
}

}  // namespace srcpick
