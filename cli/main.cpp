// srcpick-cli: the window's two commands for scripts. Everything but the
// reading of argv lives in the srcpick_cli library (cli/run.h).
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  srcpick::Console console;
  console.errIsTerminal = ::isatty(console.err) == 1;
  try {
    return srcpick::runCommandLine(args, console);
  } catch (const std::bad_alloc&) {
    std::fputs("srcpick-cli: out of memory\n", stderr);
    return 2;
  }
}
