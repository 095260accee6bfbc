// The two commands of srcpick-cli, each from its options to its exit code.
#pragma once

#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/run.h"
#include "http/fetch_params.h"
#include "http/stream.h"
#include "text/text.h"

namespace srcpick {

// fetch: the page source as the window shows it, or the raw bytes.
[[nodiscard]] int runFetchCommand(const FetchOptions& options, const Console& console);

// extract: the first match and the count sentence, every match, the count or
// JSON, from a file, standard input or an address.
[[nodiscard]] int runExtractCommand(const ExtractOptions& options, const Console& console);

// batch: the extract of every page of a list (batch/batch.h), through the
// fetch module.
[[nodiscard]] int runBatchCommand(const CommandLine& line, const Console& console);

// One request with a progress line on a terminal; `error` is empty on
// success. Given a sink, the body goes to it as it comes and `body` stays
// empty.
struct FetchOutcome {
  Bytes body;
  std::string error;
};
[[nodiscard]] FetchOutcome fetchWithProgress(const Console& console, std::string_view url, FetchParams params,
                                             BodySink* sink = nullptr);

// Why no request can be made to a typed address ("URL: reason"), "" when
// one can: a refused address is a usage error, found before anything is sent.
[[nodiscard]] std::string addressProblem(std::string_view url);

// A failed request: the address and the reason; returns kExitRequest.
int requestFailed(const Console& console, std::string_view url, std::string_view reason);

}  // namespace srcpick
