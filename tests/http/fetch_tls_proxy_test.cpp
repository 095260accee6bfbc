// fetchPage over TLS (a certificate made for the test) and through a real
// proxy (tinyproxy), both on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "http/fetch.h"
#include "http/internal/transport_options.h"
#include "support/test_servers.h"
#include "support/wire.h"

namespace srcpick {
namespace {

using test::fill;
using test::parseWire;
using test::str;

bool hasHeaderStarting(const test::WireRequest& w, std::string_view prefix) {
  for (const auto& h : w.headers) {
    if (h.starts_with(prefix)) return true;
  }
  return false;
}

// One certificate authority, a TLS server and a plain server per suite.
class Servers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = std::make_unique<test::TempDir>(test::TempDir::make());
    tls = test::TlsFiles::make(dir->path());
    if (tls.ca.empty()) return;
    https = test::HttpServer::start({.tls = &tls});
    plain = test::HttpServer::start();
  }
  static void TearDownTestSuite() {
    https.reset();
    plain.reset();
    dir.reset();
  }
  void SetUp() override {
    ASSERT_FALSE(tls.ca.empty()) << "openssl did not make the test certificate";
    ASSERT_TRUE(https && plain) << "the test servers (http_server.py) did not start";
    clearCookieStore();
    setOptions(false);
  }
  void TearDown() override { setTransportOptions({}); }

  static void setOptions(bool trustTestAuthority) {
    TransportOptions o;
    o.connectTimeoutMs = 5'000;
    o.lowSpeedTimeSeconds = 2;
    if (trustTestAuthority) o.caFile = tls.ca.string();
    setTransportOptions(o);
  }

  static inline std::unique_ptr<test::TempDir> dir;
  static inline test::TlsFiles tls;
  static inline std::unique_ptr<test::HttpServer> https, plain;
};

using FetchTls = Servers;

TEST_F(FetchTls, UnknownAuthorityIsRejected) {
  const std::size_t before = https->requests().size();
  Text responseHeaders("stale");
  std::string error;
  FetchParams p;
  p.responseHeaders = &responseHeaders;
  p.error = &error;
  EXPECT_EQ(fetchPage(https->url("/echo"), p).size(), 0u);
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
  EXPECT_EQ(responseHeaders, "");
  EXPECT_EQ(https->requests().size(), before);
}

TEST_F(FetchTls, TrustedAuthorityIsAccepted) {
  setOptions(true);
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const std::string address = "https://" + host + ":" + std::to_string(https->port()) + "/echo";
    std::string error = "unset";
    FetchParams p;
    p.error = &error;
    const test::WireRequest w = parseWire(str(fetchPage(address, p)));
    EXPECT_EQ(error, "");
    // HTTP/1.1 over TLS too, where libcurl would choose HTTP/2
    EXPECT_EQ(w.requestLine, "GET /echo HTTP/1.1");
    EXPECT_EQ(w.headers.front(), "Host: " + host + ":" + std::to_string(https->port()));
  }
}

TEST_F(FetchTls, HostNameIsChecked) {
  // the certificate names 127.0.0.1, 127.0.0.2 and localhost, not 127.0.0.3
  auto other = test::HttpServer::start({.host = "127.0.0.3", .tls = &tls});
  ASSERT_TRUE(other);
  setOptions(true);
  std::string error;
  FetchParams p;
  p.error = &error;
  EXPECT_EQ(fetchPage(other->url("/echo"), p).size(), 0u);
  EXPECT_NE(error.find("127.0.0.3"), std::string::npos) << error;
  EXPECT_TRUE(other->requests().empty());
}

// The two TLS fetch options: a private authority, or no verification at all.
TEST_F(FetchTls, CaFileAndInsecureAreFetchOptions) {
  struct Case {
    bool caFile, insecure;
    bool succeeds;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(std::string(c.caFile ? "caFile" : "") + (c.insecure ? "insecure" : ""));
    std::string error;
    FetchParams p;
    if (c.caFile) p.caFile = tls.ca.string();
    p.insecure = c.insecure;
    p.error = &error;
    const Bytes body = fetchPage(https->url("/echo?tls=option"), p);
    EXPECT_EQ(error.empty(), c.succeeds) << error;
    EXPECT_EQ(str(body).starts_with("GET /echo?tls=option HTTP/1.1"), c.succeeds);
  }
}

