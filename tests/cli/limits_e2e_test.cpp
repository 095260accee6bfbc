// srcpick-cli against inputs and servers without end: every one stops at its
// bound with its message and exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "support/test_servers.h"

namespace srcpick::test {
namespace {

class LimitsCli : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = HttpServer::start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(server_, nullptr) << "the test server (http_server.py) did not start"; }

  static HttpServer* server_;
};

HttpServer* LimitsCli::server_ = nullptr;

struct LimitCase {
  const char* name;
  std::string command;  // a shell line; {cli} is srcpick-cli, {url} the server
  int exitCode;
  std::string message;  // what standard error (or batch's record) says
};

class LimitsCliTable : public LimitsCli, public testing::WithParamInterface<LimitCase> {};

TEST_P(LimitsCliTable, StopsAtItsBound) {
  const LimitCase& c = GetParam();
  std::string command = c.command;
  for (auto at = command.find("{cli}"); at != std::string::npos; at = command.find("{cli}"))
    command.replace(at, 5, SRCPICK_CLI_PATH);
  for (auto at = command.find("{url}"); at != std::string::npos; at = command.find("{url}"))
    command.replace(at, 5, server_->url("/"));
  RunOptions options;
  options.timeoutSeconds = 30;
  const Ran r = runProgram("/bin/sh", {"-c", command}, options);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LimitsCliTable,
    testing::Values(
        // sources read from a device or a pipe that never ends
        LimitCase{"ExtractFromDevZero", "{cli} extract -B a -A b --max-filesize 1M /dev/zero", 2,
                  "source over 1048576 bytes"},
        LimitCase{"ExtractFromEndlessPipe", "{cli} extract -B a -A b --max-filesize 64k < /dev/zero", 2,
                  "source over 65536 bytes"},
        LimitCase{"DataFromDevZero", "{cli} fetch -d @/dev/zero --max-filesize 1M {url}echo", 2,
                  "source over 1048576 bytes"},
        LimitCase{"DataBinaryFromEndlessPipe",
                  "{cli} fetch --data-binary @- --max-filesize 1M {url}echo < /dev/zero", 2,
                  "source over 1048576 bytes"},
        // the default holds without the option (a sparse file one byte over)
        LimitCase{"DefaultCapOnAFile",
                  "f=$(mktemp) && truncate -s 1073741825 \"$f\" && {cli} extract -B a -A b \"$f\"; "
                  "rc=$?; rm -f \"$f\"; exit $rc",
                  2, "source over 1073741824 bytes"},
        // bodies
        LimitCase{"BodyOverTheCap",
                  "{cli} fetch --raw --max-filesize 1000 '{url}large?size=5000' > /dev/null", 3,
                  "body over 1000 bytes"},
        LimitCase{"EndlessBody", "{cli} fetch --raw --max-filesize 2M '{url}flood?part=body' > /dev/null", 3,
                  "body over 2097152 bytes"},
        LimitCase{"GzipBombThroughExtract",
                  "{cli} extract -B a -A b --max-filesize 1M --url '{url}zeros?size=536870912&te=1'", 3,
                  "decoded body over 1048576 bytes"},
        LimitCase{"GzipBombThroughBatch",
                  "echo '{url}zeros?size=536870912' | {cli} batch -B a -A b --max-filesize 1M", 3,
                  "\"error\": \"decoded body over 1048576 bytes\""},
        // head lines
        LimitCase{"LongHeaderLine", "{cli} fetch '{url}long-header?size=300000'", 3,
                  "header line over 102400 bytes"},
        LimitCase{"EndlessHead", "{cli} fetch '{url}flood?part=head'", 3, "Too large response headers"},
        // the option's own errors
        LimitCase{"BadSize", "{cli} fetch --max-filesize 1T {url}echo", 2,
                  "--max-filesize takes a number of bytes (with k, M or G), not '1T'"}),
    [](const auto& test) { return std::string(test.param.name); });

// A gzip body that nobody asked for comes out decoded; the request carried no
// Accept-Encoding.
TEST_F(LimitsCli, UnaskedGzipIsDecoded) {
  const Ran r = runCli({"fetch", "--raw", server_->url("/zeros?size=5")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(5, '\0'));
  const std::vector<std::string> seen = server_->requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().find("ccept-Encoding"), std::string::npos) << seen.back();
}

}  // namespace
}  // namespace srcpick::test
