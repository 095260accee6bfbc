// fetchPage against the scriptable test server on 127.0.0.1: what goes on
// the wire, what comes back into the caller's variables, and the failures.
#include "http/fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/internal/transport_options.h"
#include "support/test_servers.h"
#include "support/wire.h"

namespace srcpick {
namespace {

using test::closedPort;
using test::fill;
using test::parseWire;
using test::pct;
using test::str;
using test::WireRequest;

// The User-Agent line expected on the wire whenever the caller's block yields no agent of its own;
// FetchHeaders compares it verbatim against the echoed request.
constexpr std::string_view kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// One server per suite; every test starts with an empty cookie store and
// short time-outs.
class Fetch : public testing::Test {
 protected:
  // One server serves every test in the suite. If it fails to start, `server` stays null and each
  // SetUp asserts, so no test runs against a missing server.
  static void SetUpTestSuite() { server = test::HttpServer::start(); }
  // Stops the server after the last test of the suite.
  static void TearDownTestSuite() { server.reset(); }
  // Runs before each test: clears the shared cookie store and shortens the time-outs.
  void SetUp() override {
    ASSERT_TRUE(server) << "the test server did not start";
    // Without this, cookies set by an earlier test would stay in the process-wide store and show
    // up in cookieLines() of the next one.
    clearCookieStore();
    // The shortened limits are 3 s to connect and 1 s of stall. They keep the stall cases in
    // FetchFailures well under the 15 s bound checked there.
    TransportOptions o;
    o.connectTimeoutMs = 3'000;
    o.lowSpeedTimeSeconds = 1;
    setTransportOptions(o);
  }
  // Restoring the default options ({}) keeps the short time-outs from reaching suites that run
  // later in the same process.
  void TearDown() override { setTransportOptions({}); }

  // Builds an address on the test server from a path, for example url("/echo").
  static std::string url(std::string_view path) { return server->url(path); }
  static std::string host() { return "127.0.0.1:" + std::to_string(server->port()); }
  // The number of requests the server has recorded. Tests compare it before and after a call to
  // count hops; a redirect followed once adds 2.
  static std::size_t seen() { return server->requests().size(); }
  // Parses the most recent request the server received. With none recorded it returns an empty
  // WireRequest instead of reading past an empty list.
  static WireRequest last() {
    const auto all = server->requests();
    return all.empty() ? WireRequest{} : parseWire(all.back());
  }
  // The Cookie lines of the last request.
  static std::vector<std::string> cookieLines() {
    // Collects only lines that begin exactly with "Cookie:". The match is case-sensitive, so a
    // lower-case header would not be counted.
    std::vector<std::string> out;
    for (const auto& h : last().headers) {
      if (h.starts_with("Cookie:")) out.push_back(h);
    }
    return out;
  }

