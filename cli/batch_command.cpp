// batch on the command line: the options read into BatchOptions, what they
// name read once (the body, -b's cookie file), then the batch layer through
// the fetch module.
#include <unistd.h>

#include "batch/batch.h"
#include "cli/commands.h"
#include "cli/fetch_module.h"
#include "cli/output.h"
#include "cli/request_options.h"

namespace srcpick {

int runBatchCommand(const CommandLine& line, const Console& console) {
  const ExtractOptions& e = line.extract;
  const BatchSettings& b = line.batch;
  BatchOptions options;
  options.request = b.request;
  std::optional<Bytes> body;
  std::string problem = localProblem(b.request, console, body);
  if (problem.empty() && b.request.cookie)
    options.cookieText = readCookieOption(*b.request.cookie, options.cookieFile, problem);
  if (!problem.empty()) {
    say(console, problem);
    return kExitUsage;
  }
  if (b.request.insecure) say(console, "warning: --insecure: certificates and host names are not verified");
  if (body) options.body = body->release();
  options.input = b.input;
  options.before = e.before;
  options.after = e.after;
  options.value = e.value;
  options.all = b.all;
  options.charset = e.charset;
  options.format = b.format;
  options.jobs = b.jobs;
  options.perHost = b.perHost;
  options.rate = b.rate;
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
