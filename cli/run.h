// srcpick-cli from its arguments to its exit code, over three file
// descriptors, so that main stays a few lines and everything else is a
// library call.
#pragma once

#include <span>
#include <string_view>

namespace srcpick {

struct Console {
  int in = 0;
  int out = 1;
  int err = 2;
  // Whether `err` is a terminal: only then is a progress line drawn.
  bool errIsTerminal = false;
};

// Runs the command line `args` (without the program name) and returns the
// exit code (kExitSuccess ... kExitStopped of cli/command_line.h). Results go
// to `console.out` as UTF-8 (or raw bytes with --raw), messages to
// `console.err`; input is read from `console.in` when no FILE or URL is given.
//   runCommandLine({"extract", "-B", "id=", "-A", ";", "--count"}, console)
//     with "id=1;id=2;" on `in` writes "2\n" to `out` and returns 0
[[nodiscard]] int runCommandLine(std::span<const std::string_view> args, const Console& console);

}  // namespace srcpick
