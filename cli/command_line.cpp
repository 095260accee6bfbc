/*
 * Turns srcpick-cli's argument list into a CommandLine for fetch, extract or batch. answerFirst
 * settles --help, an empty list and --version before any command is read, and commandNamed takes
 * the command from the first word. For fetch, each --curl LINE is split into words that replace it
 * in the list. Each option is then looked up, first in the command's own kOptions rows and then
 * among curl's options through lookUp, and handed to one Parser. The Parser stores values in
 * line_, refuses repeats with its seen flags, and in finish checks the combinations each command
 * needs. Every refusal comes back as a ParsedCommandLine with no line and a one-line message.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <set>

#include "text/ascii.h"

namespace srcpick {
namespace {

// The usage text that helpText returns, as a view of this static constant. It describes the
// options kOptions and curl's request options accept and the checks in Parser::finish, so a change
// to either should also be made here.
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
Besides the request options below, fetch takes:
  -f, --fail                  a status of 400 or more is a failure: nothing
                              printed, the status on standard error, exit 3
  -s, --silent                no progress line
  -S, --show-error            accepted (reasons are always shown)
  -o, --output FILE           write to FILE instead of standard output (a
                              temporary file renamed at the end: whole or not
                              at all)
  -i, --include               print the response header block first, as
                              received
      --raw                   print the body bytes exactly as received,
                              nothing converted or cut
      --charset LABEL         read the page in this charset, whatever it
                              declares (gbk, big5, shift_jis, utf-8, ...)
      --cookies               after the request, print the merged cookie text
                              to standard error
      --url URL               the URL (instead of the operand)
      --curl LINE             a whole command line copied from a browser
                              ("Copy as cURL", bash or cmd form), starting
                              with curl; its options stand in place of
                              --curl, others may follow; "-" reads it from
                              standard input

Request options, the same for fetch, extract (with --url) and batch:
  -X, --method METHOD         the request method (default GET; POST with a
                              body): GET, POST, HEAD or any other (PUT, PATCH,
                              DELETE, OPTIONS, ...); a GET or HEAD with a body
                              carries it, as curl sends it (also --request)
  -I, --head                  HEAD (unless -X names the method)
  -d, --data TEXT             the request body, as typed; @FILE: the file's
                              bytes without CR and LF (@- standard input);
                              several body options are joined by '&' (also
                              --data-ascii)
      --data-binary TEXT      the request body; @FILE: the file byte for byte
      --data-raw TEXT         the request body exactly as typed ('@' is no file)
      --data-urlencode TEXT   the request body URL-encoded: TEXT, =TEXT,
                              NAME=TEXT, @FILE or NAME@FILE
  -H, --header LINE           a request header line ("Name: value"); repeat it
                              for more: the lines form the header block; a
                              name in any case of Accept, Content-Type,
                              Referer, User-Agent or Cookie replaces the default
  -A, --user-agent TEXT       the User-Agent (unless -H gives one); in extract
                              and batch -A is the text after the value: write
                              --user-agent there
  -e, --referer URL           the Referer (unless -H gives one)
  -u, --user USER:PASSWORD    Basic authorization (unless -H gives one)
  -b, --cookie TEXT           cookies to send ("a=1; b=2"), then merged with
                              the cookies the response sets (and those that
                              redirect hops set); a readable FILE is a cookie
                              file (Netscape format, as curl writes it) whose
                              cookies for the address are sent
  -c, --cookie-jar FILE       after the request, write the cookies of -b's
                              file and those the response set to FILE
                              (Netscape format, mode 0600, whole or not at
                              all); not in batch
  -x, --proxy PROXY           send the request through an HTTP proxy:
                              HOST:PORT for both schemes, http=HOST:PORT or
                              https=HOST:PORT for one, or a list of these
                              separated by ';' or spaces; a scheme the list
                              does not name goes direct
      --no-redirect           do not follow redirects
  -L, --location              follow redirects (the default; accepted)
      --compressed            ask for gzip, deflate, br and zstd (the codings
                              this libcurl was built with); a body that comes
                              with one of them is decoded with or without it
      --http1.1               HTTP/1.1 (the default)
      --http2                 HTTP/2 where the server agrees to it
  -m, --max-time SECONDS      give up a transfer that takes longer (fractions
                              allowed; 0: no limit; batch: 120 by default)
      --connect-timeout SECONDS
                              give up a connection not made by then (default 60)
      --max-filesize BYTES    the most bytes a body may have once decoded,
                              and a source read from a file or a pipe (the
                              @FILE of a body; extract's FILE or standard
                              input): k, M, G for KiB, MiB, GiB; 0: no limit;
                              default 1G. A body over it stops with "body
                              over N bytes" (or "decoded body over N bytes"),
                              exit 3, a larger Content-Length is refused at
                              once; a source over it is "source over N
                              bytes", exit 2
      --retry N               try again up to N times after a timeout, a failed
                              connection or the status 408, 429, 500, 502, 503
                              or 504: after Retry-After (seconds or a date)
                              when the server gives it, else 1 s, doubling;
                              each retry is said on standard error
      --retry-max-time SECONDS
                              no retry once this much time would have passed
      --cacert FILE           trust the certificate authorities in this PEM
                              file instead of the system's
  -k, --insecure              do not verify certificates and host names (a
                              warning is printed)
Short options may be bundled (-sSL, -ik). The host of the URL is read as
browsers read it (international names as their xn-- form); only http and
https are fetched: another scheme, a host or port no request can be made to,
or user information holding %00 is refused before anything is sent (exit 2).
The URL is sent as browsers send it: characters outside ASCII as the %XX of
their UTF-8 bytes. The texts of -d, -H and -b go out as the bytes typed.
When the request fails after part of the body has come, that part is
printed, then the reason, and the exit status is 3.
While a download runs for more than a second, a progress line is shown on
standard error when standard error is a terminal.

extract: reads the source (FILE; standard input when neither FILE nor --url
is given, or when FILE is "-"; or the page at URL, fetched as fetch does with
the request options given) in its charset as fetch does (a file or standard input: its
byte-order mark, a <meta>, or else UTF-8), turns it into code page 936 as the
window holds it, and
finds every text that runs from BEFORE to the nearest AFTER: the regular
expression BEFORE.*?AFTER, ignoring case, where "." does not match a line
break and "#引号" stands for a double quote. Prints the first match and the
count sentence, as the window shows them.
  -B, --before TEXT   the text before the value (a regular expression)
  -A, --after TEXT    the text after the value (a regular expression)
      --url URL       fetch the source from URL, with the request options
                      (-X, -d, -H, -b, -c, --user-agent, --retry, ...)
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
request options (all but -c; a line's own body and header lines replace
-d's and -H's, and -b's cookie file gives each page the cookies for its
address). With --retry a page is queued again after its wait, the others
going on meanwhile; each retry is said on standard error ("line N:
retrying in ..."). And:
      --all           add "matches": every match (every value with --value)
      --format F      json (JSON lines, the default), csv (RFC 4180) or tsv
                      (\t \n \r \\ escaped), both with a header row
  -j, --jobs N        transfers at once (default 16)
      --per-host N    transfers at once to one host (default 4)
      --rate R        start at most R requests per second (a little jitter)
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
     understood (nothing is sent), a --cacert or @FILE that cannot be read;
     an address that cannot be fetched; a cookie file that cannot be read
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

// One id per option meaning. Rows of different commands share an id when they set the same field
// (kMethod, kCharset, kBefore). extract's --all and batch's --all have separate ids because they
// set different fields. kCurlOption stands for every option that is found only in curl's table.
enum class Opt {
  kMethod,  // --method, also -X and --request
  kNoRedirect,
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
  kJournal,
  kResume,
  kShard,
  kShardBy,
  kProgress,
  kCurlOption,  // one of curl's options that http/curl_command.h reads
  kCurl,        // a whole copied command line
};

// One row of kOptions. findOption compares shortName when it is asked for a letter and longName
// otherwise, so a row with shortName 0 can only be found by its long name. command limits the row
// to one command, which is why a long name such as "charset" appears once per command.
struct OptionSpec {
  Opt id;
  char shortName;  // 0: long form only
  std::string_view longName;
  bool takesValue;
  Command command;
};

// Each command's own options. The request options (curl's, as
// http/curl_command.h reads them) come after these: every command that makes
// requests takes them, so a letter here (extract's -A) wins over curl's.
constexpr std::array kOptions{
    OptionSpec{Opt::kMethod, 0, "method", true, Command::kFetch},
    OptionSpec{Opt::kNoRedirect, 0, "no-redirect", false, Command::kFetch},
    OptionSpec{Opt::kInclude, 'i', "include", false, Command::kFetch},
    OptionSpec{Opt::kRaw, 0, "raw", false, Command::kFetch},
    OptionSpec{Opt::kCookies, 0, "cookies", false, Command::kFetch},
    OptionSpec{Opt::kCharset, 0, "charset", true, Command::kFetch},
    OptionSpec{Opt::kCurl, 0, "curl", true, Command::kFetch},
    OptionSpec{Opt::kBefore, 'B', "before", true, Command::kExtract},
    OptionSpec{Opt::kAfter, 'A', "after", true, Command::kExtract},
    OptionSpec{Opt::kUrl, 0, "url", true, Command::kExtract},
    OptionSpec{Opt::kAll, 0, "all", false, Command::kExtract},
    OptionSpec{Opt::kCount, 0, "count", false, Command::kExtract},
    OptionSpec{Opt::kJson, 0, "json", false, Command::kExtract},
    OptionSpec{Opt::kCharset, 0, "charset", true, Command::kExtract},
    OptionSpec{Opt::kValue, 0, "value", false, Command::kExtract},
    OptionSpec{Opt::kNull, '0', "null", false, Command::kExtract},
    OptionSpec{Opt::kMethod, 0, "method", true, Command::kExtract},
    OptionSpec{Opt::kNoRedirect, 0, "no-redirect", false, Command::kExtract},
    OptionSpec{Opt::kMethod, 0, "method", true, Command::kBatch},
    OptionSpec{Opt::kNoRedirect, 0, "no-redirect", false, Command::kBatch},
    OptionSpec{Opt::kCharset, 0, "charset", true, Command::kBatch},
    OptionSpec{Opt::kBefore, 'B', "before", true, Command::kBatch},
    OptionSpec{Opt::kAfter, 'A', "after", true, Command::kBatch},
    OptionSpec{Opt::kValue, 0, "value", false, Command::kBatch},
    OptionSpec{Opt::kBatchAll, 0, "all", false, Command::kBatch},
    OptionSpec{Opt::kFormat, 0, "format", true, Command::kBatch},
    OptionSpec{Opt::kJobs, 'j', "jobs", true, Command::kBatch},
    OptionSpec{Opt::kPerHost, 0, "per-host", true, Command::kBatch},
    OptionSpec{Opt::kRate, 0, "rate", true, Command::kBatch},
    OptionSpec{Opt::kJournal, 0, "journal", true, Command::kBatch},
    OptionSpec{Opt::kResume, 0, "resume", false, Command::kBatch},
    OptionSpec{Opt::kShard, 0, "shard", true, Command::kBatch},
    OptionSpec{Opt::kShardBy, 0, "shard-by", true, Command::kBatch},
    OptionSpec{Opt::kProgress, 0, "progress", false, Command::kBatch},
};

// Linear scan in table order, and the first row of the command that matches wins. Answers nullptr
// when the command has no such option, which sends lookUp on to curl's options.
const OptionSpec* findOption(Command command, char shortName, std::string_view longName) {
  for (const OptionSpec& option : kOptions) {
    if (option.command != command) continue;
    if (shortName ? option.shortName == shortName : option.longName == longName) return &option;
  }
  return nullptr;
}

// Builds the name used in messages. An option with a letter is always named by it, even when typed
// in long form: --before given twice reports "-B is given twice".
std::string displayName(const OptionSpec& option) {
  return option.shortName ? std::string("-") + option.shortName : "--" + std::string(option.longName);
}

// A whole number in [low, high], as typed in full.
std::optional<int> wholeNumber(std::string_view text, int low, int high) {
  // Nine digits at most keeps n below 10^9, so the loop cannot overflow an int. Leading zeros are
  // accepted ("007" is 7), and a sign or space makes the text invalid.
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
  // A lone "." has no digits and is refused. "5." and ".5" are accepted as 5 and 0.5.
  if (text.empty() || text.size() > 15 || text == ".") return std::nullopt;
  double whole = 0, scale = 0;
  for (const char c : text) {
    // scale 0 means no point has been seen yet. The first '.' sets it to 1, and a second '.' falls
    // through to the digit test and is refused.
    if (c == '.' && scale == 0) {
      scale = 1;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    // Each digit after the point scales down tenfold: "2.25" gives 2, then 2 + 2*0.1, then 2.2 +
    // 5*0.01 = 2.25.
    if (scale > 0) {
      scale /= 10;
      whole += (c - '0') * scale;
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  // The lower bound is inclusive. With the 0.001 that --rate passes, "0" and "0.0005" are refused.
  if (whole < low) return std::nullopt;
  return whole;
}

// A result with no CommandLine and only the message, which is how every refusal in this file
// leaves.
ParsedCommandLine failure(std::string message) { return {std::nullopt, std::move(message)}; }

// Gathers one command's options. apply is called once per option in command-line order, operand
// once per operand, then finish once. The seen flags make the single-value options once-only and
// let finish tell an absent -B from an empty one.
class Parser {
 public:
  explicit Parser(Command command) { line_.command = command; }

  // Applies one option; returns an error message or "".
  std::string apply(const OptionSpec& option, std::string_view value) {
    // The first call for a flag sets it, and a second call reports the option by its displayName.
    const auto once = [&](bool& seen) -> std::string {
      if (seen) return displayName(option) + " is given twice";
      seen = true;
      return {};
    };
    FetchOptions& f = line_.fetch;
    ExtractOptions& e = line_.extract;
    std::string error;
    switch (option.id) {
      // --method is routed as curl's -X, so the two share parsing and the once-only check
      // ("--method GET -X POST" is refused as given twice). The -X that findCurlOption returns is
      // dereferenced directly, so curl's table must hold that option.
      case Opt::kMethod:
        return applyCurl(option, *findCurlOption('X', {}), value);
      // The spec that lookUp built keeps only the name, so curl's option is looked up again by its
      // long name.
      case Opt::kCurlOption:
        return applyCurl(option, *findCurlOption(0, option.longName), value);
      // Every typed --curl that has a following word was replaced by its words before parsing, so
      // one that reaches this case came from inside those copied words.
      case Opt::kCurl:
        return "--curl cannot stand inside a copied command line";
      // Counts as a request option, so extract refuses it unless --url is given.
      case Opt::kNoRedirect:
        requestGiven_ = true;
        request().noRedirect = true;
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
      // The one id serves three rows. fetch keeps the charset in FetchOptions, while extract and
      // batch keep it in ExtractOptions, which the batch command also reads. An unknown label is
      // refused here, before any input is read.
      case Opt::kCharset: {
        if (!(error = once(seenCharset_)).empty()) return error;
        const std::optional<Charset> charset = charsetForLabel(value);
        if (!charset) return "unknown charset '" + std::string(value) + "'";
        (line_.command == Command::kFetch ? f.charset : e.charset) = charset;
        return {};
      }
      // extract and batch both store their markers in line_.extract. The seen flag is what finish
      // checks, because -B '' is present but empty.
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
      // kWindow is the unset default, so the first of these three flags wins the field. Repeating
      // the same flag is accepted, but mixing two is refused: "--json --json" is accepted, and
      // "--all --count" is an error.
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
      // The ids left over are batch's own and go to applyBatch.
      default:
        return applyBatch(option, value);
    }
    return {};
  }

  // The request options of the command being read.
  RequestOptions& request() {
    switch (line_.command) {
      case Command::kExtract:
        return line_.extract.request;
      case Command::kBatch:
        return line_.batch.request;
      default:
        return line_.fetch.request;
    }
  }

  // One of curl's options, named on the command line as `option`. A request
  // option goes to the command's request options; the others (fetch's alone)
  // to what fetch does with the answer. Options that take one value may be
  // given once; headers and body parts add up.
  std::string applyCurl(const OptionSpec& option, const CurlOption& curl, std::string_view value) {
    // Value-taking curl options whose repeats add up. Any other value-taking option is recorded in
    // seenCurl_ by its long name, so its second use is refused. Flag options are never counted.
    static constexpr std::array<std::string_view, 7> kRepeatable = {
        "header", "data", "data-ascii", "data-raw", "data-binary", "data-urlencode", "url"};
    if (curl.takesValue &&
        std::find(kRepeatable.begin(), kRepeatable.end(), curl.longName) == kRepeatable.end() &&
        !seenCurl_.insert(curl.longName).second)
      return displayName(option) + " is given twice";
    // --max-filesize also bounds a source read from a file or a pipe.
    if (curl.request && curl.longName != "max-filesize") requestGiven_ = true;
    // fetch gives every curl option to applyCurlOption. For extract and batch, lookUp has already
    // refused curl options that are not request options, so only request options arrive here.
    if (line_.command == Command::kFetch) return applyCurlOption(line_.fetch.request, curl, value);
    return applyRequestOption(request(), curl, value);
  }

  // The options of batch alone.
  std::string applyBatch(const OptionSpec& option, std::string_view value) {
    // Its own copies of once and of a message builder. For example, "--jobs 0" gives "-j takes a
    // number from 1 to 1000, not '0'", named -j because that row has a letter.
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
        // --jobs and --per-host share the range check but each has its own seen flag and its own
        // field.
        if (!(error = once(option.id == Opt::kJobs ? seenJobs_ : seenPerHost_)).empty()) return error;
        const std::optional<int> n = wholeNumber(value, 1, 1000);
        if (!n) return bad("a number from 1 to 1000");
        (option.id == Opt::kJobs ? b.jobs : b.perHost) = *n;
        return {};
      }
      case Opt::kRate: {
        if (!(error = once(seenRate_)).empty()) return error;
        // The 0.001 floor refuses a rate of zero. Any positive decimal from 0.001 up, such as 0.5,
        // is accepted.
        const std::optional<double> r = decimalNumber(value, 0.001);
        if (!r) return bad("a number of requests per second above 0");
        b.rate = *r;
        return {};
      }
      case Opt::kJournal:
        if (!(error = once(seenJournal_)).empty()) return error;
        // "--journal=" reaches here with an empty value, because an attached value may be empty.
        if (value.empty()) return "--journal needs a FILE";
        b.journal = std::string(value);
        return {};
      case Opt::kResume:
        b.resume = true;
        return {};
      // N is read first so that it can bound I. "2/4" gives index 2 and count 4; "5/4", "0/4" and
      // "4" (no slash) are all refused with the same message.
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
        // Not once-checked, so the last --shard-by wins. "index" sets shardByHost to false, which
        // selects sharding by line index.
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

  // Kept as an owned copy, because the argument may be a view into the --curl words that
  // parseCommandLine holds only until it returns.
  void operand(std::string_view arg) { operands_.emplace_back(arg); }

  // Checks the combinations a command needs once every argument has been applied, and fills in the
  // operand-derived fields. Answers the gathered line when no check fails.
  ParsedCommandLine finish() {
    if (line_.command == Command::kFetch) {
      FetchOptions& f = line_.fetch;
      // A --url value is put in front of the operands, so "fetch --url A B" is refused as two URLs
      // rather than one being dropped.
      if (!f.request.url.empty()) operands_.insert(operands_.begin(), f.request.url);
      if (operands_.empty()) return failure("fetch needs a URL");
      if (operands_.size() > 1)
        return failure("fetch takes one URL, not " + std::to_string(operands_.size()));
      f.url = operands_.front();
      if (f.url.empty()) return failure("the URL is empty");
      // --raw prints the bytes unconverted, so a charset given alongside it would have nothing to
      // act on.
      if (f.raw && f.charset) return failure("--raw prints the bytes as received: it reads no --charset");
    } else if (line_.command == Command::kBatch) {
      BatchSettings& b = line_.batch;
      // batch lines may carry their own markers, so -B and -A are optional here, but when given
      // they must not be empty.
      if (seenBefore_ && line_.extract.before.empty()) return failure("the text before the value is empty");
      if (seenAfter_ && line_.extract.after.empty()) return failure("the text after the value is empty");
      if (operands_.size() > 1)
        return failure("batch reads one FILE, not " + std::to_string(operands_.size()));
      // With no operand, input stays unset, and runBatchCommand passes it through with the
      // console's input stream.
      if (!operands_.empty()) b.input = operands_.front();
      if (!b.request.cookieJar.empty())
        return failure("batch takes no -c: each page keeps only the cookies its own redirects set");
      // A non-raw body part whose value ends in "@-" reads standard input, as in "-d @-" or
      // "--data-urlencode name@-". A --data-raw part takes '@' as typed and is excluded.
      const bool bodyFromInput = std::any_of(
          b.request.data.begin(), b.request.data.end(),
          [](const DataPart& d) { return d.kind != DataPart::Kind::kRaw && d.value.ends_with("@-"); });
      // An unset input and "-" both mean the address list comes from standard input.
      if (bodyFromInput && (!b.input || *b.input == "-"))
        return failure("-d @- and the list of addresses cannot both come from standard input");
      if (b.resume && b.journal.empty()) return failure("--resume needs --journal FILE");
    } else {
      ExtractOptions& e = line_.extract;
      // -0 only changes the --all output, so it is refused with any other output form.
      if (e.null && e.output != ExtractOutput::kAll) return failure("-0 goes with --all");
      if (!seenBefore_ || e.before.empty()) return failure("extract needs a text before the value: -B TEXT");
      if (!seenAfter_ || e.after.empty()) return failure("extract needs a text after the value: -A TEXT");
      if (operands_.size() > 1)
        return failure("extract reads one FILE, not " + std::to_string(operands_.size()));
      if (!operands_.empty() && e.url) return failure("give either FILE or --url, not both");
      if (e.url && e.url->empty()) return failure("the URL is empty");
      // requestGiven_ is set by every request option except --max-filesize, so that one option may
      // bound a local FILE or standard input.
      if (requestGiven_ && !e.url) return failure("request options (-X, -d, -H, -b, ...) go with --url");
      if (!operands_.empty()) e.file = operands_.front();
    }
    return {line_, {}};
  }

 private:
  // The options gathered so far, which finish returns by value.
  CommandLine line_;
  std::vector<std::string> operands_;
  // Views of the long names held by curl's option table, which must outlive this Parser.
  std::set<std::string_view> seenCurl_;
  // Read only by extract's check in finish.
  bool requestGiven_ = false;
  bool seenBefore_ = false, seenAfter_ = false, seenUrl_ = false, seenCharset_ = false;
  bool seenFormat_ = false, seenJobs_ = false, seenPerHost_ = false, seenRate_ = false;
  bool seenJournal_ = false, seenShard_ = false;
};

}  // namespace

// Exposes the usage text outside this file.
std::string_view helpText() { return kHelp; }

namespace {

// --help anywhere (before "--"), no arguments, and --version: answered before
// any command is read.
std::optional<ParsedCommandLine> answerFirst(std::span<const std::string_view> args) {
  // --help or -h anywhere before "--" wins over everything else, even an unknown command:
  // "srcpick-cli bogus -h" prints help.
  for (std::string_view arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return ParsedCommandLine{CommandLine{Command::kHelp, {}, {}, {}}, {}};
  }
  if (args.empty()) return failure("no command given");
  // --version counts only as the first argument, and only when nothing follows it.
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
  // A leading option gets its own message, since the command word has to come first.
  error = word.starts_with('-') ? "a command comes first: fetch, extract or batch"
                                : "unknown command '" + std::string(word) + "' (fetch, extract or batch)";
  return std::nullopt;
}

// The option named so among `command`'s, or for fetch among curl's options
// (held in `curl`, which must outlive the answer).
const OptionSpec* lookUp(Command command, char shortName, std::string_view longName, OptionSpec& curl) {
  // The command's own rows come first, so extract's -A (the text after the value) wins over curl's
  // -A (user agent). Only curl options marked as request options are accepted for extract and
  // batch.
  if (const OptionSpec* own = findOption(command, shortName, longName)) return own;
  const CurlOption* option = findCurlOption(shortName, longName);
  if (!option || (command != Command::kFetch && !option->request)) return nullptr;
  // The built spec is written into the caller's slot and returned by address. It stays valid until
  // the next lookUp overwrites it, and apply uses it before that happens.
  curl = OptionSpec{Opt::kCurlOption, option->shortName, option->longName, option->takesValue, command};
  return &curl;
}

// The words of "--curl LINE" after its "curl", or why there are none.
std::optional<std::vector<std::string>> copiedWords(std::string_view line, std::string& error) {
  // Splits the copied line with splitCommandWords and drops the leading "curl": "curl -H 'X: 1'
  // URL" gives -H, "X: 1" and URL.
  CommandWords split = splitCommandWords(line);
  if (!split.error.empty()) {
    error = "--curl: " + split.error;
    return std::nullopt;
  }
  if (split.words.empty() || split.words.front() != "curl") {
    error = "--curl takes a command line that starts with curl";
    return std::nullopt;
  }
  split.words.erase(split.words.begin());
  return std::move(split.words);
}

}  // namespace

ParsedCommandLine parseCommandLine(std::span<const std::string_view> args) {
  if (std::optional<ParsedCommandLine> answer = answerFirst(args)) return *std::move(answer);
  std::string error;
  const std::optional<Command> command = commandNamed(args.front(), error);
  if (!command) return failure(std::move(error));

  // "--curl LINE": the copied words stand in its place.
  std::vector<std::string> copied;
  std::vector<std::string_view> expanded;
  bool hasCopy = false;
  // Only fetch has --curl, and words after "--" are operands, so the scan stops there.
  for (std::size_t i = 1; i < args.size() && *command == Command::kFetch; ++i) {
    if (args[i] == "--") break;
    std::optional<std::string_view> line;
    // "--curl" takes the next word as its line only when one follows; a trailing "--curl" is left
    // to the main loop, which refuses it for lacking a value.
    if (args[i] == "--curl" && i + 1 < args.size()) {
      line = args[i + 1];
    } else if (args[i].starts_with("--curl=")) {
      line = args[i].substr(7);
    }
    if (!line) continue;
    if (hasCopy) return failure("--curl is given twice");
    hasCopy = true;
    std::optional<std::vector<std::string>> words = copiedWords(*line, error);
    if (!words) return failure(std::move(error));
    // expanded holds views into copied and args, so copied must stay alive while the parser reads
    // them. Both are locals of this call, which ends with finish.
    copied = std::move(*words);
    // The list becomes the words before --curl, then the copied words, then what follows the line.
    // "fetch -s --curl LINE -o f" reads as "fetch -s <LINE's words> -o f".
    expanded.assign(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
    expanded.insert(expanded.end(), copied.begin(), copied.end());
    expanded.insert(expanded.end(),
                    args.begin() + static_cast<std::ptrdiff_t>(i + (args[i] == "--curl" ? 2 : 1)),
                    args.end());
  }
  if (hasCopy) args = expanded;

  Parser parser(*command);
  bool optionsEnded = false;
  // The slot lookUp writes curl specs into, reused for every lookup.
  OptionSpec curlSpec{};
  const auto apply = [&](const OptionSpec& option, std::string_view value) {
    return parser.apply(option, value);
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // "-" is an operand that names standard input. After "--", every argument is an operand, even
    // one that starts with '-'.
    if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
      parser.operand(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg.starts_with("--")) {
      std::string_view name = arg.substr(2);
      std::optional<std::string_view> attached;
      // Splits at the first '=', so "--data=a=b" gives the option the value "a=b".
      if (const auto eq = name.find('='); eq != std::string_view::npos) {
        attached = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      const OptionSpec* option = lookUp(*command, 0, name, curlSpec);
      if (!option)
        return failure("unknown option '--" + std::string(name) + "' for " + std::string(args.front()));
      if (attached && !option->takesValue) return failure(displayName(*option) + " takes no value");
      std::string_view value;
      // Without '=', a value-taking option takes the next argument even when it starts with '-':
      // "--before -x" sets the marker to "-x".
      if (option->takesValue) {
        if (attached) {
          value = *attached;
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return failure(displayName(*option) + " needs a value");
        }
      }
      if (error = apply(*option, value); !error.empty()) return failure(std::move(error));
      continue;
    }
    // Short options bundle: "-ik", "-sSL", "-XPOST", "-sd" VALUE.
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const OptionSpec* option = lookUp(*command, arg[at], {}, curlSpec);
      if (!option) {
        return failure("unknown option '-" + std::string(1, arg[at]) + "' for " + std::string(args.front()));
      }
      if (!option->takesValue) {
        if (error = apply(*option, {}); !error.empty()) return failure(std::move(error));
        continue;
      }
      std::string_view value = arg.substr(at + 1);
      if (value.empty()) {
        if (i + 1 >= args.size()) return failure(displayName(*option) + " needs a value");
        value = args[++i];
      }
      if (error = apply(*option, value); !error.empty()) return failure(std::move(error));
      break;
    }
  }
  // The cross-checks run only after every argument has been applied, so the order of the options
  // does not change which combinations are refused.
  return parser.finish();
}

}  // namespace srcpick
