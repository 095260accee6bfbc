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

namespace srcpick {

// One piece of the request body, in the order given.
struct DataPart {
  enum class Kind {
    kAscii,      // -d/--data/--data-ascii: "@FILE" is the file without CR and LF
    kRaw,        // --data-raw: the text as it is
    kBinary,     // --data-binary: "@FILE" is the file byte for byte
    kUrlencode,  // --data-urlencode: "text", "=text", "name=text", "@FILE", "name@FILE"
  };
  Kind kind = Kind::kAscii;
  std::string value;
};

enum class HttpVersionChoice { kDefault, kHttp11, kHttp2 };

// Everything a curl command line says about one request.
struct CurlRequest {
  std::string url;                   // the one URL (--url or the operand)
  std::string method;                // -X as given, upper-cased; "" when not given
  bool head = false;                 // -I, --head
  std::vector<std::string> headers;  // -H lines as given, in order
  std::vector<DataPart> data;        // -d and its kin, in order
  // -b: a cookie text ("a=1; b=2") or the name of a cookie file; the
  // caller tells them apart (a readable file is a file).
  std::optional<std::string> cookie;
  std::string cookieJar;                 // -c FILE
  std::optional<std::string> user;       // -u USER:PASSWORD
  std::optional<std::string> referer;    // -e
  std::optional<std::string> userAgent;  // -A
  std::string proxy;                     // -x
  std::string caFile;                    // --cacert
  std::string output;                    // -o FILE
  bool compressed = false;
  bool insecure = false;
  bool location = false;   // -L (redirects are followed anyway)
  bool fail = false;       // -f
  bool silent = false;     // -s
  bool showError = false;  // -S
  bool include = false;    // -i
  HttpVersionChoice httpVersion = HttpVersionChoice::kDefault;
  std::optional<double> maxTime;         // --max-time, -m (seconds)
  std::optional<double> connectTimeout;  // --connect-timeout (seconds)
  int retry = 0;                         // --retry
  std::optional<double> retryMaxTime;    // --retry-max-time (seconds)

  // The method that goes out: -X, else HEAD for -I, POST with a body, GET.
  [[nodiscard]] std::string effectiveMethod() const;
};

// One option of curl's command line that this reader knows.
struct CurlOption {
  char shortName;  // 0: long form only
  std::string_view longName;
  bool takesValue;
};

// The option named `longName` ("data-raw") or, when `shortName` is not 0,
// the one with that letter; null when curl's list here lacks it.
[[nodiscard]] const CurlOption* findCurlOption(char shortName, std::string_view longName);

// Applies one option with its value; "" when taken, else the reason
// ("--retry takes a whole number, not 'x'").
[[nodiscard]] std::string applyCurlOption(CurlRequest& request, const CurlOption& option,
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

// "Basic " + base64 of "user:password".   basicAuthorization("a:b") == "Basic YTpi"
[[nodiscard]] std::string basicAuthorization(std::string_view userAndPassword);

}  // namespace srcpick
