// fetchPage at its edges, against the scriptable server on loopback: the
// forms an address takes on the wire, cookies along redirect chains, what a
// response head may hold after or inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "http/fetch.h"
#include "http/internal/transport_options.h"
#include "support/test_servers.h"
#include "support/wire.h"

namespace srcpick {
namespace {

using test::fill;
using test::parseWire;
using test::pct;
using test::str;
using test::WireRequest;

class FetchEdges : public testing::Test {
 protected:
  // Both servers start once per suite. The one on ::1 may be null where IPv6 is missing, which
  // Ipv6LiteralsAreReached checks before using it.
  static void SetUpTestSuite() {
    server = test::HttpServer::start();
    test::HttpServerOptions v6;
    v6.host = "::1";
    server6 = test::HttpServer::start(v6);
  }
  static void TearDownTestSuite() {
    server.reset();
    server6.reset();
  }
  // Each test starts with an empty process-wide cookie store, so cookies set by an earlier test
  // are never sent. Short transport limits make a stalled exchange fail the test quickly instead
  // of hanging it.
  void SetUp() override {
    ASSERT_TRUE(server) << "the test server did not start";
    clearCookieStore();
    TransportOptions o;
    o.connectTimeoutMs = 3'000;
    o.lowSpeedTimeSeconds = 1;
    setTransportOptions(o);
  }
  // Restores the default transport options so later suites in the same process see none of these
  // limits.
  void TearDown() override { setTransportOptions({}); }

  static std::string port() { return std::to_string(server->port()); }
  static std::string url(std::string_view path) { return server->url(path); }
  static WireRequest last(const test::HttpServer& s) {
    const auto all = s.requests();
    // An empty WireRequest when nothing arrived, so the comparisons fail instead of indexing an
    // empty list.
    return all.empty() ? WireRequest{} : parseWire(all.back());
  }
  // The value of the first header line named `name` ("" when there is none).
  static std::string header(const WireRequest& w, std::string_view name) {
    for (const std::string& line : w.headers) {
      // The match is case-sensitive and needs exactly ": " after the name.
      if (line.starts_with(std::string(name) + ": ")) return line.substr(name.size() + 2);
    }
    return {};
  }
  // Every header line with that name, returned whole, so a test can tell one Cookie line from two.
  static std::vector<std::string> named(const WireRequest& w, std::string_view name) {
    std::vector<std::string> out;
    for (const std::string& line : w.headers) {
      if (line.starts_with(std::string(name) + ":")) out.push_back(line);
    }
    return out;
  }

