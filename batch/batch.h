// Many pages in one run: the value between two markers from every address of
// a list, fetched in parallel, written in the order of the list, resumable
// after a crash and ready to be split over machines.
//
// Contract:
//   - The input (a file, or a pipe read as it comes) holds one address per
//     line, or one JSON object per line: {"url": ..., "before": ...,
//     "after": ..., "data": ..., "headers": [...]}, whose markers, body and
//     header lines replace those of the options for that line. Blank lines
//     and lines starting with '#' give no record but keep their number.
//   - Every other line gives exactly one record, in input order, whatever
//     the order in which pages complete: {"index": N (the line number),
//     "url", "final_url", "status", "charset", "count", "first", "value",
//     "error", "ms"} (+ "matches" with `all`), as JSON lines or as csv/tsv
//     with a header row. A page that fails is a record with "error" set;
//     the run goes on.
//   - Requests are fetch's (the same request options, one builder of easy
//     handles), except that every page starts with the options' cookies (or
//     none) and keeps only those its own redirect chain sets: pages never
//     see each other's cookies. A line's own body and header lines replace
//     -d's and -H's; -A, -e and -u still add their headers unless the
//     line's lines give them.
//   - Memory stays flat in the number of lines: the input is streamed and
//     at most a bounded window of records waits for the ones before it.
//   - With a journal, each record is appended to it (one write per record)
//     as it completes; a resumed run skips the indexes already there, drops a
//     torn last line and appends, so a run killed at any moment and resumed
//     gives every index exactly once.
//   - Exit codes as srcpick-cli's: 0 every record without error and with a
//     match, 1 some pages without a match and none failed, 3 some failed, 4 a
//     search was stopped by its bound (and none failed otherwise), 2 bad
//     options, input that cannot be read or output that cannot be written;
//     130/143 after SIGINT/SIGTERM (the transfers stopped, what completed
//     written and journaled); a reader that went away (EPIPE) ends the run
//     quietly with 141.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "http/cookie_file.h"
#include "http/fetch.h"
#include "http/request_options.h"
#include "text/charset.h"

namespace srcpick {

enum class BatchFormat { kJson, kCsv, kTsv };

struct BatchOptions {
  // FILE; nullopt or "-": standard input.
  std::optional<std::string> input;
  // The markers as typed (UTF-8), used in code page 936 as extract uses them.
  std::string before;
  std::string after;
  bool value = false;  // "value" (and "matches" with `all`) hold the values
  bool all = false;    // every match in "matches"
  std::optional<Charset> charset;
  BatchFormat format = BatchFormat::kJson;

  // The request options, as fetch takes them (cookieJar aside). What they
  // name is read already: the body (-d @FILE) is `body`, and -b is either
  // the cookie text `cookieText` or a cookie file's cookies `cookieFile`,
  // of which each page sends those for its own address. maxTime is per page
  // (every hop, each attempt): 120 s when not given, 0 for none. --retry
  // re-queues a page after its wait (Retry-After, else 1 s doubling), with
  // each retry said on the error stream.
  RequestOptions request;
  std::optional<std::string> body;
  std::optional<std::string> cookieText;
  std::vector<StoredCookie> cookieFile;

  int jobs = 16;    // transfers at once
  int perHost = 4;  // transfers at once to one host
  double rate = 0;  // requests started per second, 0: no limit

  std::string journal;  // "" : none
  bool resume = false;

  int shardIndex = 1;  // 1-based, of shardCount
  int shardCount = 1;
  bool shardByHost = false;

  bool progress = false;  // also when standard error is no terminal
};

struct BatchStreams {
  int in = 0;
  int out = 1;
  int err = 2;
  bool errIsTerminal = false;
};

// Runs the batch and returns its exit code (see above). Messages go to
// `streams.err` prefixed with "srcpick-cli: ".
[[nodiscard]] int runBatch(const BatchOptions& options, const BatchStreams& streams);

}  // namespace srcpick
