#include "cli/run.h"

#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/output.h"

#ifndef SRCPICK_VERSION
#define SRCPICK_VERSION "unknown"
#endif

namespace srcpick {

int runCommandLine(std::span<const std::string_view> args, const Console& console) {
  const ParsedCommandLine parsed = parseCommandLine(args);
  if (!parsed.commandLine) return usageError(console, parsed.error);
  const CommandLine& line = *parsed.commandLine;
  switch (line.command) {
    case Command::kHelp: {
      Writer out(console.out);
      out.write(helpText());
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
  return kExitUsage;
}

}  // namespace srcpick
