#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/source_file.h"
#include "extract/extract.h"
#include "http/page.h"
#include "text/charset.h"

namespace srcpick {
namespace {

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
  std::string_view view;
  Text contentType;  // of a fetched page
};

// Reads the source the options name; an exit code when it cannot be read.
std::optional<int> readSource(const ExtractOptions& options, const Console& console, Source& source) {
  if (options.url) {
    Text headers;
    FetchParams params;
    params.responseHeaders = &headers;
    FetchOutcome result = fetchWithProgress(console, *options.url, std::move(params));
    if (!result.error.empty()) return requestFailed(console, *options.url, result.error);
    source.contentType = contentTypeOf(headers);
    source.bytes = result.body.release();
    source.view = source.bytes;
  } else if (!options.file || *options.file == "-") {
    if (!readAll(console.in, source.bytes)) {
      say(console, std::string("cannot read standard input: ") + std::strerror(errno));
      return kExitUsage;
    }
    source.view = source.bytes;
  } else {
    if (!source.file.load(*options.file)) {
      say(console, "cannot read '" + *options.file + "': " + std::strerror(errno));
      return kExitUsage;
    }
    source.view = source.file.view();
  }
  return std::nullopt;
}

bool wasStopped(RegexOutcome outcome) {
  return outcome == RegexOutcome::kTimeLimit || outcome == RegexOutcome::kMemoryLimit;
}

// Writes one output form. --all and --json get their matches while the
// search runs (`streamTo`), so no match is kept for them; the rest is written
// once the search is over (`finish`).
class Printer {
 public:
  Printer(ExtractOutput form, Writer& out) : form_(form), out_(out) {}

  void streamTo(SourceExtraction::Options& how, Charset charset) {
    if (form_ == ExtractOutput::kAll) {
      how.onMatch = [this](const Text& text, std::int64_t) { out_.write(shown(text) + "\n"); };
    } else if (form_ == ExtractOutput::kJson) {
      out_.write("{\"charset\": \"" + std::string(charsetName(charset)) + "\", \"matches\": [");
      how.onMatch = [this](const Text& text, std::int64_t offset) { jsonMatch(text, offset); };
    }
  }

  // A stopped search prints no count: a count it does not know is not 0.
  void finish(const SourceExtraction& extraction) {
    const ExtractResult& result = extraction.result();
    const bool stopped = wasStopped(extraction.outcome());
    switch (form_) {
      case ExtractOutput::kWindow:
        out_.write(shown(result.firstMatch) + "\n");
        out_.write(shown(result.countSentence) + "\n");
        break;
      case ExtractOutput::kAll:
        if (!stopped) out_.write(shown(result.countSentence) + "\n");
        break;
      case ExtractOutput::kCount:
        if (!stopped) out_.write(std::to_string(result.count) + "\n");
        break;
      case ExtractOutput::kJson:
        if (stopped) {
          const bool time = extraction.outcome() == RegexOutcome::kTimeLimit;
          out_.write(std::string("], \"count\": null, \"stopped\": \"") + (time ? "time" : "memory") +
                     "\"}\n");
        } else {
          out_.write("], \"count\": " + std::to_string(result.count) + "}\n");
        }
        break;
    }
  }

 private:
  void jsonMatch(const Text& text, std::int64_t offset) {
    item_.assign(first_ ? "{\"text\": \"" : ", {\"text\": \"");
    appendJsonEscaped(item_, shown(text));
    item_ += "\", \"offset\": " + std::to_string(offset) + "}";
    out_.write(item_);
    first_ = false;
  }

  ExtractOutput form_;
  Writer& out_;
  std::string item_;
  bool first_ = true;
};

}  // namespace

int runExtract(const ExtractOptions& options, const Console& console) {
  Source source;
  if (const std::optional<int> failed = readSource(options, console, source)) return *failed;

  Writer out(console.out);
  Printer printer(options.output, out);
  SourceExtraction::Options how;
  how.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  how.limits = sourceLimits;
  // The source in its own charset, unless the command line names one. A
  // UTF-8 source goes to the extraction as it is, which converts it in parts.
  const CharsetChoice choice = options.charset ? CharsetChoice{*options.charset, CharsetSource::kDefault, 0}
                                               : detectCharset(source.view, source.contentType.view());
  std::string_view text = source.view.substr(choice.skip);
  DecodedPage decoded;
  if (choice.charset != Charset::kUtf8) {
    decoded = decodeText(text, choice.charset);
    text = decoded.text.view();
    how.sourceIs936 = true;
  }
  printer.streamTo(how, choice.charset);
  const Text before = typed(options.before);
  const Text after = typed(options.after);
  const SourceExtraction extraction(before, after, text, how);
  std::optional<std::size_t> zero = how.sourceIs936 ? decoded.zeroAt : extraction.zeroByte();
  if (zero) *zero += choice.skip;
  // A file that shrank while it was read ends in zero bytes of our own.
  if (!source.file.shrank()) noteZeroByte(console, zero, "source");
  if (extraction.result().count == 0) explainNoResult(console, extraction.outcome());
  printer.finish(extraction);
  if (!out.flush()) return outputFailed(console, out);
  if (source.file.shrank()) {
    say(console,
        "'" + *options.file + "' shrank while it was read; the results cover the part that was read");
    return kExitUsage;
  }
  if (wasStopped(extraction.outcome())) return kExitStopped;
  return extraction.result().count > 0 ? kExitSuccess : kExitNoMatch;
}

}  // namespace srcpick
