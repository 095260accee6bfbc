// Servers and proxies that misbehave. Each request must end within its
// time-out (shortened here: 1.5 s to connect, 2 s without a byte) with an
// empty or short body and a reason, and the process must go on working: a
// good request right after it succeeds. Each outcome and its time is printed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/fetch.h"
#include "http/internal/transport_options.h"
#include "support/test_servers.h"
#ifdef SRCPICK_CLI_PATH
#include "run_program.h"
#endif

extern char** environ;

namespace srcpick {
namespace {

constexpr long kConnectTimeoutMs = 1500;
constexpr long kStallSeconds = 2;
// Slack on top of a time-out for a loaded machine or a sanitizer build; a
// request that hangs overshoots it by far.
constexpr double kSlackSeconds = 8;

// A port on which a socket listens but never accepts: the kernel completes
// the TCP handshake, then nothing is ever read or written.
class Silent {
 public:
  Silent() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 64) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~Silent() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // openssl writes its progress to standard error: not wanted in the test log.
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why a case that needs the TLS server cannot run: its fixture did not start.
std::string missingTlsServer();

// A self-signed certificate for "other.invalid" only: trusted by the test,
// so the one thing wrong with it is the host it names.
bool makeOtherHostCertificate(const std::filesystem::path& dir) {
  return run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
              "-keyout", (dir / "other.key").string(), "-out", (dir / "other.pem").string(), "-days", "2",
              "-subj", "/CN=other.invalid", "-addext", "subjectAltName=DNS:other.invalid"}) == 0;
}

struct Servers {
  test::TempDir dir = test::TempDir::make();
  test::TlsFiles otherHost;  // a certificate naming another host
  std::unique_ptr<test::HttpServer> plain, wrongHost;
  Silent silent;
  int closed = test::closedPort();
};

Servers* servers = nullptr;

std::string missingTlsServer() {
  return servers->otherHost.ca.empty() ? "openssl did not make the test certificate"
                                       : "the TLS test server (http_server.py) did not start";
}

class Environment : public testing::Environment {
 public:
  void SetUp() override {
    servers = new Servers;
    servers->plain = test::HttpServer::start();
    if (makeOtherHostCertificate(servers->dir.path())) {
      servers->otherHost = {servers->dir.path() / "other.pem", servers->dir.path() / "other.pem",
                            servers->dir.path() / "other.key"};
      servers->wrongHost = test::HttpServer::start({.tls = &servers->otherHost});
    }
  }
  void TearDown() override {
    delete servers;
    servers = nullptr;
  }
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new Environment);

std::string httpUrl(int port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

struct Fault {
  const char* name;
  // The address and the proxy to use.
  std::function<std::string()> url;
  std::function<std::string()> proxy;
  std::size_t maxBody;  // the body may be this long (what arrived before the fault)
  double timeout;       // the time-out that ends it (0: it ends at once)
  long maxTimeMs = 0;   // FetchParams::maxTimeMs
  long long maxFileSize = kDefaultMaxFileSize;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class Faults : public testing::TestWithParam<Fault> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(servers && servers->plain) << "the test server did not start";
    ASSERT_NE(servers->silent.port(), 0);
    TransportOptions o;
    o.connectTimeoutMs = kConnectTimeoutMs;
    o.lowSpeedTimeSeconds = kStallSeconds;
    o.caFile = servers->otherHost.ca.string();
    setTransportOptions(o);
  }
  void TearDown() override { setTransportOptions({}); }
};

