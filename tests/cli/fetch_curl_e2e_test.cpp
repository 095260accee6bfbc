// srcpick-cli fetch with curl's options, run as a program: copied command
// lines checked on the wire against what the real curl sends to the same
// server, retries counted by the server, cookie files both ways with curl,
// -f and -o.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "http/http_date.h"
#include "run_program.h"
#include "support/test_servers.h"
#include "support/wire.h"

namespace srcpick::test {
namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class FetchCurlCli : public testing::Test {
 protected:
  // One server serves the whole suite: it starts before the first test and stops after the last,
  // and its request log grows across tests.
  static void SetUpTestSuite() { server_ = HttpServer::start(); }
  static void TearDownTestSuite() { server_.reset(); }
  // Stops the test early if the server is down or curl cannot run, then notes how many requests
  // the server has already logged.
  void SetUp() override {
    ASSERT_TRUE(server_) << "the test server did not start";
    ASSERT_EQ(runProgram("/bin/sh", {"-c", "curl --version"}).exitCode, 0) << "curl is not installed";
    seen_ = server_->requests().size();
  }
  // Returns the requests logged since the last call and moves the mark forward. Calling it and
  // ignoring the result therefore starts a fresh count.
  std::vector<std::string> newRequests() {
    std::vector<std::string> all = server_->requests();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  static std::string url(std::string_view path) { return server_->url(path); }
  // Finds the first header line whose name equals name in any letter case and is followed directly
  // by a colon. It returns what follows the colon and one space. A missing header gives (none), so
  // two requests that both lack it compare equal.
  static std::string header(const WireRequest& w, std::string_view name) {
    for (const std::string& line : w.headers) {
      if (line.size() > name.size() && line[name.size()] == ':' &&
          std::equal(name.begin(), name.end(), line.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return line.substr(name.size() + 2);
    }
    return "(none)";
  }

  // Shared by every test in the suite, whereas seen_ and dir_ belong to each test.
  static inline std::unique_ptr<HttpServer> server_;
  std::size_t seen_ = 0;
  TempDir dir_ = TempDir::make();
};

// ---- copied command lines against the real curl

struct CopiedCase {
  const char* name;
  std::string line;                       // as pasted; {url} is the server's
  std::string curlLine;                   // what bash runs with the real curl ("" : `line`)
  std::vector<std::string_view> headers;  // compared by name
};

// Each pasted line is run first by our fetch with --raw --curl, then as a shell line by the real
// curl with -s -o /dev/null, both on the same standard input. Exactly two requests must reach the
// server, and they must agree in request line, body and the named headers.
TEST_F(FetchCurlCli, CopiedLinesGoOutAsCurlSendsThem) {
  // The cmd form gets its own curl line, since bash cannot run its caret quoting. -d @- reads a
  // body from standard input, which both programs are given.
  const std::vector<CopiedCase> cases = {
      {"bash form from a browser",
       "curl '{url}/echo?x=1' \\\n  -H 'accept: application/json' \\\n  -H 'content-type: application/json' "
       "\\\n"
       "  -H 'X-Custom: a b' \\\n  -b 'sid=7; lang=zh' \\\n  -A 'Agent/1' -e 'http://ref.example/' \\\n"
       "  --data-raw '{\"a\":1}'",
       "",
       {"Accept", "Content-Type", "X-Custom", "Cookie", "User-Agent", "Referer", "Content-Length"}},
      {"ANSI-C quoting",
       "curl '{url}/echo' --data-raw $'a=1\\nb=\\'2\\'\\t\\u4e2d'",
       "",
       {"Content-Type", "Content-Length"}},
      {"cmd form",
       "curl ^\"{url}/echo?q=1^&r=2^\" ^\n  -H ^\"x-a: 1^\" ^\n  --data-raw ^\"k=^\\^\"v^\\^\"^\"",
       "curl '{url}/echo?q=1&r=2' -H 'x-a: 1' --data-raw 'k=\"v\"'",
       {"X-A", "Content-Type", "Content-Length"}},
      {"basic authorization and several bodies",
       "curl -u 'us:p w' -d a=1 -d @- --data-urlencode 'q=a b&c' {url}/echo",
       "",
       {"Authorization", "Content-Length"}},
      {"header names in any case replace the defaults",
       "curl -H 'ACCEPT: text/x' -H 'user-agent: U/2' -H 'REFERER: http://r/' {url}/echo",
       "",
       {"Accept", "User-Agent", "Referer"}},
      {"bundled short options", "curl -sSLX POST -d x=1 {url}/echo", "", {"Content-Type", "Content-Length"}},
      {"any method", "curl -X PUT --data-binary 'a b' {url}/echo", "", {"Content-Type", "Content-Length"}},
      {"a GET with a body", "curl -X GET -d q=1 {url}/echo", "", {"Content-Length"}},
      {"DELETE without a body", "curl -X DELETE {url}/echo", "", {"Content-Length"}},
      {"compressed", "curl --compressed {url}/echo", "", {"Accept-Encoding"}},
  };
  for (const CopiedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // {url} becomes the server's base address in both lines.
    const std::string line = fill(c.line, "url", server_->url(""));
    const std::string curlLine = fill(c.curlLine.empty() ? c.line : c.curlLine, "url", server_->url(""));
    // Drops the requests of earlier cases, so the next call holds only these two.
    newRequests();
    const Ran ours = runCli({"fetch", "--raw", "--curl", line}, {.input = "from stdin"});
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    const Ran theirs =
        runProgram("/bin/bash", {"-c", curlLine + " -s -o /dev/null"}, {.input = "from stdin"});
    ASSERT_EQ(theirs.exitCode, 0) << theirs.err;
    const std::vector<std::string> sent = newRequests();
    // Ours runs first, so sent[0] is ours and sent[1] is curl's.
    ASSERT_EQ(sent.size(), 2u);
    const WireRequest a = parseWire(sent[0]), b = parseWire(sent[1]);
    EXPECT_EQ(a.requestLine, b.requestLine);
    EXPECT_EQ(a.body, b.body);
    for (const std::string_view name : c.headers) EXPECT_EQ(header(a, name), header(b, name)) << name;
  }
}

TEST_F(FetchCurlCli, CopiedLineFromStandardInput) {
  const Ran r =
      runCli({"fetch", "--raw", "--curl", "-"}, {.input = "curl " + url("/echo") + " \\\n -H 'x-in: 1'\n"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\r\nx-in: 1\r\n")) << r.out;
}

// ---- retries, counted by the server

TEST_F(FetchCurlCli, RetriesAsCurlDoes) {
  // requests is how many the server logs, notes is how many retrying-in lines reach standard
  // error, and leastSeconds is a floor on how long the run takes.
  struct Case {
    const char* name;
    std::vector<std::string> args;  // {key} is unique per case
    int requests, exitCode, notes;
    double leastSeconds;
  };
  // For example, fail=2 with Retry-After 1 and --retry 3 takes three requests, two notes and at
  // least two one-second waits. With --retry-max-time 2, a five-second Retry-After leaves a single
  // request and no note.
  const std::vector<Case> cases = {
      {"Retry-After in seconds",
       {"--retry", "3", "/flaky?key={key}&fail=2&h=Retry-After:%201"},
       3,
       0,
       2,
       2.0},
      {"Retry-After as a date",
       {"--retry", "1", "/flaky?key={key}&fail=1&status=429&h=Retry-After:%20{soon}"},
       2,
       0,
       1,
       0.9},
      {"no Retry-After: one second first",
       {"--retry", "2", "/flaky?key={key}&fail=1&status=502"},
       2,
       0,
       1,
       0.9},
      {"the tries run out", {"--retry", "1", "/flaky?key={key}&fail=5&h=Retry-After:%200"}, 2, 0, 1, 0},
      {"not without --retry", {"/flaky?key={key}&fail=1"}, 1, 0, 0, 0},
      {"404 is final", {"--retry", "3", "/flaky?key={key}&fail=1&status=404"}, 1, 0, 0, 0},
      {"--retry-max-time caps the wait",
       {"--retry", "3", "--retry-max-time", "2", "/flaky?key={key}&fail=1&h=Retry-After:%205"},
       1,
       0,
       0,
       0},
      {"with -f the last answer fails",
       {"-f", "--retry", "1", "/flaky?key={key}&fail=5&h=Retry-After:%200"},
       2,
       3,
       1,
       0},
  };
  int key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"fetch"};
    for (const std::string& arg : c.args) {
      // a date two seconds ahead: the wait is one to two seconds
      const std::string soon = pct(formatHttpDate(static_cast<std::int64_t>(std::time(nullptr)) + 2));
      const std::string filled =
          fill(fill(arg, "key", std::to_string(++key) + "-" + std::to_string(::getpid())), "soon", soon);
      // Arguments that start with / become addresses on the test server; the rest are passed on as
      // options.
      args.push_back(filled.starts_with('/') ? url(filled) : filled);
    }
    newRequests();
    const auto start = std::chrono::steady_clock::now();
    const Ran r = runCli(args);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(newRequests().size(), static_cast<std::size_t>(c.requests));
    std::size_t notes = 0;
    // Counts each retrying-in note, searching again from one past the last hit.
    for (auto at = r.err.find("retrying in"); at != std::string::npos; at = r.err.find("retrying in", at + 1))
      ++notes;
    EXPECT_EQ(notes, static_cast<std::size_t>(c.notes)) << r.err;
    EXPECT_GE(took, c.leastSeconds);
  }
}

TEST_F(FetchCurlCli, RetriesAFailedConnection) {
  // A closed port refuses the connection. With --retry 1 it is tried once more, the note reads try
  // 2 of 2, and the final failure exits 3.
  const Ran r = runCli({"fetch", "--retry", "1", "http://127.0.0.1:" + std::to_string(closedPort()) + "/"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_TRUE(contains(r.err, "retrying in 1 s (try 2 of 2)")) << r.err;
}

// extract --url follows the same rules: retried as fetch is, its cookie
// file read and written the same way.
TEST_F(FetchCurlCli, ExtractFromAUrlRetriesAndKeepsCookiesAsFetchDoes) {
  const std::string key = "x" + std::to_string(::getpid());
  // -B o -A k picks ok out of the body answered after two 503s. That makes three requests, and the
  // last note reads try 3 of 3 with a zero-second wait from Retry-After 0.
  Ran r = runCli({"extract", "-B", "o", "-A", "k", "--retry", "2", "--url",
                  url("/flaky?key=" + key + "&fail=2&h=Retry-After:%200")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(newRequests().size(), 3u);
  EXPECT_TRUE(contains(r.err, "retrying in 0 s (try 3 of 3): the server answered 503")) << r.err;
  EXPECT_TRUE(contains(r.out, "ok\n")) << r.out;

  const std::string jar = (dir_.path() / "x.jar").string();
  // The jar written with -c must hold the cookie the answer set. Read back with -b, the cookie
  // appears in the echoed request, and the markers pick its value out of the Cookie line.
  r = runCli({"extract", "-B", "x", "-A", "y", "-c", jar, "--url",
              url("/respond?h=" + pct("Set-Cookie: sid=9; Path=/") + "&body=xy")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(readFile(jar), "\tsid\t9\n")) << readFile(jar);
  r = runCli({"extract", "-B", "Cookie: ", "-A", "9", "-b", jar, "--url", url("/echo")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Cookie: sid=9\n")) << r.out;
}

// A cookie file's cookies go to every hop of a redirect chain whose host and
// path they match, as the real curl sends them; fetch and batch alike.
TEST_F(FetchCurlCli, CookieFileCookiesFollowRedirectsToTheHostsTheyMatch) {
  const std::string jar = (dir_.path() / "two-hosts.jar").string();
  std::ofstream(jar) << "# Netscape HTTP Cookie File\n"
                        "127.0.0.1\tFALSE\t/\tFALSE\t0\tfirst\t1\n"
                        "localhost\tFALSE\t/\tFALSE\t0\tsecond\t2\n"
                        "localhost\tFALSE\t/echo\tFALSE\t0\tdeep\t3\n"
                        "localhost\tFALSE\t/other\tFALSE\t0\telsewhere\t4\n";
  // start passes through /redirect to the same server under the name localhost, so the first and
  // last hops see different hosts.
  const std::string target = "http://localhost:" + std::to_string(server_->port()) + "/echo";
  const std::string start = url("/redirect?to=" + pct(target));
  // The cookies of the last hop, as the echo of its request shows them.
  const auto lastCookies = [](const std::string& echoed) { return header(parseWire(echoed), "Cookie"); };
  newRequests();
  const Ran curl = runProgram("/bin/sh", {"-c", "curl -s -L -b '" + jar + "' '" + start + "'"});
  ASSERT_EQ(curl.exitCode, 0) << curl.err;
  const std::vector<std::string> curlSent = newRequests();
  ASSERT_EQ(curlSent.size(), 2u);
  // curl sends only the localhost cookies whose path matches /echo, with the longer path first,
  // and leaves out the one for /other.
  EXPECT_EQ(lastCookies(curl.out), "deep=3; second=2");

  const Ran ours = runCli({"fetch", "--raw", "-b", jar, start});
  ASSERT_EQ(ours.exitCode, 0) << ours.err;
  const std::vector<std::string> sent = newRequests();
  ASSERT_EQ(sent.size(), 2u);
  // Ours must send the same Cookie header as curl on the first hop, and on the last hop, whose
  // echo is the printed body.
  EXPECT_EQ(header(parseWire(sent[0]), "Cookie"), header(parseWire(curlSent[0]), "Cookie"));
  EXPECT_EQ(lastCookies(ours.out), lastCookies(curl.out));

  const Ran batch =
      runCli({"batch", "-B", "Cookie: ", "-A", "\\r", "--value", "-b", jar, "-"}, {.input = start + "\n"});
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_TRUE(contains(batch.out, "\"value\": \"deep=3; second=2\"")) << batch.out;
}

// --max-time ends a transfer that goes on too long, whatever trickles.
TEST_F(FetchCurlCli, MaxTimeEndsTheTransfer) {
  const auto start = std::chrono::steady_clock::now();
  // The server stalls for 5 s in the middle of its answer. --max-time 0.5 must end the run with
  // exit 3 and a timeout message, well within 3 s.
  const Ran r =
      runCli({"fetch", "--max-time", "0.5", "--connect-timeout", "2", url("/stall?phase=during&seconds=5")});
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_TRUE(contains(r.err, "imed out")) << r.err;
  EXPECT_LT(took, 3.0);
}

// ---- -f and -o

TEST_F(FetchCurlCli, FailAndOutputFile) {
  // With -f a 404 counts as a failure: exit 3, nothing printed, and the status named on standard
  // error.
  Ran r = runCli({"fetch", "-f", url("/echo?status=404")});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, "the server answered 404")) << r.err;
  r = runCli({"fetch", url("/echo?status=404")});
  EXPECT_EQ(r.exitCode, 0) << r.err;  // without -f a page is a page

  const std::string file = (dir_.path() / "page").string();
  // With -o the 300000 body bytes go to the file and nothing goes to standard output.
  r = runCli({"fetch", "--raw", "-o", file, url("/large?size=300000")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFile(file).size(), 300000u);
  // a transfer that breaks leaves the old file as it was, and no other
  std::ofstream(file) << "before";
  r = runCli({"fetch", "--raw", "-o", file, url("/drop")});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(readFile(file), "before");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

// ---- cookie files both ways with curl

TEST_F(FetchCurlCli, CookieFilesGoBothWaysWithCurl) {
  const std::string curlJar = (dir_.path() / "curl.jar").string(),
                    ourJar = (dir_.path() / "our.jar").string();
  // One answer sets a plain cookie and an HttpOnly one with a lifetime. The jar the real curl
  // writes from it is then read by ours.
  const std::string setting = url("/respond?h=" + pct("Set-Cookie: sid=7; Path=/") +
                                  "&h=" + pct("Set-Cookie: tok=a; HttpOnly; Max-Age=3600") + "&body=x");
  // curl's jar read here
  ASSERT_EQ(
      runProgram("/bin/sh", {"-c", "curl -s -o /dev/null -c '" + curlJar + "' '" + setting + "'"}).exitCode,
      0);
  newRequests();
  Ran r = runCli({"fetch", "-b", curlJar, url("/echo")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> sent = newRequests();
  ASSERT_EQ(sent.size(), 1u);
  const std::string cookie = header(parseWire(sent[0]), "Cookie");
  // Either cookie order passes.
  EXPECT_TRUE(cookie == "sid=7; tok=a" || cookie == "tok=a; sid=7") << cookie;

  // our jar read by curl, written 0600
  r = runCli({"fetch", "-c", ourJar, setting});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The jar ours writes must be readable and writable by its owner only, and must mark the
  // HttpOnly cookie with the #HttpOnly_ prefix.
  struct stat info {};
  ASSERT_EQ(::stat(ourJar.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(contains(readFile(ourJar), "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t")) << readFile(ourJar);
  newRequests();
  ASSERT_EQ(runProgram("/bin/sh", {"-c", "curl -s -o /dev/null -b '" + ourJar + "' '" + url("/echo") + "'"})
                .exitCode,
            0);
  sent = newRequests();
  ASSERT_EQ(sent.size(), 1u);
  const std::string theirs = header(parseWire(sent[0]), "Cookie");
  EXPECT_TRUE(theirs == "sid=7; tok=a" || theirs == "tok=a; sid=7") << theirs;

  // a redirect hop's cookies are in the jar too, for the host that set them
  const std::string hopJar = (dir_.path() / "hop.jar").string();
  const std::string hop = url("/redirect?to=" + pct(url("/echo")) + "&h=" + pct("Set-Cookie: hop=1; Path=/"));
  // hop.find('/', 8) finds where the path begins after the scheme and host, so the same request
  // goes to localhost. The cookie set on the redirecting hop must be saved for localhost.
  r = runCli({"fetch", "-c", hopJar,
              "http://localhost:" + std::to_string(server_->port()) + hop.substr(hop.find('/', 8))});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(readFile(hopJar), "localhost\tFALSE\t/\tFALSE\t0\thop\t1\n")) << readFile(hopJar);

  // A missing cookie file and a file whose line is not a cookie both exit 2.
  r = runCli({"fetch", "-b", "no-such-file", url("/echo")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(contains(r.err, "cannot read cookie file no-such-file")) << r.err;
  std::ofstream(dir_.path() / "bad.jar") << "not\ta cookie\n";
  r = runCli({"fetch", "-b", (dir_.path() / "bad.jar").string(), url("/echo")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(contains(r.err, "bad cookie file")) << r.err;
}

}  // namespace
}  // namespace srcpick::test