  // Static and shared by all tests of the suite; started and stopped by the suite hooks above.
  static inline std::unique_ptr<test::HttpServer> server;
};

// ---- the header block: completed in place, and exactly what goes out

constexpr std::string_view kTail =
    "\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

// One row of the header-block table. `headers` is the caller's block, passed by pointer and
// completed in place. `block` is its expected value after the call. `wire` lists the header lines
// the server must receive, in order.
struct HeaderCase {
  const char* name;
  std::string_view headers;
  const char* cookies;            // null: not given
  std::string block;              // {url}: the address
  std::vector<std::string> wire;  // {host}, {url}
};

std::vector<std::string> defaultsAfter(std::vector<std::string> first, bool accept = true) {
  if (accept) first.push_back("Accept: */*");
  first.insert(first.end(), {"Referer: {url}", "Accept-Language: zh-cn",
                             "Content-Type: application/x-www-form-urlencoded"});
  return first;
}

// Combines the per-test setup of Fetch with the HeaderCase table.
class FetchHeaders : public Fetch, public testing::WithParamInterface<HeaderCase> {};

// /echo sends back the raw request as its body, so parsing the body shows exactly what went out.
// The `headers` variable shows what fetchPage wrote back.
TEST_P(FetchHeaders, CompletesTheBlockAndSendsIt) {
  const HeaderCase& c = GetParam();
  const std::string address = url("/echo");
  Text headers(c.headers);
  // The Text is always built, but it is attached below only when the row gives cookies. A null row
  // therefore leaves p.cookies unset, while "" gives an empty value.
  Text cookies(c.cookies ? c.cookies : "");
  FetchParams p;
  p.headers = &headers;
  if (c.cookies) p.cookies = &cookies;
  // The call writes the completed block back into `headers` through p.headers.
  const Bytes body = fetchPage(address, p);

  // The Referer default is the fetched address, so {url} in the expected block is replaced by
  // `address` before comparing.
  EXPECT_EQ(headers, fill(c.block, "url", address));
  // The echoed body is the request as the server read it.
  const WireRequest w = parseWire(str(body));
  EXPECT_EQ(w.requestLine, "GET /echo HTTP/1.1");
  std::vector<std::string> expected;
  // Each expected line may hold both placeholders, so two fills run in turn.
  for (const auto& line : c.wire) expected.push_back(fill(fill(line, "url", address), "host", host()));
  // The comparison covers the whole list and its order, so an extra, missing or reordered line
  // fails.
  EXPECT_EQ(w.headers, expected);
}

// Each row pairs a caller block with what comes back in place and what reaches the wire; the row
// comments explain the less obvious rules.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchHeaders,
    testing::Values(
        HeaderCase{"Empty", "", nullptr, "Accept: */*" + std::string(kTail),
                   defaultsAfter({"Host: {host}", std::string(kAgentLine)})},
        HeaderCase{"OwnAccept", "Accept: text/html", nullptr, "Accept: text/html" + std::string(kTail),
                   defaultsAfter({"Host: {host}", std::string(kAgentLine), "Accept: text/html"}, false)},
        // the tests are case-sensitive: a lower-case accept gets the default as well
        HeaderCase{"LowerCaseAccept", "accept: x", nullptr, "accept: x\r\nAccept: */*" + std::string(kTail),
                   defaultsAfter({"Host: {host}", std::string(kAgentLine), "accept: x"})},
        // Accept-Language does not stand in for Accept
        HeaderCase{"AcceptLanguageOnly",
                   "Accept-Language: en",
                   nullptr,
                   "Accept-Language: en\r\nAccept: */*\r\nReferer: {url}\r\n"
                   "Content-Type: application/x-www-form-urlencoded",
                   {"Host: {host}", std::string(kAgentLine), "Accept-Language: en", "Accept: */*",
                    "Referer: {url}", "Content-Type: application/x-www-form-urlencoded"}},
        // a block ending in CR LF: an empty line before the first default, none on the wire
        HeaderCase{"TrailingCrLf", "X-A: 1\r\n", nullptr, "X-A: 1\r\n\r\nAccept: */*" + std::string(kTail),
                   defaultsAfter({"Host: {host}", std::string(kAgentLine), "X-A: 1"})},
        HeaderCase{"AllDefaultsGiven",
                   "Referer: r\r\nContent-Type: text/plain\r\nAccept-Language: en",
                   nullptr,
                   "Referer: r\r\nContent-Type: text/plain\r\nAccept-Language: en\r\nAccept: */*",
                   {"Host: {host}", std::string(kAgentLine), "Referer: r", "Content-Type: text/plain",
                    "Accept-Language: en", "Accept: */*"}},
        HeaderCase{"CookiesGiven", "", "lang=en; uid=7",
                   "Accept: */*" + std::string(kTail) + "\r\nCookie: lang=en; uid=7",
                   [] {
                     // The Cookie line built from p.cookies comes after every default. It is
                     // appended here, after defaultsAfter, to match that order.
                     auto w = defaultsAfter({"Host: {host}", std::string(kAgentLine)});
                     w.push_back("Cookie: lang=en; uid=7");
                     return w;
                   }()},
        HeaderCase{"CookiesGivenEmpty", "", "", "Accept: */*" + std::string(kTail),
                   defaultsAfter({"Host: {host}", std::string(kAgentLine)})},
        // the caller's own Cookie line and the cookies both go out
        HeaderCase{"CookieLineAndCookies", "Cookie: c=1", "d=2",
                   "Cookie: c=1\r\nAccept: */*" + std::string(kTail) + "\r\nCookie: d=2",
                   [] {
                     // Both Cookie lines are expected: the caller's own line stays in its place
                     // and the given cookies add a second one after the defaults.
                     auto w = defaultsAfter({"Host: {host}", std::string(kAgentLine), "Cookie: c=1"});
                     w.push_back("Cookie: d=2");
                     return w;
                   }()},
        HeaderCase{"AgentFirst", "User-Agent: Tool/1\r\nAccept: x", nullptr,
                   "User-Agent: Tool/1\r\nAccept: x" + std::string(kTail),
                   defaultsAfter({"Host: {host}", "User-Agent: Tool/1", "Accept: x"}, false)},
        // the agent worked out is "x\r\nUser-Agent: Tool/1"; the caller's line wins and no extra line goes
        HeaderCase{"AgentLastWithoutCrLf", "Accept: x\r\nUser-Agent: Tool/1", nullptr,
                   "Accept: x\r\nUser-Agent: Tool/1" + std::string(kTail),
                   defaultsAfter({"Host: {host}", "Accept: x", "User-Agent: Tool/1"}, false)},
        // "User-Agent:" only inside a value: the agent is the block's first value
        HeaderCase{"AgentMentioned", "X-Note: see User-Agent:", nullptr,
                   "X-Note: see User-Agent:\r\nAccept: */*" + std::string(kTail),
                   defaultsAfter({"Host: {host}", "User-Agent: see User-Agent:", "X-Note: see User-Agent:"})},
        // an agent holding CR LF goes out on one line
        HeaderCase{
            "AgentWithCrLf", "X-A: 1\r\nX-B: User-Agent:", nullptr,
            "X-A: 1\r\nX-B: User-Agent:\r\nAccept: */*" + std::string(kTail),
            defaultsAfter({"Host: {host}", "User-Agent: 1  X-B: User-Agent:", "X-A: 1", "X-B: User-Agent:"})},
        // a blank value is sent as an empty header, a line without a colon not at all
        HeaderCase{"BlankAndBroken", "X-Empty:\r\nno colon here\r\nX-Stray: a\nb", nullptr,
                   "X-Empty:\r\nno colon here\r\nX-Stray: a\nb\r\nAccept: */*" + std::string(kTail),
                   defaultsAfter({"Host: {host}", std::string(kAgentLine), "X-Empty:", "X-Stray: a b"})}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---- the request line

struct TargetCase {
  // The row name, used as the test name.
  const char* name;
  // Raw bytes appended after the server root, so they reach fetchPage unencoded.
  std::string_view path;
  // The exact request line the server must see.
  std::string_view requestLine;
};

// Combines the Fetch setup with the request-line table.
class FetchRequestLine : public Fetch, public testing::WithParamInterface<TargetCase> {};

// Checks how the address is turned into a request target and that Host stays the first header.
TEST_P(FetchRequestLine, IsEncodedAsBrowsersDo) {
  // Only what went out matters here, so the result is discarded.
  static_cast<void>(fetchPage(server->url("") + std::string(GetParam().path)));
  const WireRequest w = last();
  EXPECT_EQ(w.requestLine, GetParam().requestLine);
  // With an empty path the Host line is still first, right after the request line.
  EXPECT_EQ(w.headers.front(), "Host: " + host());
}

// Shows what changes in the target: the fragment is cut, spaces become %20, and non-ASCII bytes
// become the escapes given. What does not change: typed escapes, even a broken "%2", dot segments,
// and letter case. CR and LF are dropped and the space after them escaped, so the rest stays on
// the request line.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchRequestLine,
    testing::Values(TargetCase{"Plain", "/echo?q=1", "GET /echo?q=1 HTTP/1.1"},
                    TargetCase{"NoPath", "", "GET / HTTP/1.1"},
                    TargetCase{"Fragment", "/echo?q=1#part", "GET /echo?q=1 HTTP/1.1"},
                    TargetCase{"Spaces", "/echo?q=a b", "GET /echo?q=a%20b HTTP/1.1"},
                    TargetCase{"Gbk", "/echo?q=\xD6\xD0\xCE\xC4", "GET /echo?q=%E4%B8%AD%E6%96%87 HTTP/1.1"},
                    TargetCase{"TypedEscapes", "/echo?q=%41%2", "GET /echo?q=%41%2 HTTP/1.1"},
                    TargetCase{"DotSegments", "/a/../echo/./", "GET /a/../echo/./ HTTP/1.1"},
                    TargetCase{"CaseKept", "/Echo?Q=A", "GET /Echo?Q=A HTTP/1.1"},
                    TargetCase{"CrLf", "/echo?q=1\r\nX-Injected: 1",
                               "GET /echo?q=1X-Injected:%201 HTTP/1.1"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---- methods and bodies

struct MethodCase {
  // The row name, used as the test name.
  const char* name;
  HttpMethod method;
  // Always passed as p.postText, even for GET.
  std::string_view postText;
  // When non-null, its bytes go in a Bytes passed as p.postBytes; the table shows they take
  // priority over postText.
  const char* postBytes;  // null: not given
  std::string_view verb;
  std::string_view sent;        // the request body
  const char* contentLength;    // null: no Content-Length line
  // Compared only when postBytes was given. A given empty buffer receives a copy of postText, as
  // PostText shows.
  std::string_view bytesAfter;  // postBytes after the call
};

// Combines the Fetch setup with the method table.
class FetchMethods : public Fetch, public testing::WithParamInterface<MethodCase> {};

// Checks, for each method, the verb, body, Content-Length and the absence of Expect, plus what is
// left in postBytes.
TEST_P(FetchMethods, SendTheirBody) {
  const MethodCase& c = GetParam();
  // The view built from the row's bytes; empty when the row gives none.
  Bytes postBytes(c.postBytes ? std::string_view(c.postBytes) : std::string_view());
  FetchParams p;
  p.method = c.method;
  p.postText = Text(c.postText);
  // Attached only when the row gives bytes, so "not given" and "given empty" can be told apart.
  if (c.postBytes) p.postBytes = &postBytes;
  const Bytes body = fetchPage(url("/echo"), p);

  const WireRequest w = last();
  EXPECT_EQ(w.requestLine, std::string(c.verb) + " /echo HTTP/1.1");
  EXPECT_EQ(w.body, c.sent);
  // Looks for the first Content-Length line; the end iterator means none went out.
  const auto length = std::find_if(w.headers.begin(), w.headers.end(),
                                   [](const std::string& h) { return h.starts_with("Content-Length:"); });
  // POST always sends a length, "0" when empty. HEAD sends one only when it carries a body. GET
  // sends none.
  if (c.contentLength) {
    ASSERT_NE(length, w.headers.end());
    EXPECT_EQ(*length, std::string("Content-Length: ") + c.contentLength);
  } else {
    EXPECT_EQ(length, w.headers.end());
  }
  // No row may send an Expect line.
  EXPECT_EQ(std::count_if(w.headers.begin(), w.headers.end(),
                          [](const std::string& h) { return h.starts_with("Expect"); }),
            0);
  if (c.postBytes) {
    EXPECT_EQ(postBytes.view(), c.bytesAfter);
  }
  // HEAD reads no body; the others get the echo of their request
  if (c.verb == "HEAD") {
    EXPECT_EQ(body.size(), 0u);
  } else {
    // Every other method gets back the server's echo, which starts with its own request line.
    EXPECT_TRUE(str(body).starts_with(std::string(c.verb) + " /echo"));
  }
}

// Values outside the enum (7, -1) go out as GET. GET sends no body and leaves postBytes as given
// ("zz"). For POST, given bytes win over text ("b=22", length 4). HEAD with text sends it:
// "a=1&b=2" is 7 bytes, hence "7".
INSTANTIATE_TEST_SUITE_P(
    Table, FetchMethods,
    testing::Values(
        MethodCase{"Get", HttpMethod::kGet, "a=1", "", "GET", "", nullptr, ""},
        MethodCase{"SevenIsGet", static_cast<HttpMethod>(7), "a=1", "", "GET", "", nullptr, ""},
        MethodCase{"MinusOneIsGet", static_cast<HttpMethod>(-1), "a=1", "", "GET", "", nullptr, ""},
        MethodCase{"GetKeepsBytes", HttpMethod::kGet, "", "zz", "GET", "", nullptr, "zz"},
        MethodCase{"PostText", HttpMethod::kPost, "a=1&b=2", "", "POST", "a=1&b=2", "7", "a=1&b=2"},
        MethodCase{"PostTextNotGiven", HttpMethod::kPost, "a=1&b=2", nullptr, "POST", "a=1&b=2", "7", ""},
        MethodCase{"PostBytesWin", HttpMethod::kPost, "a=1", "b=22", "POST", "b=22", "4", "b=22"},
        MethodCase{"PostEmpty", HttpMethod::kPost, "", "", "POST", "", "0", ""},
        MethodCase{"HeadSendsBody", HttpMethod::kHead, "a=1&b=2", "", "HEAD", "a=1&b=2", "7", "a=1&b=2"},
        MethodCase{"HeadEmpty", HttpMethod::kHead, "", "", "HEAD", "", nullptr, ""}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The request body is counted by length, not by a terminating zero, and keeps non-ASCII bytes.
TEST_F(Fetch, PostBytesMayHoldZeroBytes) {
  // The explicit length 4 keeps the embedded zero byte; a plain literal would end the view after
  // "x".
  Bytes postBytes(std::string_view("x\0y\xFF", 4));
  FetchParams p;
  p.method = HttpMethod::kPost;
  p.postBytes = &postBytes;
  static_cast<void>(fetchPage(url("/echo"), p));
  // All four bytes, the zero and 0xFF included, must reach the server.
  EXPECT_EQ(last().body, std::string_view("x\0y\xFF", 4));
}

// 2 << 20 is 2 MiB, above the size at which libcurl would add Expect, so this checks that no
// Expect line is sent.
TEST_F(Fetch, LargePostGoesOutWithoutWaitingForContinue) {
  // libcurl would otherwise announce a body over 1 MB with "Expect: 100-continue"
  Bytes postBytes(std::string(2 << 20, 'p'));
  FetchParams p;
  p.method = HttpMethod::kPost;
  p.postBytes = &postBytes;
  static_cast<void>(fetchPage(url("/echo"), p));
  const WireRequest w = last();
  // The whole 2 MiB body must arrive.
  EXPECT_EQ(w.body.size(), postBytes.size());
  for (const auto& h : w.headers) EXPECT_FALSE(h.starts_with("Expect")) << h;
}

// The server announces Content-Length: 10 for a HEAD. The 2 s bound and the empty error show the
// call ends after the head instead of waiting for those bytes.
TEST_F(Fetch, HeadWithBodyEndsAfterTheHeadEvenWhenTheServerAnnouncesABody) {
  Text responseHeaders;
  std::string error = "unset";
  FetchParams p;
  p.method = HttpMethod::kHead;
  p.postText = "a=1";
  p.responseHeaders = &responseHeaders;
  p.error = &error;
  const auto start = std::chrono::steady_clock::now();
  const Bytes body = fetchPage(url("/respond?body=0123456789"), p);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(body.size(), 0u);
  // The head is stored as CR LF-terminated lines without the blank line that ends it.
  EXPECT_EQ(responseHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n");
  EXPECT_EQ(error, "");

  // the first final head ends it: a redirect comes back as it is
  const std::size_t before = seen();
  // With HEAD the redirect is not followed, so exactly one more request is seen and the 302 head
  // is returned.
  EXPECT_EQ(fetchPage(url("/redirect?to=/echo"), p).size(), 0u);
  EXPECT_EQ(seen(), before + 1);
  // Compared by prefix, since the server adds Content-Length after Location.
  EXPECT_TRUE(responseHeaders.view().starts_with("HTTP/1.1 302 Moved\r\nLocation: /echo\r\n"));
}

// ---- cookies

TEST_F(Fetch, WorkedExampleOfTheResponseCookies) {
  // Three response header lines, one with a lower-case name, are passed as repeated `h`
  // parameters, each percent-encoded by pct.
  const std::string address = url("/respond?h=" + pct("Set-Cookie: lang=zh; path=/; HttpOnly") + "&h=" +
                                  pct("set-cookie: view=list") + "&h=" + pct("Content-Type: text/html"));
  // The "stale" values show that the outputs are overwritten, not appended to.
  Text cookies("lang=en; uid=7"), responseCookies("stale"), responseHeaders("stale");
  FetchParams p;
  p.cookies = &cookies;
  p.responseCookies = &responseCookies;
  p.responseHeaders = &responseHeaders;
  static_cast<void>(fetchPage(address, p));

  // The given cookies go out as one Cookie line, exactly as written.
  EXPECT_EQ(cookieLines(), std::vector<std::string>{"Cookie: lang=en; uid=7"});
  // The lower-case "set-cookie" comes back spelled "Set-Cookie", and the server's Content-Length:
  // 0 is last.
  EXPECT_EQ(responseHeaders,
            "HTTP/1.1 200 OK\r\nSet-Cookie: lang=zh; path=/; HttpOnly\r\nSet-Cookie: view=list\r\n"
            "Content-Type: text/html\r\nContent-Length: 0\r\n");
  // Merge: lang=en is replaced by lang=zh, view=list is new, and both come first. The untouched
  // uid=7 stays at the end. Attributes (path, HttpOnly) are dropped, giving "lang=zh; view=list;
  // uid=7".
  EXPECT_EQ(cookies, "lang=zh; view=list; uid=7");
  // When cookies are given, response pairs are joined by ";" with no space.
  EXPECT_EQ(responseCookies, "lang=zh;view=list");
}

// With p.cookies unset, the same join uses "; " instead of ";".
TEST_F(Fetch, ResponseCookiesKeepTheirSpacesWhenNoCookiesAreGiven) {
  Text responseCookies;
  FetchParams p;
  p.responseCookies = &responseCookies;
  static_cast<void>(fetchPage(
      url("/respond?h=" + pct("Set-Cookie: lang=zh; path=/") + "&h=" + pct("Set-Cookie: view=list")), p));
  EXPECT_EQ(responseCookies, "lang=zh; view=list");
}

// An empty Text counts as given: no Cookie line goes out, yet the variable receives what the
// response set.
TEST_F(Fetch, GivenEmptyCookiesReceiveTheResponseCookies) {
  Text cookies, responseCookies;
  FetchParams p;
  p.cookies = &cookies;
  p.responseCookies = &responseCookies;
  static_cast<void>(fetchPage(
      url("/respond?h=" + pct("Set-Cookie: a = 1; path=/") + "&h=" + pct("Set-Cookie: gone=deleted")), p));
  EXPECT_TRUE(cookieLines().empty());
  // The spaces around '=' in "a = 1" are trimmed. Only a=1 is kept in cookies, while
  // responseCookies lists both pairs.
  EXPECT_EQ(cookies, "a=1");
  EXPECT_EQ(responseCookies, "a=1;gone=deleted");
}

// The process-wide store serves only calls that leave p.cookies unset.
TEST_F(Fetch, StoreCarriesCookiesOnlyBetweenCallsThatGiveNone) {
  // not given: kept in the store and sent by the next such call
  static_cast<void>(fetchPage(url("/respond?h=" + pct("Set-Cookie: kept=1; path=/"))));
  // The next such call sends what the store holds.
  static_cast<void>(fetchPage(url("/echo")));
  EXPECT_EQ(cookieLines(), std::vector<std::string>{"Cookie: kept=1"});

  // given (even empty): the store is not read ...
  Text cookies;
  // An empty Text attached as p.cookies is enough to bypass the store.
  FetchParams p;
  p.cookies = &cookies;
  // The store holds kept=1, yet nothing is sent.
  static_cast<void>(fetchPage(url("/echo"), p));
  EXPECT_TRUE(cookieLines().empty());
  // ... nor filled
  static_cast<void>(fetchPage(url("/respond?h=" + pct("Set-Cookie: mine=2; path=/")), p));
  // The response cookie lands in the caller's variable...
  EXPECT_EQ(cookies, "mine=2");
  // ...and not in the store, which still sends only kept=1.
  static_cast<void>(fetchPage(url("/echo")));
  EXPECT_EQ(cookieLines(), std::vector<std::string>{"Cookie: kept=1"});

  // After clearing, a call without cookies sends no Cookie line.
  clearCookieStore();
  static_cast<void>(fetchPage(url("/echo")));
  EXPECT_TRUE(cookieLines().empty());
}

// A cookie set on the redirect hop is stored and sent on the next hop of the same call.
TEST_F(Fetch, StoreCarriesCookiesAcrossRedirectHops) {
  Text responseCookies("stale");
  FetchParams p;
  p.responseCookies = &responseCookies;
  // The first hop answers with a Set-Cookie and a redirect to /echo.
  static_cast<void>(fetchPage(url("/redirect?to=/echo&h=" + pct("Set-Cookie: hop=1; path=/")), p));
  // The last recorded request is the second hop.
  EXPECT_EQ(last().requestLine, "GET /echo HTTP/1.1");
  EXPECT_EQ(cookieLines(), std::vector<std::string>{"Cookie: hop=1"});
  // the cookies of every hop are collected
  EXPECT_EQ(responseCookies, "hop=1");
}

// A caller's Cookie line follows redirects within one host name only.
TEST_F(Fetch, GivenCookiesAreNotCarriedToAnotherHost) {
  Text cookies("secret=1");
  FetchParams p;
  p.cookies = &cookies;
  // same host: the caller's Cookie line goes to the next hop as well
  static_cast<void>(fetchPage(url("/redirect?to=/echo"), p));
  // Same host: the given cookies reach the second hop.
  EXPECT_EQ(cookieLines(), std::vector<std::string>{"Cookie: secret=1"});
  // another host name (the same server): it does not
  const std::string elsewhere = "http://localhost:" + std::to_string(server->port()) + "/echo";
  static_cast<void>(fetchPage(url("/redirect?to=" + pct(elsewhere)), p));
  // The Host line shows the second hop went to the other name.
  EXPECT_EQ(last().headers.front(), "Host: localhost:" + std::to_string(server->port()));
  // ...and that hop carries no Cookie line.
  EXPECT_TRUE(cookieLines().empty());
}

// Four threads run ten rounds each, reading and adding to the shared store at the same time.
TEST_F(Fetch, CallsFromManyThreadsShareTheStore) {
  // Seeds the store so every echo below should carry shared=1.
  static_cast<void>(fetchPage(url("/respond?h=" + pct("Set-Cookie: shared=1; path=/"))));
  std::vector<std::thread> threads;
  // Atomic because all four threads increment it.
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    // Captures t by value so each thread keeps its own index; the rest is shared by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // A tag unique to this thread and round, such as "t2i5", so the echo can be matched to its
        // own request.
        const std::string mine = "t" + std::to_string(t) + "i" + std::to_string(i);
        const std::string echo = str(fetchPage(url("/echo?" + mine)));
        // Counts a round only if the echo is this thread's request and still carries shared=1.
        if (echo.starts_with("GET /echo?" + mine + " HTTP/1.1") &&
            echo.find("Cookie: shared=1") != std::string::npos)
          ++good;
        // Each round adds a new cookie, so the store grows while other threads read it.
        static_cast<void>(fetchPage(url("/respond?h=" + pct("Set-Cookie: " + mine + "=1; path=/"))));
      }
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads × 10 rounds = 40 rounds, all of which must succeed.
  EXPECT_EQ(good, 40);
  static_cast<void>(fetchPage(url("/echo")));
  // After the joins, all stored cookies go out on a single Cookie line.
  const auto lines = cookieLines();
  ASSERT_EQ(lines.size(), 1u);
  // The last cookie of thread 3 must be there, so late writes are kept.
  EXPECT_NE(lines[0].find("t3i9=1"), std::string::npos) << lines[0];
}

// ---- the response head

struct HeadCase {
  // The row name, used as the test name.
  const char* name;
  std::string raw;           // the whole response, sent as it is
  std::string headers;       // responseHeaders expected
  // The joined responseCookies value.
  std::string_view cookies;  // responseCookies expected
  // The body expected after the head.
  std::string_view body;
};

// Combines the Fetch setup with the response-head table.
class FetchResponseHead : public Fetch, public testing::WithParamInterface<HeadCase> {};

// The server sends `raw` byte for byte, which lets the rows use heads a normal server would not
// produce.
TEST_P(FetchResponseHead, IsTheFinalHeadInCrLfLines) {
  const HeadCase& c = GetParam();
  Text responseHeaders("stale"), responseCookies("stale");
  FetchParams p;
  p.responseHeaders = &responseHeaders;
  p.responseCookies = &responseCookies;
  // The whole response is percent-encoded into the data parameter of /raw.
  const Bytes body = fetchPage(url("/raw?data=" + pct(c.raw)), p);
  EXPECT_EQ(responseHeaders, c.headers);
  EXPECT_EQ(responseCookies, c.cookies);
  EXPECT_EQ(str(body), c.body);
}

// Every spelling of set-cookie, even inside values, comes back as "Set-Cookie". The 100 Continue
// head and its cookie are dropped. Chunk trailers are no headers. Bare LF becomes CR LF. An empty
// reply leaves empty strings.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchResponseHead,
    testing::Values(
        HeadCase{"EveryCaseOfSetCookie",
                 "HTTP/1.1 200 OK\r\nSET-COOKIE: a=1; Path=/\r\nX-Info: no set-cookie;here\r\n"
                 "X-Note: sEt-CoOkIe mentioned\r\nContent-Length: 2\r\n\r\nok",
                 "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nX-Info: no Set-Cookie;here\r\n"
                 "X-Note: Set-Cookie mentioned\r\nContent-Length: 2\r\n",
                 // a mention with ';' gives the text between "Set-Cookie:" and ';' (none here),
                 // one without gives the whole trimmed line
                 "a=1; ; X-Note: Set-Cookie mentioned", "ok"},
        HeadCase{"InterimResponse",
                 "HTTP/1.1 100 Continue\r\nSet-Cookie: early=1\r\n\r\nHTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n"
                 "Content-Length: 2\r\n\r\nok",
                 "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 2\r\n", "a=1", "ok"},
        HeadCase{
            "TrailersAreNoHeaders",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nSet-Cookie: late=1\r\n\r\n",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", "", "ok"},
        HeadCase{"BareLineFeeds", "HTTP/1.1 200 OK\nSet-Cookie: a=1\nContent-Length: 2\n\nok",
                 "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 2\r\n", "a=1", "ok"},
        HeadCase{"NoCookies", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone",
                 "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n", "", "gone"},
        HeadCase{"NothingAtAll", "", "", "", ""}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Sizes of 6000 and 200000 bytes of padding both exceed 5000. The head must come back whole, with
// the Set-Cookie that follows the padding still found.
TEST_F(Fetch, HeaderBlockLongerThanFiveThousandBytesIsKeptWhole) {
  for (const int size : {6000, 200'000}) {
    Text responseHeaders, responseCookies;
    FetchParams p;
    p.responseHeaders = &responseHeaders;
    p.responseCookies = &responseCookies;
    const Bytes body =
        fetchPage(url("/big-headers?size=" + std::to_string(size) + "&cookie=" + pct("big=1; path=/")), p);
    // Larger than the padding alone, since the status line and other headers are added.
    EXPECT_GT(responseHeaders.size(), static_cast<std::size_t>(size));
    EXPECT_TRUE(responseHeaders.view().starts_with("HTTP/1.1 200 OK\r\nX-Pad-0000: ")) << size;
    // The end of the block proves nothing after the padding was cut.
    EXPECT_TRUE(responseHeaders.view().ends_with("\r\nSet-Cookie: big=1; path=/\r\nContent-Length: 2\r\n"))
        << size;
    // The cookie after the padding is still extracted, without its path attribute.
    EXPECT_EQ(responseCookies, "big=1");
    EXPECT_EQ(str(body), "ok");
  }
}

// ---- redirects

struct RedirectCase {
  // The row name, used as the test name.
  const char* name;
  // The redirect status the server sends.
  int code;
  // The request line of the second hop.
  std::string_view finalRequestLine;
  std::string_view finalBody;  // what the POST body became
};

// Combines the Fetch setup with the redirect table.
class FetchRedirects : public Fetch, public testing::WithParamInterface<RedirectCase> {};

// A POST of "a=1" meets one redirect of the given code, and exactly two requests must reach the
// server.
TEST_P(FetchRedirects, AreFollowedAsBrowsersDo) {
  const RedirectCase& c = GetParam();
  const std::size_t before = seen();
  Text responseHeaders;
  FetchParams p;
  p.method = HttpMethod::kPost;
  p.postText = "a=1";
  p.responseHeaders = &responseHeaders;
  const Bytes body = fetchPage(url("/redirect?to=/echo&code=" + std::to_string(c.code)), p);
  // One request for the redirect and one for /echo.
  EXPECT_EQ(seen(), before + 2);
  const WireRequest w = last();
  // 301, 302 and 303 turn the POST into a body-less GET; 307 and 308 repeat the POST with its
  // body.
  EXPECT_EQ(w.requestLine, c.finalRequestLine);
  EXPECT_EQ(w.body, c.finalBody);
  // The result is the echo of the final request, byte for byte what the server recorded last.
  EXPECT_EQ(str(body), server->requests().back());
  // responseHeaders holds the final hop's head, not the redirect's.
  EXPECT_TRUE(responseHeaders.view().starts_with("HTTP/1.1 200 OK\r\n"));
}

// With noRedirect the redirect response itself is the result.
TEST_P(FetchRedirects, ComeBackAsTheyAreWithNoRedirect) {
  const RedirectCase& c = GetParam();
  const std::size_t before = seen();
  Text responseHeaders;
  FetchParams p;
  p.noRedirect = true;
  p.responseHeaders = &responseHeaders;
  const Bytes body = fetchPage(url("/redirect?to=/echo&code=" + std::to_string(c.code)), p);
  // Only the first request is made.
  EXPECT_EQ(seen(), before + 1);
  // "moved" is the redirect's own 5-byte body, matching Content-Length: 5.
  EXPECT_EQ(str(body), "moved");
  EXPECT_EQ(responseHeaders,
            "HTTP/1.1 " + std::to_string(c.code) + " Moved\r\nLocation: /echo\r\nContent-Length: 5\r\n");
}

// 301, 302 and 303 switch to GET and drop the body; 307 and 308 keep both.
INSTANTIATE_TEST_SUITE_P(Table, FetchRedirects,
                         testing::Values(RedirectCase{"MovedPermanently", 301, "GET /echo HTTP/1.1", ""},
                                         RedirectCase{"Found", 302, "GET /echo HTTP/1.1", ""},
                                         RedirectCase{"SeeOther", 303, "GET /echo HTTP/1.1", ""},
                                         RedirectCase{"Temporary", 307, "POST /echo HTTP/1.1", "a=1"},
                                         RedirectCase{"Permanent", 308, "POST /echo HTTP/1.1", "a=1"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// /chain?n=N answers with N redirects before /echo. Ten are followed; an eleventh ends the call
// empty with an error.
TEST_F(Fetch, TenRedirectsAreFollowedAndAnEleventhIsNot) {
  std::string error;
  FetchParams p;
  p.error = &error;
  EXPECT_TRUE(str(fetchPage(url("/chain?n=10"), p)).starts_with("GET /echo HTTP/1.1"));
  EXPECT_EQ(error, "");

  Text responseHeaders;
  p.responseHeaders = &responseHeaders;
  // Past the limit the body is empty.
  EXPECT_EQ(fetchPage(url("/chain?n=11"), p).size(), 0u);
  EXPECT_NE(error, "");
  // The head kept is the last 302 received.
  EXPECT_EQ(responseHeaders, "HTTP/1.1 302 Found\r\nLocation: /echo\r\nContent-Length: 0\r\n");
}

// An endless redirect loop also ends, with an error that mentions redirects.
TEST_F(Fetch, RedirectLoopEndsEmpty) {
  std::string error;
  FetchParams p;
  p.error = &error;
  EXPECT_EQ(fetchPage(url("/loop"), p).size(), 0u);
  EXPECT_NE(error.find("redirect"), std::string::npos) << error;
}

// ---- bodies

TEST_F(Fetch, BodyWithAZeroByteComesBackWhole) {
  // The %00 makes the server's body hold a zero byte between "abc" and "def".
  const std::string address = url("/respond?body=abc%00def");
  // fetchPage keeps all 7 bytes, while fetchPageText stops at the zero.
  EXPECT_EQ(str(fetchPage(address)), std::string_view("abc\0def", 7));
  EXPECT_EQ(fetchPageText(address), "abc");
}

// The expected bytes follow the same i % 251 pattern the /large route sends.
TEST_F(Fetch, LargeBodiesArriveWholeWithProgress) {
  // 8 << 20 = 8388608 bytes.
  constexpr int kSize = 8 << 20;
  std::string expected;
  for (int i = 0; i < kSize; ++i) expected += static_cast<char>(i % 251);
  // Checked once with a Content-Length (chunked=0) and once chunked.
  for (const std::string_view chunked : {"0", "1"}) {
    long long lastReceived = -1, lastTotal = -1;
    FetchParams p;
    // Only the last reported pair is kept; it must show the whole body received.
    p.progress = [&](long long received, long long total) {
      lastReceived = received;
      lastTotal = total;
    };
    const Bytes body =
        fetchPage(url("/large?size=" + std::to_string(kSize) + "&chunked=" + std::string(chunked)), p);
    // The failure message prints only the mode and size, not 8 MiB of bytes.
    EXPECT_TRUE(body.view() == expected) << "chunked=" << chunked << " size " << body.size();
    EXPECT_EQ(lastReceived, kSize);
    // A chunked response announces no total, so the last total is 0; otherwise it is kSize.
    EXPECT_EQ(lastTotal, chunked == "0" ? kSize : 0);
  }
}

// ---- failures once the request is made: every given variable is written

struct FailureCase {
  // The row name, used as the test name.
  const char* name;
  std::string address;       // {port}: the server's, {closed}: a port nobody listens on
  // For example, "01234" when the server stalls after 5 of 10 bytes.
  std::string_view body;     // what arrived before the failure
  std::string_view headers;  // responseHeaders
  // Any substring of the error message. The first letter is left out ("onnect", "esolv") so either
  // letter case matches.
  std::string_view errorMentions;
};

// Combines the Fetch setup with the failure table.
class FetchFailures : public Fetch, public testing::WithParamInterface<FailureCase> {};

// Once an address parses, every given variable is written even when the transfer fails, connection
// refused included.
TEST_P(FetchFailures, GiveAShortBodyAndWriteTheParameters) {
  const FailureCase& c = GetParam();
  // Replaces {port} with the server's port and {closed} with one nobody listens on.
  const std::string address =
      fill(fill(c.address, "port", std::to_string(server->port())), "closed", std::to_string(closedPort()));
  // Empty headers to be completed, given cookies, and stale outputs that must be overwritten.
  Text headers, cookies("a=1; b=2"), responseCookies("stale"), responseHeaders("stale");
  // Given empty, so it receives a copy of postText ("x=1").
  Bytes postBytes;
  std::string error;
  FetchParams p;
  p.method = HttpMethod::kPost;
  p.postText = "x=1";
  p.headers = &headers;
  p.cookies = &cookies;
  p.responseCookies = &responseCookies;
  p.responseHeaders = &responseHeaders;
  p.postBytes = &postBytes;
  p.error = &error;
  const auto start = std::chrono::steady_clock::now();
  // Each failure must end within the time bound checked below.
  const Bytes body = fetchPage(address, p);
  // the shortened time-outs are 3 s to connect and 1 s of stall
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));

  // The body holds exactly what arrived before the failure.
  EXPECT_EQ(str(body), c.body);
  // The completed block includes the fetched address as Referer and the given cookies as a
  // trailing Cookie line.
  EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + address +
                         "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                         "Cookie: a=1; b=2");
  EXPECT_EQ(postBytes.view(), "x=1");
  // Rows that fail before a head arrives expect "", not the "stale" that was passed in.
  EXPECT_EQ(responseHeaders, c.headers);
  // No Set-Cookie arrived, so the output is cleared.
  EXPECT_EQ(responseCookies, "");
  // The given cookies stay as they were, since nothing replaced them.
  EXPECT_EQ(cookies, "a=1; b=2");
  EXPECT_NE(error.find(c.errorMentions), std::string::npos) << error;
}

// The stall rows use addresses without a scheme. DroppedInBody announces 100 bytes and sends 10,
// so the error reports 100 − 10 = 90 remaining.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchFailures,
    testing::Values(FailureCase{"Refused", "http://127.0.0.1:{closed}/", "", "", "onnect"},
                    FailureCase{"UnknownHost", "http://no-such-host.invalid/", "", "", "esolv"},
                    FailureCase{"StallBeforeHead", "127.0.0.1:{port}/stall?phase=head&seconds=30", "", "",
                                "too slow"},
                    FailureCase{"StallBeforeBody", "127.0.0.1:{port}/stall?phase=body&seconds=30", "",
                                "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", "too slow"},
                    FailureCase{"StallInBody", "127.0.0.1:{port}/stall?phase=during&seconds=30", "01234",
                                "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", "too slow"},
                    FailureCase{"DroppedInBody", "127.0.0.1:{port}/drop", "0123456789",
                                "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n", "90 bytes remaining"},
                    FailureCase{"DroppedAtOnce", "127.0.0.1:{port}/drop?phase=head", "", "", "Empty reply"},
                    FailureCase{"TlsToPlainServer", "https://127.0.0.1:{port}/echo", "", "", "SSL"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---- addresses no connection can be made to: nothing is written

struct AddressCase {
  // The row name, used as the test name.
  const char* name;
  // The address, with {port} filled from the server's port.
  std::string address;  // {port}: the server's
};

// Names the rows of both address tables below.
std::string caseName(const testing::TestParamInfo<AddressCase>& tc) { return tc.param.name; }

// Combines the Fetch setup with the unusable-address table.
class FetchNoConnection : public Fetch, public testing::WithParamInterface<AddressCase> {};

// Unlike FetchFailures, an address that cannot be used leaves every variable as given and sends
// nothing.
TEST_P(FetchNoConnection, LeavesEveryParameterAlone) {
  const std::string address = fill(GetParam().address, "port", std::to_string(server->port()));
  const std::size_t before = seen();
  // Each variable starts with a distinct value so any write to it would show.
  Text headers("X-A: 1"), cookies("a=1"), responseCookies("rc"), responseHeaders("rh");
  Bytes postBytes;
  std::string error;
  FetchParams p;
  p.method = HttpMethod::kPost;
  p.postText = "x=1";
  p.headers = &headers;
  p.cookies = &cookies;
  p.responseCookies = &responseCookies;
  p.responseHeaders = &responseHeaders;
  p.postBytes = &postBytes;
  p.error = &error;
  EXPECT_EQ(fetchPage(address, p).size(), 0u);
  EXPECT_EQ(headers, "X-A: 1");
  EXPECT_EQ(cookies, "a=1");
  EXPECT_EQ(responseCookies, "rc");
  EXPECT_EQ(responseHeaders, "rh");
  // No copy of postText is made.
  EXPECT_EQ(postBytes.size(), 0u);
  EXPECT_NE(error, "");
  // No request reached the server.
  EXPECT_EQ(seen(), before);
}

// 4294967296 + 80 = 4294967376 would become port 80 if truncated to 32 bits, and it must be
// refused. Ports of 70000 and -1 are outside 0–65535 and are refused as well.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchNoConnection,
    testing::Values(AddressCase{"Empty", ""}, AddressCase{"Spaces", "   "},
                    AddressCase{"SchemeOnly", "http://"}, AddressCase{"SpaceInHost", "http://a b/"},
                    AddressCase{"BracketNeverClosed", "http://[::1:{port}/"},
                    AddressCase{"PortNotDigits", "http://127.0.0.1:8o/"},
                    AddressCase{"PortWrapsRound",
                                "http://127.0.0.1:" + std::to_string(4294967296LL + 80) + "/"},
                    AddressCase{"PortTooLarge", "http://127.0.0.1:70000/"},
                    AddressCase{"PortNegative", "http://127.0.0.1:-1/"},
                    AddressCase{"CrLfInHost", "http://127.0.0.1\r\nX-Injected: 1/"}),
    caseName);

// ---- any address: a request or an empty result, never a crash, a hang or an extra line

class FetchBadAddress : public Fetch, public testing::WithParamInterface<AddressCase> {};

// Any address either sends well-formed requests or yields an empty result with an error.
TEST_P(FetchBadAddress, GivesARequestOrNothing) {
  const std::string address = fill(GetParam().address, "port", std::to_string(server->port()));
  const std::size_t before = seen();
  std::string error;
  FetchParams p;
  p.error = &error;
  const Bytes body = fetchPage(address, p);
  const auto all = server->requests();
  // The request count never drops, even with an odd address.
  ASSERT_GE(all.size(), before);
  // When nothing was sent, the call must have failed visibly.
  if (all.size() == before) {
    EXPECT_EQ(body.size(), 0u);
    EXPECT_NE(error, "");
  }
  // Each new request must have a GET line of the usual form, and no X-Injected header may appear
  // as a line of its own.
  for (std::size_t i = before; i < all.size(); ++i) {
    const WireRequest w = parseWire(all[i]);
    EXPECT_TRUE(w.requestLine.starts_with("GET /")) << w.requestLine.substr(0, 80);
    EXPECT_TRUE(w.requestLine.ends_with(" HTTP/1.1"));
    for (const auto& h : w.headers) EXPECT_FALSE(h.starts_with("X-Injected")) << h.substr(0, 80);
  }
}

// Addresses with spaces, CR LF, non-ASCII bytes and very long parts; each either sends a clean GET
// or gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchBadAddress,
    testing::Values(AddressCase{"Empty", ""}, AddressCase{"Space", " "}, AddressCase{"CrLfOnly", "\r\n"},
                    AddressCase{"SpacesInPath", "http://127.0.0.1:{port}/a b c"},
                    AddressCase{"CrLfInPath", "http://127.0.0.1:{port}/\r\nX-Injected: 1"},
                    AddressCase{"SecondRequestInPath",
                                "http://127.0.0.1:{port}/x\r\nX-Injected: 1\r\n\r\nGET / HTTP/1.1"},
                    AddressCase{"TypedCrLf", "http://127.0.0.1:{port}/%0D%0AX-Injected:%201"},
                    AddressCase{"NonAsciiPath", "127.0.0.1:{port}/\xD6\xD0\xCE\xC4?\xD6\xD0=\xCE\xC4"},
                    AddressCase{"NonAsciiHost", "http://\xD6\xD0\xCE\xC4.invalid/"},
                    AddressCase{"BrokenBytes", "\x81\x82\xFF\xFE"},
                    AddressCase{"ThousandDotsHost", "http://" + std::string(1000, '.') + "/"},
                    AddressCase{"ThousandDotsPath", "http://127.0.0.1:{port}/" + std::string(1000, '.')},
                    AddressCase{"LongPath", "http://127.0.0.1:{port}/echo?" + std::string(100'000, 'a')},
                    AddressCase{"LongHost", "http://" + std::string(100'000, 'a') + "/"}),
    caseName);

}  // namespace
}  // namespace srcpick
