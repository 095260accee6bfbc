// srcpick-cli reaches the HTTP layer, and with it libcurl and its TLS stack,
// only when it fetches: the layer lives in a module of its own
// (fetch_module.cpp, built as srcpick-cli-fetch.so), opened on the first
// fetch. Printing the version or reading a file then loads none of it, and
// starts in a fraction of the time. Every call of srcpick-cli into libcurl
// goes through this boundary.
#pragma once

#include <string_view>

#include "batch/batch.h"
#include "http/fetch_params.h"
#include "http/stream.h"
#include "text/text.h"

namespace srcpick {

// What the module hands out: the HTTP layer's own functions.
struct FetchModule {
  Bytes (*fetchPage)(std::string_view url, const FetchParams& params);
  void (*streamPage)(std::string_view url, const FetchParams& params, BodySink& sink);
  int (*runBatch)(const BatchOptions& options, const BatchStreams& streams);
};

// The module's one exported symbol, a function that returns its FetchModule.
inline constexpr const char* kFetchModuleEntry = "srcpick_fetch_module";
using FetchModuleEntry = const FetchModule* (*)();

// fetchPage (http/fetch.h), from the module, which is loaded on the first
// call. When it cannot be loaded the result is what a failed request gives:
// an empty body, and the reason in *params.error when that is given.
[[nodiscard]] Bytes fetchPageFromModule(std::string_view url, const FetchParams& params);

// streamPage (http/stream.h), from the module. When it cannot be loaded the
// sink gets nothing and the reason goes to *params.error when that is given.
void streamPageFromModule(std::string_view url, const FetchParams& params, BodySink& sink);

// runBatch (batch/batch.h), from the module. When it cannot be loaded: the
// reason on `streams.err` and exit code 2.
[[nodiscard]] int runBatchFromModule(const BatchOptions& options, const BatchStreams& streams);

}  // namespace srcpick
