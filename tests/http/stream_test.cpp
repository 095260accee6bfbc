// streamPage against the scriptable server on loopback: the pieces join to
// what fetchPage returns, the head comes first, redirects keep their bodies
// to themselves, and a receiver can stop a transfer that is still running.
#include "http/stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "http/fetch.h"
#include "http/internal/transport_options.h"
#include "support/test_servers.h"
#include "support/wire.h"

namespace srcpick {
namespace {

using namespace std::string_literals;
using test::pct;

// Keeps what it is given, and what happened in which order.
struct Recorder : BodySink {
  bool begin(std::string_view h, long long l) override {
    ++begins;
    beganAfterPieces = beganAfterPieces || !pieces.empty();
    head = h;
    length = l;
    return true;
  }
  bool take(std::string_view piece) override {
    emptyPiece = emptyPiece || piece.empty();
    pieces.emplace_back(piece);
    body += piece;
    return stopAfter == 0 || pieces.size() < stopAfter;
  }

  int begins = 0;
  bool beganAfterPieces = false;
  bool emptyPiece = false;
  std::string head, body;
  long long length = -2;
  std::vector<std::string> pieces;
  std::size_t stopAfter = 0;  // refuse more after this many pieces (0: never)
};

class Stream : public testing::Test {
 protected:
  static void SetUpTestSuite() { server = test::HttpServer::start(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override {
    ASSERT_TRUE(server) << "the test server (http_server.py) did not start";
    TransportOptions o;
    o.connectTimeoutMs = 3'000;
    o.lowSpeedTimeSeconds = 2;
    setTransportOptions(o);
  }
  void TearDown() override { setTransportOptions({}); }

  static inline std::unique_ptr<test::HttpServer> server;
};

struct StreamCase {
  const char* name;
  std::string path;
  bool noRedirect = false;
  HttpMethod method = HttpMethod::kGet;
  std::string body;       // what comes, when the case says
  long long length = -2;  // announced; -2: not checked
  bool begins = true;     // a response arrived
};

// Whatever happens, the receiver gets what fetchPage returns and writes: the
// body, the final head, the reason.
TEST_F(Stream, GivesWhatFetchPageReturns) {
  const std::vector<StreamCase> cases = {
      {"plain", "/respond?body=hello", false, HttpMethod::kGet, "hello", 5},
      {"empty", "/respond?body=", false, HttpMethod::kGet, "", 0},
      {"large", "/large?size=3000000", false, HttpMethod::kGet, "", 3000000},
      {"chunked", "/large?size=1000000&chunked=1", false, HttpMethod::kGet, "", -1},
      {"followed", "/redirect?to=" + pct("/respond?body=there"), false, HttpMethod::kGet, "there"},
      {"chain", "/chain?n=3", false, HttpMethod::kGet, ""},
      {"not_followed", "/redirect?to=/echo", true, HttpMethod::kGet, "moved"},
      {"redirect_without_location", "/respond?status=302&body=stay", false, HttpMethod::kGet, "stay"},
      {"too_many", "/loop", false, HttpMethod::kGet, ""},
      {"head", "/respond?body=unseen", false, HttpMethod::kHead, ""},
      {"partial", "/drop", false, HttpMethod::kGet, "0123456789"},
      {"no_response", "/drop?phase=head", false, HttpMethod::kGet, "", -2, false},
      // a redirect whose connection breaks inside its body: that body is the answer
      {"broken_redirect",
       "/raw?data=" + pct("HTTP/1.1 302 Moved\r\nLocation: /echo\r\nContent-Length: 50\r\n\r\nabc"), false,
       HttpMethod::kGet, "abc"},
      {"informational_first",
       "/raw?data=" + pct("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
       false, HttpMethod::kGet, "ok", 2},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    FetchParams p;
    p.noRedirect = c.noRedirect;
    p.method = c.method;
    std::string wantError;
    Text wantHead;
    p.error = &wantError;
    p.responseHeaders = &wantHead;
    const Bytes want = fetchPage(server->url(c.path), p);

    std::string error;
    Text head;
    p.error = &error;
    p.responseHeaders = &head;
    Recorder got;
    streamPage(server->url(c.path), p, got);

    EXPECT_EQ(got.body, want.view());
    if (!c.body.empty()) {
      EXPECT_EQ(got.body, c.body);
    }
    EXPECT_EQ(error, wantError);
    EXPECT_EQ(head, wantHead);
    EXPECT_EQ(got.begins, c.begins ? 1 : 0);
    if (c.begins) {
      EXPECT_EQ(got.head, head.view());
    }
    EXPECT_FALSE(got.beganAfterPieces);
    EXPECT_FALSE(got.emptyPiece);
    if (c.length != -2) {
      EXPECT_EQ(got.length, c.length);
    }
  }
}

// The head is written, and the pieces come, while the server is still
// sending: a receiver that has seen enough ends a transfer that would stall
// for a minute at once, with its own reason.
TEST_F(Stream, ReceiverStopsARunningTransfer) {
  Recorder got;
  got.stopAfter = 1;
  std::string error;
  FetchParams p;
  p.error = &error;
  streamPage(server->url("/stall?phase=during&seconds=60"), p, got);
  EXPECT_EQ(got.body, "01234");
  EXPECT_EQ(got.pieces.size(), 1u);
  EXPECT_EQ(error, "the receiver of the body stopped the transfer");
  EXPECT_EQ(got.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got.head;
}

// A receiver that refuses at the head stops before any piece.
TEST_F(Stream, ReceiverMayRefuseAtTheHead) {
  struct Refuser : Recorder {
    bool begin(std::string_view h, long long l) override {
      Recorder::begin(h, l);
      return false;
    }
  } got;
  std::string error;
  FetchParams p;
  p.error = &error;
  streamPage(server->url("/large?size=3000000"), p, got);
  EXPECT_EQ(got.begins, 1);
  EXPECT_TRUE(got.pieces.empty());
  EXPECT_EQ(error, "the receiver of the body stopped the transfer");
}

}  // namespace
}  // namespace srcpick
