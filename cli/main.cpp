// srcpick-cli: the window's two commands for scripts. Everything but the
// reading of argv lives in the srcpick_cli library (cli/run.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "cli/run.h"

namespace {

// A standard stream that was closed stays closed in effect: /dev/null takes
// its number, opened the wrong way round so that reading or writing it fails
// with EBADF as before. Else the first file or socket opened would take the
// number, and the page would be written into the connection it came from.
void holdClosedStandardStreams() {
  for (const int fd : {0, 1, 2}) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      static_cast<void>(::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardStreams();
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
