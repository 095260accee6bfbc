/*
 * runCommandLine first lets fetch take a copied curl command line from standard input, then parses
 * the arguments. It hands each command to its runner, except help and version, which are written
 * here. Each of these two counts as success only when its output was flushed.
 */
#include "cli/run.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/source_file.h"

#ifndef SRCPICK_VERSION
#define SRCPICK_VERSION "unknown"
#endif

namespace srcpick {

int runCommandLine(std::span<const std::string_view> args, const Console& console) {
  // "--curl -": the copied command line comes from standard input.
  std::string copied;
  std::vector<std::string_view> withCopy(args.begin(), args.end());
  // Only fetch is scanned. The scan stops at "--", where options end, and after the first --curl
  // that reads standard input.
  for (std::size_t i = 1; !args.empty() && args.front() == "fetch" && i < args.size(); ++i) {
    if (args[i] == "--") break;
    // Two spellings are accepted: "--curl" and "-" as two words, or "--curl=-" as one.
    const bool split = args[i] == "--curl" && i + 1 < args.size() && args[i + 1] == "-";
    if (!split && args[i] != "--curl=-") continue;
    if (!readAll(console.in, copied, kDefaultMaxFileSize)) {
      say(console, sourceProblem("-", kDefaultMaxFileSize));
      return kExitUsage;
    }
    // In the split form, the "-" word is replaced by the text read. For "--curl=-", the word
    // becomes "--curl" and the text is inserted after it, so parseCommandLine sees both forms
    // alike.
    withCopy[split ? i + 1 : i] = split ? std::string_view(copied) : std::string_view();
    if (!split) {
      withCopy[i] = "--curl";
      withCopy.insert(withCopy.begin() + static_cast<std::ptrdiff_t>(i) + 1, copied);
    }
    break;
  }
  // args now views withCopy, and its entries may view copied; both live until the function
  // returns.
  args = withCopy;
  const ParsedCommandLine parsed = parseCommandLine(args);
  if (!parsed.commandLine) return usageError(console, parsed.error);
  const CommandLine& line = *parsed.commandLine;
  switch (line.command) {
    case Command::kHelp: {
      Writer out(console.out);
      out.write(helpText());
      // A closed or full output makes the flush fail, which gives an error exit instead of
      // success.
      return out.flush() ? kExitSuccess : outputFailed(console, out);
    }
    case Command::kVersion: {
      Writer out(console.out);
      out.write(std::string(kProgram) + " " + SRCPICK_VERSION + "\n");
      return out.flush() ? kExitSuccess : outputFailed(console, out);
    }
    case Command::kFetch:
      return runFetchCommand(line.fetch, console);
    case Command::kExtract:
      return runExtractCommand(line.extract, console);
    case Command::kBatch:
      return runBatchCommand(line, console);
  }
  // Reached only for a command value the switch does not list.
  return kExitUsage;
}

}  // namespace srcpick
