// Runs the real srcpick-cli binary the way a shell would, for end-to-end tests.
//
//   Ran r = runCli({"extract", "-B", "id=", "-A", ";", "--count"}, {.input = "id=1;"});
//   EXPECT_EQ(r.exitCode, 0); EXPECT_EQ(r.out, "1\n");
#pragma once

#include <string>
#include <vector>

namespace srcpick::test {

struct RunOptions {
  std::string input;           // written to standard input, which is then closed
  bool errOnTerminal = false;  // standard error is a pseudo-terminal, not a pipe
  int timeoutSeconds = 60;     // then the program is killed and exitCode is -1
};

struct Ran {
  int exitCode = -1;  // the exit status; -1 when killed by a signal or the timeout
  std::string out;
  std::string err;
};

// Runs `program` with `args`, collects standard output and standard error.
[[nodiscard]] Ran runProgram(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options = {});

// runProgram on the srcpick-cli built next to the tests.
[[nodiscard]] Ran runCli(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace srcpick::test
