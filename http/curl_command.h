// A request as a "curl ..." command line describes it: what browsers' "Copy
// as cURL" writes, pasted whole.
//
// Two steps, each usable alone. splitCommandWords cuts a pasted line into
// words as the shell it was written for would: a POSIX shell ('...', "...",
// $'...' with its escapes, backslash-newline continuations) or Windows cmd
// (^ escapes, ^" quotes, ^ at a line end, then the C runtime's "..." rules).
// parseCurlCommand reads the words after "curl" as curl reads them. Nothing
// is read from disk here: "@FILE" bodies are named, and requestBody reads
// them through the caller's reader. An option that is not understood is an
// error naming it, never dropped.
//
//   ParsedCurlCommand c = parseCurlCommand(
//       "curl 'https://h.tld/api' -H 'accept: */*' --data-raw $'a=1\\nb'");
//   // c.request.url == "https://h.tld/api", headers {"accept: */*"},
//   // data {{kRaw, "a=1\nb"}}, method() == "POST"
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/command_words.h"
#include "http/request_options.h"

namespace srcpick {

// Everything a curl command line says about one request: the request
// options every command takes, and what curl does with the answer.
struct CurlRequest : RequestOptions {
  std::string url;         // the one URL (--url or the operand)
  std::string output;      // -o FILE
  bool location = false;   // -L (redirects are followed anyway)
  bool fail = false;       // -f
  bool silent = false;     // -s
  bool showError = false;  // -S
  bool include = false;    // -i
};

// One option of curl's command line that this reader knows.
struct CurlOption {
  char shortName;  // 0: long form only
  std::string_view longName;
  bool takesValue;
  // True: it says what the request is (RequestOptions); false: what is done
  // with the answer (--url, -o, -f, -s, -S, -i).
  bool request;
};

// The option named `longName` ("data-raw") or, when `shortName` is not 0,
// the one with that letter; null when curl's list here lacks it.
[[nodiscard]] const CurlOption* findCurlOption(char shortName, std::string_view longName);

// Applies one option with its value; "" when taken, else the reason
// ("--retry takes a whole number, not 'x'").
[[nodiscard]] std::string applyCurlOption(CurlRequest& request, const CurlOption& option,
                                          std::string_view value);

// The same for an option whose `request` is true.
[[nodiscard]] std::string applyRequestOption(RequestOptions& request, const CurlOption& option,
                                             std::string_view value);

// The checks once every option is read ("" when it is a request).
[[nodiscard]] std::string finishCurlRequest(const CurlRequest& request);

struct ParsedCurlCommand {
  CurlRequest request;
  std::string error;  // not empty: no request (and why)
};

// The words after "curl" (options bundle as curl's do: "-sSL", "-XPOST",
// "--data=x" is no curl form and not taken). Exactly one URL.
[[nodiscard]] ParsedCurlCommand parseCurlWords(std::span<const std::string> words);

// A whole copied command line: its first word must be "curl".
//   parseCurlCommand("wget x").error == "a copied command starts with curl, not 'wget'"
[[nodiscard]] ParsedCurlCommand parseCurlCommand(std::string_view line);

// Reads the file `path` ("-" standard input) whole into `bytes`; false with
// the reason in `why`.
using FileReader = std::function<bool(const std::string& path, std::string& bytes, std::string& why)>;

// The body the data parts make, as curl makes it: the parts joined by '&',
// "@FILE" read through `read` (-d drops the file's CR and LF), the
// --data-urlencode parts encoded as curl encodes them (a space as '+', all
// but letters, digits and "-._~" as %XX). Empty optional with `error` set
// when a file cannot be read.
//   {{kAscii, "a=1"}, {kUrlencode, "q=a b&c"}} -> "a=1&q=a+b%26c"
[[nodiscard]] std::optional<std::string> requestBody(std::span<const DataPart> parts, const FileReader& read,
                                                     std::string& error);

// A number of bytes as curl's --max-filesize takes it: digits, then
// optionally k, M or G (any case: 1024, 1024², 1024³) or b. nullopt when
// it is none.   byteCount("10k") == 10240;  byteCount("2G") == 2147483648
[[nodiscard]] std::optional<long long> byteCount(std::string_view text);

}  // namespace srcpick
