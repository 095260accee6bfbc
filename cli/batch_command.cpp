// batch on the command line: the options read into BatchOptions, the checks
// that need no request, then the batch layer through the fetch module.
#include <unistd.h>

#include <algorithm>

#include "batch/batch.h"
#include "cli/commands.h"
#include "cli/fetch_module.h"
#include "cli/output.h"

namespace srcpick {

int runBatchCommand(const CommandLine& line, const Console& console) {
  const FetchOptions& f = line.fetch;
  const ExtractOptions& e = line.extract;
  const BatchSettings& b = line.batch;
  Bytes body;
  if (const std::string problem = localProblem(f, console, body); !problem.empty()) {
    say(console, problem);
    return kExitUsage;
  }
  if (f.insecure) say(console, "warning: --insecure: certificates and host names are not verified");

  BatchOptions options;
  options.input = b.input;
  options.before = e.before;
  options.after = e.after;
  options.value = e.value;
  options.all = b.all;
  options.charset = e.charset;
  options.format = b.format;
  options.method = f.method;
  options.methodGiven = b.methodGiven;
  if (f.data) options.data = body.release();
  options.headerLines = f.headerLines;
  options.cookie = f.cookie;
  options.proxy = f.proxy;
  options.noRedirect = f.noRedirect;
  options.caFile = f.caFile;
  options.insecure = f.insecure;
  options.compressed = f.request.compressed;
  options.http2 = f.request.httpVersion == HttpVersionChoice::kHttp2;
  if (f.request.connectTimeout)
    options.connectTimeoutMs = std::max(1L, static_cast<long>(*f.request.connectTimeout * 1000));
  options.jobs = b.jobs;
  options.perHost = b.perHost;
  options.rate = b.rate;
  options.maxTime = b.maxTime;
  options.journal = b.journal;
  options.resume = b.resume;
  options.shardIndex = b.shardIndex;
  options.shardCount = b.shardCount;
  options.shardByHost = b.shardByHost;
  options.progress = b.progress;
  return runBatchFromModule(options,
                            BatchStreams{console.in, console.out, console.err, console.errIsTerminal});
}

}  // namespace srcpick
