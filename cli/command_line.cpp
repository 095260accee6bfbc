#include "cli/command_line.h"

#include <array>

#include "text/ascii.h"

namespace srcpick {
namespace {

constexpr std::string_view kHelp = R"(srcpick-cli: the two commands of the srcpick window, for scripts.

Usage:
  srcpick-cli fetch [options] URL
  srcpick-cli extract -B BEFORE -A AFTER [--all | --count | --json] [FILE | --url URL]
  srcpick-cli batch -B BEFORE -A AFTER [options] [FILE | -]
  srcpick-cli --help | --version

fetch: prints the page source as the window shows it: the body read in its
charset, turned into code page 936 and cut at its first zero character,
written as UTF-8. The charset is found as browsers find it: a byte-order mark,
the charset of the Content-Type header, a <meta> in the first 1024 bytes, or
else UTF-8.
  -X, --method GET|POST|HEAD  the request method (default GET; POST with -d)
  -d, --data TEXT             the request body, as typed; @FILE: the file's
                              bytes without CR and LF (@- standard input)
      --data-binary TEXT      the request body; @FILE: the file byte for byte
  -H, --header LINE           a request header line ("Name: value"); repeat it
                              for more: the lines form the header block
  -b, --cookie TEXT           cookies to send ("a=1; b=2"), then merged with
                              the cookies the response sets (and those that
                              redirect hops set)
  -x, --proxy PROXY           send the request through an HTTP proxy:
                              HOST:PORT for both schemes, http=HOST:PORT or
                              https=HOST:PORT for one, or a list of these
                              separated by ';' or spaces; a scheme the list
                              does not name goes direct
      --no-redirect           do not follow redirects
      --cacert FILE           trust the certificate authorities in this PEM
                              file instead of the system's
  -k, --insecure              do not verify certificates and host names (a
                              warning is printed)
  -i, --include               print the response header block first, as
                              received
      --raw                   print the body bytes exactly as received,
                              nothing converted or cut
      --charset LABEL         read the page in this charset, whatever it
                              declares (gbk, big5, shift_jis, utf-8, ...)
      --cookies               after the request, print the merged cookie text
                              to standard error
The URL is sent as browsers send it: characters outside ASCII as the %XX of
their UTF-8 bytes. The texts of -d, -H and -b go out as the bytes typed.
When the request fails after part of the body has come, that part is
printed, then the reason, and the exit status is 3.
While a download runs for more than a second, a progress line is shown on
standard error when standard error is a terminal.

extract: reads the source (FILE; standard input when neither FILE nor --url
is given, or when FILE is "-"; or the page at URL, fetched as fetch does with
no options) in its charset as fetch does (a file or standard input: its
byte-order mark, a <meta>, or else UTF-8), turns it into code page 936 as the
window holds it, and
finds every text that runs from BEFORE to the nearest AFTER: the regular
expression BEFORE.*?AFTER, ignoring case, where "." does not match a line
break and "#引号" stands for a double quote. Prints the first match and the
count sentence, as the window shows them.
  -B, --before TEXT   the text before the value (a regular expression)
  -A, --after TEXT    the text after the value (a regular expression)
      --url URL       fetch the source from URL
      --charset LABEL read the source in this charset, whatever it declares
      --all           every match, one per line, then the count sentence
      --count         the number of matches only
      --json          {"charset": "...", "matches": [{"text": "...", "offset": N},
                      ...], "count": N} where charset is the one the source
                      was read in and offset the match's byte offset in the
                      936 text
      --value         the text between the markers instead of the whole
                      match (--json: a "value" beside each "text")
  -0, --null          with --all: end each match with a zero byte instead of
                      a line break, and print no count sentence (for xargs -0)

batch: the extract of many pages. FILE (or standard input, read as it
comes) holds one address per line, or one JSON object per line:
{"url": "...", "before": "...", "after": "...", "data": "...", "headers":
["Name: value", ...]}, whose markers, body and header lines replace the
options' for that line. Blank lines and lines starting with # are skipped
but keep their number. Every other line gives one record, in input order:
  {"index": N, "url": "...", "final_url": "...", "status": 200, "charset":
   "gbk", "count": 3, "first": "...", "value": "...", "error": null, "ms": 41}
where index is the line number and value (with --value) the text between
the markers of the first match. A page that fails is a record with "error"
set, and the batch goes on. Takes -B, -A, --charset, --value and the
request options of fetch (-X, -d, --data-binary, -H, -b, -x, --no-redirect,
--cacert, -k), and:
      --all           add "matches": every match (every value with --value)
      --format F      json (JSON lines, the default), csv (RFC 4180) or tsv
                      (\t \n \r \\ escaped), both with a header row
  -j, --jobs N        transfers at once (default 16)
      --per-host N    transfers at once to one host (default 4)
      --rate R        start at most R requests per second (a little jitter)
      --max-time S    give up a page after S seconds (default 120; 0: never)
      --journal FILE  append each record to FILE as it completes
      --resume        skip the indexes FILE holds already (a torn last line
                      is redone) and append the rest
      --shard I/N     take only the lines whose index mod N is I-1
      --shard-by host ... or whose host hashes to I-1 mod N, so that every
                      line of one host goes to the same shard
      --progress      done/total, pages per second and errors on standard
                      error even when it is not a terminal
Exit status of batch: 0 every record without error and with a match, 1
some pages without a match and none failed, 3 some failed, 4 a search was
stopped by its bound, 2 bad options or input, or output that cannot be
written; 130 and 143 after SIGINT and SIGTERM (what completed is written and
journaled); 141 when the reader of the output has gone (| head).

What fetch prints is UTF-8 whatever the page declares: give extract
--charset utf-8 to read it back (or save the page with fetch --raw).

Matching is bounded: 2 s plus 0.25 s per MB of source, and a cap on memory.
A search stopped by a bound says so on standard error and exits with 4;
--count then prints nothing, --all no count sentence (the matches before the
stop stay printed), and --json ends with "count": null, "stopped": "time" or
"memory".

The texts of -B and -A are read as UTF-8 and used in code page 936, as the
window uses what is typed into it.

Exit status:
  0  success (extract: at least one match)
  1  extract found no match (also when the pattern is rejected)
  2  usage error, or a local failure: a file that cannot be read or shrinks
     while it is read (the matches of what was read are printed), output
     that cannot be written, memory that runs out; a proxy text that is not
     understood (nothing is sent), a --cacert or @FILE that cannot be read
  3  the request failed; libcurl's reason is on standard error
  4  extract was stopped by its bound of time or memory (reason on standard
     error): the matches are not known

Examples:
  srcpick-cli fetch https://example.com/ > page.html
  srcpick-cli fetch -d 'q=1' -H 'X-Token: abc' -b 'sid=7' --cookies https://example.com/api
  srcpick-cli extract -B '<title>' -A '</title>' page.html
  srcpick-cli extract -B 'id=' -A ';' --json --url https://example.com/
  srcpick-cli batch -B '价格：' -A '元' --value --journal run.jsonl urls.txt
)";

enum class Opt {
  kMethod,
  kData,
  kDataBinary,
  kHeader,
  kCookie,
  kProxy,
  kNoRedirect,
  kCacert,
  kInsecure,
  kInclude,
  kRaw,
  kCookies,
  kCharset,
  kBefore,
  kAfter,
  kUrl,
  kAll,
  kCount,
  kJson,
  kValue,
  kNull,
  kBatchAll,
  kFormat,
  kJobs,
  kPerHost,
  kRate,
  kMaxTime,
  kJournal,
  kResume,
  kShard,
  kShardBy,
  kProgress,
};

struct OptionSpec {
  Opt id;
  char shortName;  // 0: long form only
  std::string_view longName;
  bool takesValue;
  Command command;
};

constexpr std::array kOptions{
    OptionSpec{Opt::kMethod, 'X', "method", true, Command::kFetch},
    OptionSpec{Opt::kData, 'd', "data", true, Command::kFetch},
    OptionSpec{Opt::kDataBinary, 0, "data-binary", true, Command::kFetch},
    OptionSpec{Opt::kHeader, 'H', "header", true, Command::kFetch},
    OptionSpec{Opt::kCookie, 'b', "cookie", true, Command::kFetch},
    OptionSpec{Opt::kProxy, 'x', "proxy", true, Command::kFetch},
    OptionSpec{Opt::kNoRedirect, 0, "no-redirect", false, Command::kFetch},
    OptionSpec{Opt::kCacert, 0, "cacert", true, Command::kFetch},
    OptionSpec{Opt::kInsecure, 'k', "insecure", false, Command::kFetch},
    OptionSpec{Opt::kInclude, 'i', "include", false, Command::kFetch},
    OptionSpec{Opt::kRaw, 0, "raw", false, Command::kFetch},
    OptionSpec{Opt::kCookies, 0, "cookies", false, Command::kFetch},
    OptionSpec{Opt::kCharset, 0, "charset", true, Command::kFetch},
    OptionSpec{Opt::kBefore, 'B', "before", true, Command::kExtract},
    OptionSpec{Opt::kAfter, 'A', "after", true, Command::kExtract},
    OptionSpec{Opt::kUrl, 0, "url", true, Command::kExtract},
    OptionSpec{Opt::kAll, 0, "all", false, Command::kExtract},
    OptionSpec{Opt::kCount, 0, "count", false, Command::kExtract},
    OptionSpec{Opt::kJson, 0, "json", false, Command::kExtract},
    OptionSpec{Opt::kCharset, 0, "charset", true, Command::kExtract},
    OptionSpec{Opt::kValue, 0, "value", false, Command::kExtract},
    OptionSpec{Opt::kNull, '0', "null", false, Command::kExtract},
    // batch: the request options of fetch, the markers of extract, its own.
    OptionSpec{Opt::kMethod, 'X', "method", true, Command::kBatch},
    OptionSpec{Opt::kData, 'd', "data", true, Command::kBatch},
    OptionSpec{Opt::kDataBinary, 0, "data-binary", true, Command::kBatch},
    OptionSpec{Opt::kHeader, 'H', "header", true, Command::kBatch},
    OptionSpec{Opt::kCookie, 'b', "cookie", true, Command::kBatch},
    OptionSpec{Opt::kProxy, 'x', "proxy", true, Command::kBatch},
    OptionSpec{Opt::kNoRedirect, 0, "no-redirect", false, Command::kBatch},
    OptionSpec{Opt::kCacert, 0, "cacert", true, Command::kBatch},
    OptionSpec{Opt::kInsecure, 'k', "insecure", false, Command::kBatch},
    OptionSpec{Opt::kCharset, 0, "charset", true, Command::kBatch},
    OptionSpec{Opt::kBefore, 'B', "before", true, Command::kBatch},
    OptionSpec{Opt::kAfter, 'A', "after", true, Command::kBatch},
    OptionSpec{Opt::kValue, 0, "value", false, Command::kBatch},
    OptionSpec{Opt::kBatchAll, 0, "all", false, Command::kBatch},
    OptionSpec{Opt::kFormat, 0, "format", true, Command::kBatch},
    OptionSpec{Opt::kJobs, 'j', "jobs", true, Command::kBatch},
    OptionSpec{Opt::kPerHost, 0, "per-host", true, Command::kBatch},
    OptionSpec{Opt::kRate, 0, "rate", true, Command::kBatch},
    OptionSpec{Opt::kMaxTime, 0, "max-time", true, Command::kBatch},
    OptionSpec{Opt::kJournal, 0, "journal", true, Command::kBatch},
    OptionSpec{Opt::kResume, 0, "resume", false, Command::kBatch},
    OptionSpec{Opt::kShard, 0, "shard", true, Command::kBatch},
    OptionSpec{Opt::kShardBy, 0, "shard-by", true, Command::kBatch},
    OptionSpec{Opt::kProgress, 0, "progress", false, Command::kBatch},
};

const OptionSpec* findOption(Command command, char shortName, std::string_view longName) {
  for (const OptionSpec& option : kOptions) {
    if (option.command != command) continue;
    if (shortName ? option.shortName == shortName : option.longName == longName) return &option;
  }
  return nullptr;
}

std::string displayName(const OptionSpec& option) {
  return option.shortName ? std::string("-") + option.shortName : "--" + std::string(option.longName);
}

std::optional<HttpMethod> methodNamed(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = asciiUpper(c);
  if (upper == "GET") return HttpMethod::kGet;
  if (upper == "POST") return HttpMethod::kPost;
  if (upper == "HEAD") return HttpMethod::kHead;
  return std::nullopt;
}

// A whole number in [low, high], as typed in full.
std::optional<int> wholeNumber(std::string_view text, int low, int high) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return std::nullopt;
  return n;
}

