// srcpick: pull values out of web pages.
#include <cstdio>
#include <string_view>

#include "app/start_up.h"

#ifndef SRCPICK_VERSION
#define SRCPICK_VERSION "unknown"
#endif

namespace {

// The man page is made from this text at build time (packaging/from_help.py).
constexpr std::string_view kHelp = R"(srcpick: pull values out of web pages.

Usage:
  srcpick
  srcpick --help | --version

Opens the window. Type an address and press 解析源码 to see the page's source;
type the text that stands before and after the value you want and press
提取目标参数 to see the first match and how many there are. Escape closes
the window.

srcpick-cli runs the same two commands for scripts.
)";

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything starts, so that they work without a display.
  if (argc == 2) {
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") return std::fputs(kHelp.data(), stdout) < 0 ? 2 : 0;
    if (arg == "--version" || arg == "-V") return std::printf("srcpick %s\n", SRCPICK_VERSION) < 0 ? 2 : 0;
  }
  return srcpick::runProgram(argc, argv);
}