TEST_P(Faults, EndsInTimeWithAShortBodyAndAReason) {
  const Fault& f = GetParam();
  if (f.url().empty()) FAIL() << missingTlsServer();
  std::string error;
  Text responseHeaders, responseCookies, cookies("k=1");
  FetchParams p;
  p.error = &error;
  p.responseHeaders = &responseHeaders;
  p.responseCookies = &responseCookies;
  p.cookies = &cookies;
  p.proxy = f.proxy();
  p.maxTimeMs = f.maxTimeMs;
  p.maxFileSize = f.maxFileSize;
  const auto t0 = std::chrono::steady_clock::now();
  const Bytes body = fetchPage(f.url(), p);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("[fault] %-34s %6.2f s, body %zu bytes, reason: %s\n", f.name, seconds, body.size(),
              error.c_str());
  std::fflush(stdout);

  EXPECT_LE(body.size(), f.maxBody);
  EXPECT_FALSE(error.empty()) << "a failed transfer reported as success";
  EXPECT_LT(seconds, f.timeout + kSlackSeconds);
  EXPECT_EQ(cookies, "k=1") << "the caller's cookies survive a failed request";

  // Still working: the next request in this process goes through.
  std::string again;
  FetchParams good;
  good.error = &again;
  EXPECT_EQ(fetchPage(servers->plain->url("/respond?body=ok"), good).view(), "ok");
  EXPECT_EQ(again, "");
}

std::string plainUrl(std::string_view path) { return servers->plain ? servers->plain->url(path) : ""; }
std::string noProxy() { return ""; }

const double kStall = kStallSeconds, kConnect = kConnectTimeoutMs / 1000.0;

INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    testing::Values(
        Fault{"stall before the headers", [] { return plainUrl("/stall?phase=head&seconds=60"); }, noProxy, 0,
              kStall},
        Fault{"stall after the headers", [] { return plainUrl("/stall?phase=body&seconds=60"); }, noProxy, 0,
              kStall},
        // libcurl averages the speed over the last five seconds, so the five
        // bytes that came keep it above 1 byte/s for a while.
        Fault{"stall mid-body", [] { return plainUrl("/stall?phase=during&seconds=60"); }, noProxy, 5,
              kStall + 5},
        Fault{"stall forever (never answers)", [] { return httpUrl(servers->silent.port(), "/"); }, noProxy,
              0, kStall},
        Fault{"stall forever in the TLS handshake",
              [] { return "https://127.0.0.1:" + std::to_string(servers->silent.port()) + "/"; }, noProxy, 0,
              kConnect},
        Fault{"close mid-body", [] { return plainUrl("/drop"); }, noProxy, 10, 0},
        Fault{"close before the status line", [] { return plainUrl("/drop?phase=head"); }, noProxy, 0, 0},
        Fault{"garbage instead of HTTP",
              [] { return plainUrl("/raw?data=SSH-2.0-OpenSSH_9.2%0D%0A%00%FF%FE%01binary"); }, noProxy, 0,
              0},
        Fault{"a bare line feed where HTTP belongs", [] { return plainUrl("/raw?data=%0A%0A%0A"); }, noProxy,
              0, 0},
        Fault{"TLS certificate for another host",
              [] { return servers->wrongHost ? servers->wrongHost->url("/respond?body=secret") : ""; },
              noProxy, 0, 0},
        Fault{"redirect loop", [] { return plainUrl("/loop"); }, noProxy, 0, 0},
        Fault{"proxy refuses the connection", [] { return plainUrl("/respond?body=x"); },
              [] { return "127.0.0.1:" + std::to_string(servers->closed); }, 0, 0},
        Fault{"proxy refuses the tunnel",
              [] { return "https://127.0.0.1:" + std::to_string(servers->plain->port()) + "/"; },
              [] { return "127.0.0.1:" + std::to_string(servers->plain->port()); }, 0, 0},
        Fault{"proxy that never answers", [] { return plainUrl("/respond?body=x"); },
              [] { return "127.0.0.1:" + std::to_string(servers->silent.port()); }, 0, kStall},
        // A byte every 0.3 s is no stall: only the time limit ends it.
        Fault{"trickle a byte every 0.3 s", [] { return plainUrl("/trickle?every=0.3"); }, noProxy, 20, 3,
              3'000},
        // Floods end at their bound, with memory within it.
        Fault{"endless body", [] { return plainUrl("/flood?part=body"); }, noProxy, 4 << 20, 0, 0, 4 << 20},
        Fault{"endless head", [] { return plainUrl("/flood?part=head"); }, noProxy, 0, 0}),
    [](const testing::TestParamInfo<Fault>& tc) {
      std::string name;
      for (const char* c = tc.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

#ifdef SRCPICK_CLI_PATH
// The same faults through the command-line program: exit status 3, what came
// before the failure on standard output, the reason on standard error. (Stalls take the
// program's own time-outs, 30 s and more, and are left to the cases above.)
struct CliFault {
  const char* name;
  std::function<std::vector<std::string>()> args;
  const char* reasonPart;  // a word the reason holds
  const char* out = "";    // what came before the failure, printed
};

void PrintTo(const CliFault& f, std::ostream* os) { *os << f.name; }

class CliFaults : public testing::TestWithParam<CliFault> {};

TEST_P(CliFaults, ExitThreeWithTheReason) {
  const CliFault& f = GetParam();
  ASSERT_TRUE(servers && servers->plain) << "the test server did not start";
  const std::vector<std::string> args = f.args();
  if (args.empty()) FAIL() << missingTlsServer();
  const auto t0 = std::chrono::steady_clock::now();
  const test::Ran r = test::runCli(args);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::string reason = r.err;
  while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  std::printf("[fault] srcpick-cli %-27s %6.2f s, exit %d, stderr: %s\n", f.name, seconds, r.exitCode,
              reason.c_str());
  std::fflush(stdout);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, f.out);
  EXPECT_EQ(r.err.rfind("srcpick-cli: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(f.reasonPart), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliFaults,
    testing::Values(
        CliFault{"close mid-body",
                 [] {
                   return std::vector<std::string>{"fetch", plainUrl("/drop")};
                 },
                 "transfer", "0123456789"},
        CliFault{"garbage instead of HTTP",
                 [] {
                   return std::vector<std::string>{"fetch", plainUrl("/raw?data=SSH-2.0-OpenSSH_9.2%0D%0A")};
                 },
                 "HTTP"},
        CliFault{"certificate for another host",
                 [] {
                   return servers->wrongHost ? std::vector<std::string>{"fetch", servers->wrongHost->url("/")}
                                             : std::vector<std::string>{};
                 },
                 "certificate"},
        CliFault{"redirect loop",
                 [] {
                   return std::vector<std::string>{"fetch", plainUrl("/loop")};
                 },
                 "redirect"},
        CliFault{"proxy refuses the connection",
                 [] {
                   return std::vector<std::string>{"fetch", "-x",
                                                   "127.0.0.1:" + std::to_string(servers->closed),
                                                   plainUrl("/respond?body=x")};
                 },
                 "onnect"},
        CliFault{"proxy refuses the tunnel",
                 [] {
                   return std::vector<std::string>{
                       "fetch", "-x", "127.0.0.1:" + std::to_string(servers->plain->port()),
                       "https://127.0.0.1:" + std::to_string(servers->plain->port()) + "/"};
                 },
                 "CONNECT"},
        CliFault{"trickle with --max-time",
                 [] {
                   return std::vector<std::string>{"fetch",
                                                   "--max-time",
                                                   "1.5",
                                                   "-o",
                                                   (servers->dir.path() / "trickle.out").string(),
                                                   plainUrl("/trickle?every=0.3")};
                 },
                 "timed out"},
        CliFault{"endless body",
                 [] {
                   return std::vector<std::string>{"fetch",
                                                   "--max-filesize",
                                                   "4M",
                                                   "-o",
                                                   (servers->dir.path() / "flood.out").string(),
                                                   plainUrl("/flood?part=body")};
                 },
                 "body over 4194304 bytes"},
        CliFault{"endless head",
                 [] {
                   return std::vector<std::string>{"fetch", plainUrl("/flood?part=head")};
                 },
                 "Too large response headers"}),
    [](const testing::TestParamInfo<CliFault>& tc) {
      std::string name;
      for (const char* c = tc.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });
#endif

}  // namespace
}  // namespace srcpick
