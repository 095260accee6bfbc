/*
 * Runs a program as a child and collects its output. Standard input and output are pipes, and
 * standard error is either a pipe or a pseudo-terminal. A single poll loop feeds the input without
 * blocking and drains both output streams, so a child that fills one pipe while the other waits
 * cannot stall. The loop ends when both output streams close or when the deadline kills the child.
 * runCli points runProgram at the built srcpick-cli.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace srcpick::test {
namespace {

// Setting fd to -1 marks that stream as done for the poll loop and makes repeated calls harmless.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Ran runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  // A child that stops reading its input must not take the test down with SIGPIPE.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);

  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
  if (options.errOnTerminal) {
    // openpty sets no close-on-exec flag, so it is set here; only the dup2 copies then reach the
    // program.
    if (::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0) return {};
    ::fcntl(err[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(err[1], F_SETFD, FD_CLOEXEC);
  } else if (::pipe2(err, O_CLOEXEC) != 0) {
    return {};
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    // An ignored disposition survives exec, so the child restores the default and dies by SIGPIPE
    // as it would under a shell.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, nullptr);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // The parent must drop the child's ends, or reading out and err would never see end of file.
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(err[1]);
  Ran ran;
  if (pid < 0) {
    closeFd(in[1]);
    closeFd(out[0]);
    closeFd(err[0]);
    return ran;
  }
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);

  std::size_t written = 0;
  // With no input the pipe closes at once, so the child reads end of file immediately.
  if (options.input.empty()) closeFd(in[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool killed = false;
  while (out[0] >= 0 || err[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
    if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // Waits at most a second, so the deadline is checked again soon.
    if (::poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000))) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in[1]) {
        const ssize_t w = ::write(in[1], options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // Any error other than EAGAIN, such as EPIPE once the child stops reading, closes the
        // input and drops the rest.
        if (w < 0 && errno != EAGAIN) closeFd(in[1]);
        if (written == options.input.size()) closeFd(in[1]);
        continue;
      }
      char buffer[65536];
      const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
      if (r > 0) {
        (fds[i].fd == out[0] ? ran.out : ran.err).append(buffer, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of a pipe; a pseudo-terminal reports EIO once the child is gone.
        closeFd(fds[i].fd == out[0] ? out[0] : err[0]);
      }
    }
  }
  closeFd(in[1]);
  closeFd(out[0]);
  closeFd(err[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Killed or signalled children report -1.
  ran.exitCode = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

Ran runCli(const std::vector<std::string>& args, const RunOptions& options) {
  return runProgram(SRCPICK_CLI_PATH, args, options);
}

}  // namespace srcpick::test
