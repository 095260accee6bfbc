// srcpick-cli fetch writes the page as it arrives: what came is out while the
// server is still sending, a reader that leaves or an output that cannot be
// written ends the transfer, and a response that another try replaces is
// never printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/test_servers.h"
#include "support/wire.h"
#include "text/codepage.h"

namespace srcpick::test {
namespace {

using namespace std::string_literals;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Runs srcpick-cli with `args` and its output on a pipe; reads until `want`
// bytes came or `seconds` passed, then kills it. What came by then.
std::string firstOutput(const std::vector<std::string>& args, std::size_t want, int seconds) {
  std::vector<std::string> strings{SRCPICK_CLI_PATH};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (got.size() < want) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(out[0]);
  return got;
}

class FetchStream : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = HttpServer::start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(server_, nullptr) << "the test server (http_server.py) did not start"; }
  static std::string url(std::string_view path) { return server_->url(path); }

  static HttpServer* server_;
};

HttpServer* FetchStream::server_ = nullptr;

// The server sends the first half of a page and then nothing for a minute:
// that half is out long before, raw or converted, the head first with -i.
TEST_F(FetchStream, WritesWhatCameWhileTheServerStillSends) {
  // 2,400 bytes, GBK by its <meta>; the first half ends in spaces, so all of
  // it can be decoded before the rest comes.
  std::string firstHalf = "<meta charset=gbk><p>\xBC\xDB\xB8\xF1\xA3\xBA 12 \xD4\xAA</p>";
  firstHalf.resize(1200, ' ');
  const std::string page = firstHalf + std::string(1200, 'x');
  const std::string address = url("/stall?phase=during&seconds=60&body=" + pct(page));
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2400\r\n\r\n";
  struct Case {
    std::vector<std::string> options;
    std::string first;
  };
  const std::vector<Case> cases = {
      {{"--raw"}, firstHalf},
      {{"-i", "--raw"}, head + firstHalf},
      {{}, textToUtf8(checkedGbk(firstHalf))},
      {{"-i"}, head + textToUtf8(checkedGbk(firstHalf))},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"fetch"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(address);
    // Far less than the stall: a fetch that waited for the whole page fails.
    EXPECT_EQ(firstOutput(args, c.first.size(), 20), c.first) << testing::PrintToString(c.options);
  }
}

// An output that cannot be written stops the transfer at its first piece:
// the reason and exit 2, not a minute later.
TEST_F(FetchStream, ClosedOutputEndsTheTransfer) {
  const std::string address = url("/stall?phase=during&seconds=60&body=" + std::string(2400, 'a'));
  for (const std::string& mode : {"--raw"s, "--charset=utf-8"s}) {
    const Ran r =
        runProgram("/bin/sh", {"-c", "exec >&-; exec \"$@\"", "sh", SRCPICK_CLI_PATH, "fetch", mode, address},
                   {.input = "", .errOnTerminal = false, .timeoutSeconds = 20});
    EXPECT_EQ(r.exitCode, 2) << mode << ": " << r.err;
    EXPECT_TRUE(contains(r.err, "cannot write the output: Bad file descriptor")) << r.err;
  }
}

// A reader that leaves (| head) ends srcpick-cli as it ends other tools: by
// SIGPIPE at its next write, with what the reader took intact.
TEST_F(FetchStream, ReaderThatLeavesEndsIt) {
  const Ran r = runProgram("/bin/bash",
                           {"-c",
                            "\"$0\" fetch --raw \"$1\" | head -c 300 | od -An -v -tx1 | tr -d ' \\n';"
                            " echo \" ${PIPESTATUS[0]}\"",
                            SRCPICK_CLI_PATH, url("/large?size=50000000")},
                           {.input = "", .errOnTerminal = false, .timeoutSeconds = 60});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string hex;
  for (int i = 0; i < 300; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", i % 251);
    hex += two;
  }
  EXPECT_EQ(r.out, hex + " 141\n");
}

// With --retry a response that another try replaces is held, never printed:
// the page comes out once, and the last answer when the tries run out.
TEST_F(FetchStream, RetriedAnswersAreNotPrinted) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string key = std::to_string(::getpid());
  const std::vector<Case> cases = {
      {{"--retry", "2", url("/flaky?key=a" + key + "&fail=1&h=Retry-After:%200")}, "ok"},
      {{"--retry", "1", url("/flaky?key=b" + key + "&fail=5&h=Retry-After:%200")}, "busy"},
      {{"-i", "--retry", "1", url("/flaky?key=c" + key + "&fail=1&status=502&h=Retry-After:%200")},
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"fetch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran r = runCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

}  // namespace
}  // namespace srcpick::test