  // Shared by every test in the suite; being inline static, they need no definition outside the
  // class.
  static inline std::unique_ptr<test::HttpServer> server, server6;
};

// ---- address forms: the request line, Host, Referer and Authorization sent

struct AddressCase {
  const char* name;
  std::string address;  // {port}: the server's
  // The expected request line, Host and Referer may hold {port}, which is filled in before
  // comparing; the Authorization value is compared as written.
  std::string requestLine, host, referer, authorization;
};

class FetchAddress : public FetchEdges, public testing::WithParamInterface<AddressCase> {};

TEST_P(FetchAddress, ReachesTheHostWritten) {
  const AddressCase& c = GetParam();
  std::string error;
  FetchParams p;
  p.error = &error;
  // The body is ignored: only the request that reached the server is checked.
  static_cast<void>(fetchPage(fill(c.address, "port", port()), p));
  EXPECT_EQ(error, "");
  const WireRequest w = last(*server);
  EXPECT_EQ(w.requestLine, fill(c.requestLine, "port", port()));
  EXPECT_EQ(header(w, "Host"), fill(c.host, "port", port()));
  EXPECT_EQ(header(w, "Referer"), fill(c.referer, "port", port()));
  EXPECT_EQ(header(w, "Authorization"), c.authorization);
}

// Per the rows: a scheme inside the query is not the address's scheme, and text before '@' is user
// info even when it looks like host:port. User info becomes Authorization and is left out of Host
// and Referer. The fragment is never sent, a query right after the port gets "/" in the request
// line, and control bytes are percent-encoded in both the request line and the Referer.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchAddress,
    testing::Values(AddressCase{"SchemeOnlyAtStart", "127.0.0.1:{port}/r?u=http://localhost:1/x",
                                "GET /r?u=http://localhost:1/x HTTP/1.1", "127.0.0.1:{port}",
                                "127.0.0.1:{port}/r?u=http://localhost:1/x", ""},
                    AddressCase{"UserInfoIsBasicAuthOnly", "http://user:pw@127.0.0.1:{port}/echo#top",
                                "GET /echo HTTP/1.1", "127.0.0.1:{port}", "http://127.0.0.1:{port}/echo",
                                "Basic dXNlcjpwdw=="},
                    AddressCase{"HostBeforeAtIsUserInfo", "http://localhost:1@127.0.0.1:{port}/x",
                                "GET /x HTTP/1.1", "127.0.0.1:{port}", "http://127.0.0.1:{port}/x",
                                "Basic bG9jYWxob3N0OjE="},
                    AddressCase{"QueryRightAfterPort", "http://127.0.0.1:{port}?next=/admin",
                                "GET /?next=/admin HTTP/1.1", "127.0.0.1:{port}",
                                "http://127.0.0.1:{port}?next=/admin", ""},
                    AddressCase{"FragmentRightAfterPort", "http://127.0.0.1:{port}#top/x", "GET / HTTP/1.1",
                                "127.0.0.1:{port}", "http://127.0.0.1:{port}", ""},
                    AddressCase{"ControlBytesEncodedInBoth", "http://127.0.0.1:{port}/a\tb\x01",
                                "GET /a%09b%01 HTTP/1.1", "127.0.0.1:{port}",
                                "http://127.0.0.1:{port}/a%09b%01", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FetchEdges, Ipv6LiteralsAreReached) {
  // Skipped, not failed, on machines without a ::1 loopback.
  if (!test::hasIpv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  ASSERT_TRUE(server6) << "the test server on ::1 (http_server.py) did not start";
  const std::string address = "http://[::1]:" + std::to_string(server6->port()) + "/echo";
  std::string error;
  FetchParams p;
  p.error = &error;
  static_cast<void>(fetchPage(address, p));
  EXPECT_EQ(error, "");
  const WireRequest w = last(*server6);
  EXPECT_EQ(w.requestLine, "GET /echo HTTP/1.1");
  // Host keeps the brackets around the IPv6 literal, followed by the port.
  EXPECT_EQ(header(w, "Host"), "[::1]:" + std::to_string(server6->port()));
}

TEST_F(FetchEdges, CredentialsDoNotFollowARedirectToAnotherHost) {
  const std::string elsewhere = "http://localhost:" + port() + "/echo";
  // The server is shared across the suite, so only the requests after this count are looked at.
  const std::size_t before = server->requests().size();
  static_cast<void>(fetchPage("http://u:p@127.0.0.1:" + port() + "/redirect?to=" + pct(elsewhere)));
  const auto all = server->requests();
  ASSERT_EQ(all.size(), before + 2);
  EXPECT_EQ(header(parseWire(all[before]), "Authorization"), "Basic dTpw");
  EXPECT_EQ(header(parseWire(all[before + 1]), "Authorization"), "");
}

// ---- cookies along a 302 chain

struct ChainCase {
  const char* name;
  const char* cookies;          // null: not given (the process-wide store)
  std::string address;          // {port}: the server's
  std::string lastCookieLine;   // what the last hop receives ("" none)
  std::string responseCookies;  // collected from every hop
  std::string cookiesAfter;     // the caller's text after the call
};

class FetchCookieChain : public FetchEdges, public testing::WithParamInterface<ChainCase> {};

TEST_P(FetchCookieChain, CarriesAndCollectsWhatEveryHopSets) {
  const ChainCase& c = GetParam();
  // responseCookies starts as "stale" so the checks prove fetchPage replaces it rather than
  // appending to it.
  Text cookies(c.cookies ? c.cookies : ""), responseCookies("stale");
  FetchParams p;
  // A null row leaves p.cookies unset, so the process-wide store is used and the local text is
  // never checked.
  if (c.cookies) p.cookies = &cookies;
  p.responseCookies = &responseCookies;
  // {port} may stand percent-encoded in a query value
  std::string address = fill(c.address, "port", port());
  // fill replaces only a literal {port}; inside a percent-encoded redirect target the braces read
  // "%7Bport%7D", 10 characters, which are replaced here.
  for (auto at = address.find("%7Bport%7D"); at != std::string::npos; at = address.find("%7Bport%7D"))
    address.replace(at, 10, port());
  static_cast<void>(fetchPage(address, p));
  const WireRequest w = last(*server);
  EXPECT_EQ(w.requestLine, "GET /echo HTTP/1.1");
  const std::vector<std::string> lines = named(w, "Cookie");
  // Exactly one Cookie line, or none at all when the row expects nothing.
  EXPECT_EQ(lines, c.lastCookieLine.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{c.lastCookieLine});
  EXPECT_EQ(responseCookies, c.responseCookies);
  if (c.cookies) {
    EXPECT_EQ(cookies, c.cookiesAfter);
  }
}

// One hop that sets sid=abc and then redirects to /echo.
const std::string kLogin = "/redirect?to=/echo&h=" + pct("Set-Cookie: sid=abc; path=/");
// two hops that set cookies, then /echo
const std::string kTwoHops = "/redirect?h=" + pct("Set-Cookie: a=1") + "&h=" + pct("Set-Cookie: sid=old") +
                             "&to=" + pct("/redirect?to=/echo&h=" + pct("Set-Cookie: sid=new; path=/"));

// `n` items "c<hop>_<i>=1" for each hop from `hops` down to `last` and i
// from `first`, in the order they were set, joined by `separator`.
std::string floodCookies(int hops, int last, int first, int n, std::string_view separator = "; ") {
  // For example, floodCookies(2, 1, 0, 2) gives "c2_0=1; c2_1=1; c1_0=1; c1_1=1": hops count down
  // and items count up within each hop.
  std::string out;
  for (int hop = hops; hop >= last; --hop) {
    for (int i = first; i < n; ++i) {
      if (!out.empty()) out += separator;
      out += "c" + std::to_string(hop) + "_" + std::to_string(i) + "=1";
    }
  }
  return out;
}

// Per the rows, a later hop's sid replaces an earlier one in its place, and responseCookies joins
// items with ';' and no space. A "deleted" value is collected but not sent. A hop on another host
// receives no Cookie line at all, not even the caller's x=1. In the flood, hop 1 is the last, so
// its items 2820 to 2999, 180 of them, are the ones sent.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchCookieChain,
    testing::Values(ChainCase{"LoginWithCallerCookies", "x=1", "127.0.0.1:{port}" + kLogin,
                              "Cookie: x=1; sid=abc", "sid=abc", "sid=abc; x=1"},
                    ChainCase{"LoginWithEmptyCallerCookies", "", "127.0.0.1:{port}" + kLogin,
                              "Cookie: sid=abc", "sid=abc", "sid=abc"},
                    ChainCase{"LoginWithTheStore", nullptr, "127.0.0.1:{port}" + kLogin, "Cookie: sid=abc",
                              "sid=abc", ""},
                    ChainCase{"LaterHopWinsInPlace", "x=1", "127.0.0.1:{port}" + kTwoHops,
                              "Cookie: x=1; a=1; sid=new", "a=1;sid=new", "a=1; sid=new; x=1"},
                    ChainCase{"HopReplacesCallerValue", "sid=mine; x=1", "127.0.0.1:{port}" + kLogin,
                              "Cookie: sid=abc; x=1", "sid=abc", "sid=abc; x=1"},
                    ChainCase{"DeletedIsNotSent", "sid=mine; x=1",
                              "127.0.0.1:{port}/redirect?to=/echo&h=" + pct("Set-Cookie: sid=deleted"),
                              "Cookie: x=1", "sid=deleted", "x=1"},
                    // cookies a hop on another host set stay with that host
                    ChainCase{"OtherHostKeepsItsOwn", "x=1",
                              "127.0.0.1:{port}/redirect?h=" + pct("Set-Cookie: here=1") +
                                  "&to=" + pct("http://localhost:{port}/echo"),
                              "", "here=1", "here=1; x=1"},
                    // 10 hops of 3,000 cookies each: every one is collected,
                    // the host's newest 180 go on, as a browser keeps them
                    ChainCase{"FloodKeepsTheHostsNewest", "x=1",
                              "127.0.0.1:{port}/cookie-flood?hops=10&n=3000",
                              "Cookie: x=1; " + floodCookies(1, 1, 3000 - 180, 3000),
                              floodCookies(10, 1, 0, 3000, ";"), floodCookies(10, 1, 0, 3000) + "; x=1"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- what a response head holds after or inside it

struct HeadCase {
  const char* name;
  std::string raw;  // the whole response, as the server writes it
  // errorMentions only has to appear inside the error; empty means no error at all.
  std::string body, responseHeaders, errorMentions;
};

class FetchHead : public FetchEdges, public testing::WithParamInterface<HeadCase> {};

TEST_P(FetchHead, KeepsWhatCame) {
  const HeadCase& c = GetParam();
  Text responseHeaders, responseCookies;
  std::string error;
  FetchParams p;
  p.responseHeaders = &responseHeaders;
  p.responseCookies = &responseCookies;
  p.error = &error;
  // The server sends c.raw back as the whole response.
  const Bytes body = fetchPage(url("/raw?data=" + pct(c.raw)), p);
  EXPECT_EQ(str(body), c.body);
  // Per the rows, responseHeaders keeps the final head's lines with their CRLF, but neither the
  // blank line, trailers nor an earlier 1xx head.
  EXPECT_EQ(responseHeaders, c.responseHeaders);
  if (c.errorMentions.empty()) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_NE(error.find(c.errorMentions), std::string::npos) << error;
  }
}

// Leaves the head open, so each row adds the blank line itself before the chunked body.
constexpr std::string_view kChunkedHead =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nSet-Cookie: a=1\r\n";

// The ZeroByte row passes an explicit length of 48 because the const char* constructor would stop
// at the zero byte; 48 bytes run through the blank line and leave out "ok". In ClosedEarly,
// Content-Length 100 minus the 9 bytes sent leaves the 91 named in the error.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchHead,
    testing::Values(
        // trailers never start a new head, whatever they look like
        HeadCase{"TrailerLikeAStatusLine",
                 std::string(kChunkedHead) + "\r\n5\r\nhello\r\n0\r\nHTTP/1.1 500 X: y\r\n\r\n", "hello",
                 std::string(kChunkedHead), ""},
        HeadCase{"TrailerField", std::string(kChunkedHead) + "\r\n5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n",
                 "hello", std::string(kChunkedHead), ""},
        // a 1xx answer does, and is no part of the head
        HeadCase{"ContinueFirst",
                 "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok",
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", ""},
        // libcurl refuses a response with a zero byte in a header line: the
        // request fails with that reason
        HeadCase{"ZeroByteInAHeaderLine",
                 std::string("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 2\r\n\r\nok", 48), "",
                 "HTTP/1.1 200 OK\r\n", "Nul byte in header"},
        // a partial body comes back with the reason
        HeadCase{"ClosedEarly", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n123456789", "123456789",
                 "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n", "91 bytes remaining"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FetchEdges, AHeadOverTheCapFailsWithThatReason) {
  std::string error;
  FetchParams p;
  p.error = &error;
  // 400,000 bytes of header lines exceed the cap, so no body comes back and the error names the
  // header.
  EXPECT_EQ(fetchPage(url("/big-headers?size=400000"), p).size(), 0u);
  EXPECT_NE(error.find("header"), std::string::npos) << error;
}

}  // namespace
}  // namespace srcpick
