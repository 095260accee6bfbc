// The command line of srcpick-cli, read into plain values.
//
//   srcpick-cli fetch [options] URL
//   srcpick-cli extract -B BEFORE -A AFTER [--all | --count | --json] [FILE | --url URL]
//   srcpick-cli batch -B BEFORE -A AFTER [options] [FILE | -]
//   srcpick-cli --help | --version
//
// Texts are kept as they were typed (UTF-8): fetch sends them as those
// bytes, extract turns its markers into code page 936. Options may stand before or after the
// operands; "--" ends the options; "-" as FILE is standard input. A value
// may follow its option as the next argument, or be attached ("-XPOST",
// "--method=POST"). Every single-valued option may be given once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "http/curl_command.h"
#include "http/fetch_params.h"
#include "http/request_options.h"
#include "text/charset.h"

namespace srcpick {

// Exit codes of srcpick-cli.
inline constexpr int kExitSuccess = 0;  // fetch done; extract found at least one match
inline constexpr int kExitNoMatch = 1;  // extract found nothing
inline constexpr int kExitUsage = 2;    // bad command line, unreadable input, unwritable output
inline constexpr int kExitRequest = 3;  // the request failed (libcurl's reason on stderr)
inline constexpr int kExitStopped = 4;  // extract stopped at a bound of time or memory

struct FetchOptions {
  std::string url;
  bool include = false;
  bool raw = false;
  bool printCookies = false;
  // --charset: the page is read in this charset, whatever it declares.
  std::optional<Charset> charset;
  // The request options (http/request_options.h) and what curl's command
  // line says beyond them (-f, -o, -s, -S).
  CurlRequest request;
};

enum class ExtractOutput { kWindow, kAll, kCount, kJson };

struct ExtractOptions {
  std::string before;
  std::string after;
  // Neither given: standard input. "-" is standard input too.
  std::optional<std::string> file;
  std::optional<std::string> url;
  // With --url: the request options, as fetch takes them (-A is the
  // after-text here: the agent is --user-agent).
  RequestOptions request;
  ExtractOutput output = ExtractOutput::kWindow;
  // --charset: the source is read in this charset, whatever it declares.
  std::optional<Charset> charset;
  // --value: the text between the markers instead of the whole match.
  bool value = false;
  // -0, --null (with --all): each match ends with a zero byte, not a line break.
  bool null = false;
};

// What batch takes besides the markers of extract (ExtractOptions: before,
// after, value, charset; --all in `all`): the request options, as fetch
// takes them, and its own.
struct BatchSettings {
  std::optional<std::string> input;  // FILE; nullopt or "-": standard input
  RequestOptions request;
  bool all = false;
  BatchFormat format = BatchFormat::kJson;
  int jobs = 16;
  int perHost = 4;
  double rate = 0;
  std::string journal;
  bool resume = false;
  int shardIndex = 1;
  int shardCount = 1;
  bool shardByHost = false;
  bool progress = false;
};

enum class Command { kHelp, kVersion, kFetch, kExtract, kBatch };

struct CommandLine {
  Command command = Command::kHelp;
  FetchOptions fetch;      // for kFetch
  ExtractOptions extract;  // for kExtract (and kBatch's markers)
  BatchSettings batch;     // for kBatch, with `fetch` and `extract`
};

// A command line, or why it is not one (a single line, without a program
// name or a final line break).
struct ParsedCommandLine {
  std::optional<CommandLine> commandLine;
  std::string error;
};

// Reads the arguments after the program name. Every command that makes
// requests (fetch, extract with --url, batch) takes the same request options
// (http/request_options.h) through one table; fetch also takes what curl
// does with the answer (-f, -o, -s, -S, -i). Short options bundle ("-sSL",
// "-ik"), and "--curl LINE" reads a whole copied "curl ..." command line in
// place, as if its words stood there (parseCommandLine reads no input: a
// caller that allows "--curl -" puts standard input's text in the "-").
// In extract and batch, -A is the after-text: the agent is --user-agent.
//   parseCommandLine({"fetch", "-X", "post", "http://h/"}) -> kFetch, method "POST"
//   parseCommandLine({"extract", "-B", "id=", "-A", ";", "--count", "page.html"})
//     -> kExtract, file "page.html", output kCount
//   parseCommandLine({"fetch"}).error == "fetch needs a URL"
// "--help" anywhere wins over everything else; no arguments at all is an
// error. An empty -B or -A text, an empty URL, FILE together with --url,
// request options for extract without --url, more than one of
// --all/--count/--json, a single-valued option given twice, a --charset
// label the web's encoding standard does not know and --charset with --raw
// are errors.
[[nodiscard]] ParsedCommandLine parseCommandLine(std::span<const std::string_view> args);

// The text that --help prints.
[[nodiscard]] std::string_view helpText();

}  // namespace srcpick