// A number of seconds or a rate: digits with at most one '.', at least `low`.
std::optional<double> decimalNumber(std::string_view text, double low) {
  if (text.empty() || text.size() > 15 || text == ".") return std::nullopt;
  double whole = 0, scale = 0;
  for (const char c : text) {
    if (c == '.' && scale == 0) {
      scale = 1;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (scale > 0) {
      scale /= 10;
      whole += (c - '0') * scale;
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  if (whole < low) return std::nullopt;
  return whole;
}

ParsedCommandLine failure(std::string message) { return {std::nullopt, std::move(message)}; }

class Parser {
 public:
  explicit Parser(Command command) { line_.command = command; }

  // Applies one option; returns an error message or "".
  std::string apply(const OptionSpec& option, std::string_view value) {
    const auto once = [&](bool& seen) -> std::string {
      if (seen) return displayName(option) + " is given twice";
      seen = true;
      return {};
    };
    FetchOptions& f = line_.fetch;
    ExtractOptions& e = line_.extract;
    std::string error;
    switch (option.id) {
      case Opt::kMethod:
        if (!(error = once(seenMethod_)).empty()) return error;
        if (auto m = methodNamed(value)) {
          f.method = *m;
          return {};
        }
        return "unknown method '" + std::string(value) + "' (GET, POST or HEAD)";
      case Opt::kData:
      case Opt::kDataBinary:
        // one body: -d and --data-binary exclude each other
        if (seenData_) return "the request body is given twice (-d, --data-binary)";
        seenData_ = true;
        f.data = std::string(value);
        f.dataBinary = option.id == Opt::kDataBinary;
        return {};
      case Opt::kHeader:
        f.headerLines.emplace_back(value);
        return {};
      case Opt::kCookie:
        if (!(error = once(seenCookie_)).empty()) return error;
        f.cookie = std::string(value);
        return {};
      case Opt::kProxy:
        if (!(error = once(seenProxy_)).empty()) return error;
        f.proxy = std::string(value);
        return {};
      case Opt::kNoRedirect:
        f.noRedirect = true;
        return {};
      case Opt::kCacert:
        if (!(error = once(seenCacert_)).empty()) return error;
        if (value.empty()) return "--cacert needs a FILE";
        f.caFile = std::string(value);
        return {};
      case Opt::kInsecure:
        f.insecure = true;
        return {};
      case Opt::kInclude:
        f.include = true;
        return {};
      case Opt::kRaw:
        f.raw = true;
        return {};
      case Opt::kCookies:
        f.printCookies = true;
        return {};
      case Opt::kCharset: {
        if (!(error = once(seenCharset_)).empty()) return error;
        const std::optional<Charset> charset = charsetForLabel(value);
        if (!charset) return "unknown charset '" + std::string(value) + "'";
        (line_.command == Command::kFetch ? f.charset : e.charset) = charset;
        return {};
      }
      case Opt::kBefore:
        if (!(error = once(seenBefore_)).empty()) return error;
        e.before = std::string(value);
        return {};
      case Opt::kAfter:
        if (!(error = once(seenAfter_)).empty()) return error;
        e.after = std::string(value);
        return {};
      case Opt::kUrl:
        if (!(error = once(seenUrl_)).empty()) return error;
        e.url = std::string(value);
        return {};
      case Opt::kAll:
      case Opt::kCount:
      case Opt::kJson: {
        const ExtractOutput output = option.id == Opt::kAll     ? ExtractOutput::kAll
                                     : option.id == Opt::kCount ? ExtractOutput::kCount
                                                                : ExtractOutput::kJson;
        if (e.output != ExtractOutput::kWindow && e.output != output) {
          return "--all, --count and --json exclude each other";
        }
        e.output = output;
        return {};
      }
      case Opt::kValue:
        e.value = true;
        return {};
      case Opt::kNull:
        e.null = true;
        return {};
      default:
        return applyBatch(option, value);
    }
    return {};
  }

  // The options of batch alone.
  std::string applyBatch(const OptionSpec& option, std::string_view value) {
    BatchSettings& b = line_.batch;
    const auto once = [&](bool& seen) -> std::string {
      if (seen) return displayName(option) + " is given twice";
      seen = true;
      return {};
    };
    const auto bad = [&](std::string_view what) {
      return displayName(option) + " takes " + std::string(what) + ", not '" + std::string(value) + "'";
    };
    std::string error;
    switch (option.id) {
      case Opt::kBatchAll:
        b.all = true;
        return {};
      case Opt::kFormat:
        if (!(error = once(seenFormat_)).empty()) return error;
        if (value == "json") {
          b.format = BatchFormat::kJson;
        } else if (value == "csv") {
          b.format = BatchFormat::kCsv;
        } else if (value == "tsv") {
          b.format = BatchFormat::kTsv;
        } else {
          return bad("json, csv or tsv");
        }
        return {};
      case Opt::kJobs:
      case Opt::kPerHost: {
        if (!(error = once(option.id == Opt::kJobs ? seenJobs_ : seenPerHost_)).empty()) return error;
        const std::optional<int> n = wholeNumber(value, 1, 1000);
        if (!n) return bad("a number from 1 to 1000");
        (option.id == Opt::kJobs ? b.jobs : b.perHost) = *n;
        return {};
      }
      case Opt::kRate: {
        if (!(error = once(seenRate_)).empty()) return error;
        const std::optional<double> r = decimalNumber(value, 0.001);
        if (!r) return bad("a number of requests per second above 0");
        b.rate = *r;
        return {};
      }
      case Opt::kMaxTime: {
        if (!(error = once(seenMaxTime_)).empty()) return error;
        const std::optional<double> t = decimalNumber(value, 0);
        if (!t || *t > 1e6) return bad("a number of seconds (0: no limit)");
        b.maxTime = *t;
        return {};
      }
      case Opt::kJournal:
        if (!(error = once(seenJournal_)).empty()) return error;
        if (value.empty()) return "--journal needs a FILE";
        b.journal = std::string(value);
        return {};
      case Opt::kResume:
        b.resume = true;
        return {};
      case Opt::kShard: {
        if (!(error = once(seenShard_)).empty()) return error;
        const auto slash = value.find('/');
        const std::optional<int> count =
            slash == std::string_view::npos ? std::nullopt : wholeNumber(value.substr(slash + 1), 1, 1000000);
        const std::optional<int> index =
            count ? wholeNumber(value.substr(0, slash), 1, *count) : std::nullopt;
        if (!index) return bad("I/N with 1 <= I <= N");
        b.shardIndex = *index;
        b.shardCount = *count;
        return {};
      }
      case Opt::kShardBy:
        if (value != "host" && value != "index") return bad("host or index");
        b.shardByHost = value == "host";
        return {};
      case Opt::kProgress:
        b.progress = true;
        return {};
      default:
        return {};
    }
  }

  void operand(std::string_view arg) { operands_.emplace_back(arg); }

  ParsedCommandLine finish() {
    if (line_.command == Command::kFetch) {
      FetchOptions& f = line_.fetch;
      if (operands_.empty()) return failure("fetch needs a URL");
      if (operands_.size() > 1)
        return failure("fetch takes one URL, not " + std::to_string(operands_.size()));
      f.url = operands_.front();
      if (f.url.empty()) return failure("the URL is empty");
      if (f.data && seenMethod_ && f.method == HttpMethod::kGet)
        return failure("-d needs -X POST or HEAD: a GET sends no body");
      if (f.data && !seenMethod_) f.method = HttpMethod::kPost;
      if (f.raw && f.charset) return failure("--raw prints the bytes as received: it reads no --charset");
    } else if (line_.command == Command::kBatch) {
      const FetchOptions& f = line_.fetch;
      BatchSettings& b = line_.batch;
      if (seenBefore_ && line_.extract.before.empty()) return failure("the text before the value is empty");
      if (seenAfter_ && line_.extract.after.empty()) return failure("the text after the value is empty");
      if (operands_.size() > 1)
        return failure("batch reads one FILE, not " + std::to_string(operands_.size()));
      if (!operands_.empty()) b.input = operands_.front();
      if (f.data && seenMethod_ && f.method == HttpMethod::kGet)
        return failure("-d needs -X POST or HEAD: a GET sends no body");
      if (f.data && f.data->starts_with("@-") && f.data->size() == 2 && (!b.input || *b.input == "-"))
        return failure("-d @- and the list of addresses cannot both come from standard input");
      if (b.resume && b.journal.empty()) return failure("--resume needs --journal FILE");
      b.methodGiven = seenMethod_;
    } else {
      ExtractOptions& e = line_.extract;
      if (e.null && e.output != ExtractOutput::kAll) return failure("-0 goes with --all");
      if (!seenBefore_ || e.before.empty()) return failure("extract needs a text before the value: -B TEXT");
      if (!seenAfter_ || e.after.empty()) return failure("extract needs a text after the value: -A TEXT");
      if (operands_.size() > 1)
        return failure("extract reads one FILE, not " + std::to_string(operands_.size()));
      if (!operands_.empty() && e.url) return failure("give either FILE or --url, not both");
      if (e.url && e.url->empty()) return failure("the URL is empty");
      if (!operands_.empty()) e.file = operands_.front();
    }
    return {line_, {}};
  }

 private:
  CommandLine line_;
  std::vector<std::string> operands_;
  bool seenMethod_ = false, seenData_ = false, seenCookie_ = false, seenProxy_ = false, seenCacert_ = false;
  bool seenBefore_ = false, seenAfter_ = false, seenUrl_ = false, seenCharset_ = false;
  bool seenFormat_ = false, seenJobs_ = false, seenPerHost_ = false, seenRate_ = false, seenMaxTime_ = false;
  bool seenJournal_ = false, seenShard_ = false;
};

}  // namespace

std::string_view helpText() { return kHelp; }

namespace {

// --help anywhere (before "--"), no arguments, and --version: answered before
// any command is read.
std::optional<ParsedCommandLine> answerFirst(std::span<const std::string_view> args) {
  for (std::string_view arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return ParsedCommandLine{CommandLine{Command::kHelp, {}, {}, {}}, {}};
  }
  if (args.empty()) return failure("no command given");
  if (args.front() == "--version" || args.front() == "-V") {
    if (args.size() > 1) return failure("--version takes no arguments");
    return ParsedCommandLine{CommandLine{Command::kVersion, {}, {}, {}}, {}};
  }
  return std::nullopt;
}

// The command the first argument names, or why it names none.
std::optional<Command> commandNamed(std::string_view word, std::string& error) {
  if (word == "fetch") return Command::kFetch;
  if (word == "extract") return Command::kExtract;
  if (word == "batch") return Command::kBatch;
  error = word.starts_with('-') ? "a command comes first: fetch, extract or batch"
                                : "unknown command '" + std::string(word) + "' (fetch, extract or batch)";
  return std::nullopt;
}

// One option argument ("--name", "--name=value", "-x", "-xVALUE") looked up
// among `command`'s options.
struct OptionArgument {
  const OptionSpec* option = nullptr;
  std::optional<std::string_view> attached;  // a value written into the argument
  std::string error;
};

OptionArgument readOptionArgument(Command command, std::string_view arg, std::string_view commandWord) {
  OptionArgument found;
  if (arg.starts_with("--")) {
    std::string_view name = arg.substr(2);
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      found.attached = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    found.option = findOption(command, 0, name);
    if (!found.option) {
      found.error = "unknown option '--" + std::string(name) + "' for " + std::string(commandWord);
    } else if (found.attached && !found.option->takesValue) {
      found.error = displayName(*found.option) + " takes no value";
    }
    return found;
  }
  found.option = findOption(command, arg[1], {});
  if (!found.option) {
    found.error = "unknown option '" + std::string(arg.substr(0, 2)) + "' for " + std::string(commandWord);
  } else if (arg.size() > 2) {
    if (!found.option->takesValue) found.error = "unknown option '" + std::string(arg) + "'";
    found.attached = arg.substr(2);
  }
  return found;
}

}  // namespace

ParsedCommandLine parseCommandLine(std::span<const std::string_view> args) {
  if (std::optional<ParsedCommandLine> answer = answerFirst(args)) return *std::move(answer);
  std::string error;
  const std::optional<Command> command = commandNamed(args.front(), error);
  if (!command) return failure(std::move(error));

  Parser parser(*command);
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
      parser.operand(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    OptionArgument found = readOptionArgument(*command, arg, args.front());
    if (!found.error.empty()) return failure(std::move(found.error));
    std::string_view value;
    if (found.option->takesValue) {
      if (found.attached) {
        value = *found.attached;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return failure(displayName(*found.option) + " needs a value");
      }
    }
    if (error = parser.apply(*found.option, value); !error.empty()) return failure(std::move(error));
  }
  return parser.finish();
}

}  // namespace srcpick