TEST_F(FetchTls, RedirectsCrossBetweenHttpAndHttps) {
  setOptions(true);
  const Bytes up = fetchPage(plain->url("/redirect?to=" + https->url("/echo")));
  EXPECT_TRUE(str(up).starts_with("GET /echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(https->port())));
  const Bytes down = fetchPage(https->url("/redirect?to=" + plain->url("/echo")));
  EXPECT_TRUE(
      str(down).starts_with("GET /echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(plain->port())));
}

TEST_F(FetchTls, RedirectsToOtherSchemesAreNotFollowed) {
  const std::size_t before = plain->requests().size();
  std::string error;
  FetchParams p;
  p.error = &error;
  const Bytes body =
      fetchPage(plain->url("/redirect?to=ftp://127.0.0.1:" + std::to_string(plain->port()) + "/"), p);
  EXPECT_EQ(plain->requests().size(), before + 1);
  EXPECT_NE(error, "");
  EXPECT_EQ(body.size(), 0u);
}

// ---- tinyproxy

class FetchProxy : public Servers {
 protected:
  static void SetUpTestSuite() {
    Servers::SetUpTestSuite();
    proxy = test::Tinyproxy::start();
  }
  static void TearDownTestSuite() {
    proxy.reset();
    Servers::TearDownTestSuite();
  }
  void SetUp() override {
    Servers::SetUp();
    ASSERT_TRUE(proxy) << "tinyproxy did not start";
  }

  static inline std::unique_ptr<test::Tinyproxy> proxy;
};

TEST_F(FetchProxy, PlainHttpGoesThroughTheProxy) {
  // "host:port" serves both schemes
  Text headers;
  FetchParams p;
  p.proxy = proxy->address();
  p.headers = &headers;
  const test::WireRequest w = parseWire(str(fetchPage(plain->url("/echo?via=proxy"), p)));
  EXPECT_EQ(w.requestLine, "GET /echo?via=proxy HTTP/1.1");
  EXPECT_TRUE(hasHeaderStarting(w, "Via: 1.1 ")) << "the request did not pass the proxy";
  EXPECT_TRUE(hasHeaderStarting(w, "Referer: " + plain->url("/echo?via=proxy")));
  EXPECT_NE(proxy->log().find("GET " + plain->url("/echo?via=proxy")), std::string::npos);
}

TEST_F(FetchProxy, HttpsGoesThroughATunnel) {
  setOptions(true);
  std::string error = "unset";
  Text responseHeaders;
  FetchParams p;
  p.proxy = proxy->address();
  p.error = &error;
  p.responseHeaders = &responseHeaders;
  const test::WireRequest w = parseWire(str(fetchPage(https->url("/echo?via=tunnel"), p)));
  EXPECT_EQ(error, "");
  EXPECT_EQ(w.requestLine, "GET /echo?via=tunnel HTTP/1.1");
  // the proxy sees only the tunnel, and its CONNECT answer is no part of the response head
  EXPECT_FALSE(hasHeaderStarting(w, "Via:"));
  EXPECT_NE(proxy->log().find("CONNECT 127.0.0.1:" + std::to_string(https->port())), std::string::npos);
  EXPECT_EQ(responseHeaders.view().substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(responseHeaders.view().find("onnection established"), std::string_view::npos);
}

TEST_F(FetchProxy, SchemeEntriesApplyToTheirSchemeOnly) {
  setOptions(true);
  FetchParams p;
  p.proxy = "https=" + proxy->address();
  // plain HTTP: the list names no proxy for it
  EXPECT_FALSE(hasHeaderStarting(parseWire(str(fetchPage(plain->url("/echo?entry=https"), p))), "Via:"));
  EXPECT_EQ(proxy->log().find("/echo?entry=https"), std::string::npos);
  static_cast<void>(fetchPage(https->url("/echo?entry=https"), p));
  EXPECT_NE(proxy->log().find("CONNECT 127.0.0.1:" + std::to_string(https->port())), std::string::npos);
}

// Proxy texts and where the request went: through tinyproxy, through the
// test server taken as a raw proxy (it records the absolute-form request
// line), direct, or nowhere (an error before anything is sent).
TEST_F(FetchProxy, FormsAndListsNeverFailOpen) {
  enum class Via { kTinyproxy, kRaw, kDirect, kNothing };
  struct Case {
    std::string proxy;  // {tiny}: tinyproxy, {raw}: the plain server, {closed}: nobody
    bool secure;
    Via via;
  };
  const std::vector<Case> cases = {
      {"{tiny}", false, Via::kTinyproxy},
      {"http={tiny}", false, Via::kTinyproxy},
      {"HTTP={tiny}", false, Via::kTinyproxy},
      {"http={tiny};https=127.0.0.1:{closed}", false, Via::kTinyproxy},
      {"https=127.0.0.1:{closed} http={tiny}", false, Via::kTinyproxy},
      {"127.0.0.1:{closed} http={tiny}", false, Via::kTinyproxy},
      {"http={raw}", false, Via::kRaw},
      {"ftp=127.0.0.1:{closed};http={raw}", false, Via::kRaw},
      {"https={tiny}", false, Via::kDirect},
      {"http=http={tiny}", false, Via::kNothing},
      {"{tiny} bogus", false, Via::kNothing},
      {"http={tiny}:", false, Via::kNothing},
      {"socks={tiny}", false, Via::kNothing},
      {"https={tiny}", true, Via::kTinyproxy},
      {"http=127.0.0.1:{closed};https={tiny}", true, Via::kTinyproxy},
      {"http={tiny}", true, Via::kDirect},
      {"https=https={tiny}", true, Via::kNothing},
  };
  setOptions(true);
  const std::string closed = std::to_string(test::closedPort());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string proxyText = fill(
        fill(fill(c.proxy, "tiny", proxy->address()), "raw", "127.0.0.1:" + std::to_string(plain->port())),
        "closed", closed);
    SCOPED_TRACE(proxyText + (c.secure ? " https" : " http"));
    const std::string path = "/echo?case=" + std::to_string(i);
    const std::string address = c.secure ? https->url(path) : plain->url(path);
    const std::size_t logBefore = proxy->log().size();
    const std::size_t plainBefore = plain->requests().size(), httpsBefore = https->requests().size();
    std::string error;
    Text headers("X-A: 1");
    FetchParams p;
    p.proxy = proxyText;
    p.error = &error;
    p.headers = &headers;
    const Bytes body = fetchPage(address, p);
    const std::string proxyLog = proxy->log().substr(logBefore);
    const bool tunnelled =
        proxyLog.find("CONNECT 127.0.0.1:" + std::to_string(https->port())) != std::string::npos;
    const bool forwarded = proxyLog.find("GET " + address) != std::string::npos;
    switch (c.via) {
      case Via::kTinyproxy:
        EXPECT_EQ(error, "");
        EXPECT_TRUE(c.secure ? tunnelled : forwarded) << proxyLog;
        if (!c.secure) {
          EXPECT_TRUE(hasHeaderStarting(parseWire(str(body)), "Via: 1.1 "));
        }
        break;
      case Via::kRaw:
        ASSERT_EQ(plain->requests().size(), plainBefore + 1);
        EXPECT_EQ(parseWire(plain->requests().back()).requestLine, "GET " + address + " HTTP/1.1");
        break;
      case Via::kDirect:
        EXPECT_EQ(error, "");
        EXPECT_EQ(parseWire(str(body)).requestLine, "GET " + path + " HTTP/1.1");
        EXPECT_FALSE(tunnelled || forwarded) << proxyLog;
        break;
      case Via::kNothing:
        EXPECT_NE(error.find("is not host:port"), std::string::npos) << error;
        EXPECT_EQ(body.size(), 0u);
        EXPECT_EQ(headers, "X-A: 1");
        EXPECT_EQ(plain->requests().size(), plainBefore);
        EXPECT_EQ(https->requests().size(), httpsBefore);
        EXPECT_EQ(proxyLog.find("case="), std::string::npos) << proxyLog;
        break;
    }
  }
}

// Each hop of a redirect chain takes the proxy of its own scheme.
TEST_F(FetchProxy, RedirectHopsTakeTheProxyOfTheirScheme) {
  setOptions(true);
  const std::size_t logBefore = proxy->log().size();
  std::string error;
  FetchParams p;
  p.proxy = "http=" + proxy->address();
  p.error = &error;
  const std::string first = plain->url("/redirect?to=" + test::pct(https->url("/echo?hop=2")));
  const Bytes body = fetchPage(first, p);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(str(body).starts_with("GET /echo?hop=2 HTTP/1.1\r\n")) << str(body);
  const std::string log = proxy->log().substr(logBefore);
  EXPECT_NE(log.find("GET " + first), std::string::npos) << log;
  // https has no entry: that hop goes direct, no tunnel
  EXPECT_EQ(log.find("CONNECT 127.0.0.1:" + std::to_string(https->port())), std::string::npos) << log;
}

TEST_F(FetchProxy, EnvironmentProxiesAreIgnored) {
  const std::string dead = "http://127.0.0.1:1";
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    setenv(name, dead.c_str(), 1);
  setenv("NO_PROXY", "*", 1);
  setenv("no_proxy", "*", 1);

  // direct: the environment's proxy is not used
  const Bytes direct = fetchPage(plain->url("/echo?env=direct"));
  // proxy given: the environment's no-proxy list does not bypass it
  FetchParams p;
  p.proxy = proxy->address();
  const Bytes proxied = fetchPage(plain->url("/echo?env=proxied"), p);

  for (const char* name :
       {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"})
    unsetenv(name);
  EXPECT_TRUE(str(direct).starts_with("GET /echo?env=direct HTTP/1.1"));
  EXPECT_FALSE(hasHeaderStarting(parseWire(str(direct)), "Via:"));
  EXPECT_TRUE(hasHeaderStarting(parseWire(str(proxied)), "Via: 1.1 "));
}

TEST_F(FetchProxy, UnreachableProxyGivesAnEmptyBody) {
  const int closed = test::closedPort();

  const std::size_t before = plain->requests().size();
  Text headers;
  std::string error;
  FetchParams p;
  p.proxy = "127.0.0.1:" + std::to_string(closed);
  p.headers = &headers;
  p.error = &error;
  EXPECT_EQ(fetchPage(plain->url("/echo"), p).size(), 0u);
  EXPECT_NE(error, "");
  EXPECT_TRUE(headers.view().starts_with("Accept: */*\r\n"));
  EXPECT_EQ(plain->requests().size(), before);
}

}  // namespace
}  // namespace srcpick
