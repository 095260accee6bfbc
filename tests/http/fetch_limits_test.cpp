// fetchPage against servers that send too much: bodies over the cap (as sent,
// chunked, or small on the wire and huge once decoded), codings nobody asked
// for, and header lines longer than libcurl holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "http/fetch.h"
#include "http/internal/head_parser.h"
#include "support/test_servers.h"
#include "support/wire.h"

namespace srcpick {
namespace {

using test::parseWire;
using test::str;

class FetchLimits : public testing::Test {
 protected:
  static void SetUpTestSuite() { server = test::HttpServer::start(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override { ASSERT_TRUE(server) << "the test server (http_server.py) did not start"; }

  static inline std::unique_ptr<test::HttpServer> server;
};

// The bytes /large sends: byte i is i % 251.
std::string pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i % 251);
  return out;
}

// ---- the body cap: every body byte counts, after decoding

struct CapCase {
  const char* name;
  std::string path;
  long long cap;
  std::string error;       // "" none
  std::size_t fullSize;    // the whole body's size
  std::size_t keptAtMost;  // the body that comes back holds at most this
  bool zeros;              // the body is zero bytes (else /large's pattern)
};

class FetchBodyCap : public FetchLimits, public testing::WithParamInterface<CapCase> {};

TEST_P(FetchBodyCap, StopsAtTheCap) {
  const CapCase& c = GetParam();
  std::string error = "stale";
  FetchParams p;
  p.error = &error;
  p.maxFileSize = c.cap;
  const Bytes body = fetchPage(server->url(c.path), p);
  EXPECT_EQ(error, c.error);
  EXPECT_LE(body.size(), c.keptAtMost);
  // What came is the body's beginning, decoded.
  EXPECT_EQ(str(body), c.zeros ? std::string(body.size(), '\0') : pattern(body.size()));
  if (c.error.empty()) {
    EXPECT_EQ(body.size(), c.fullSize);
  }
}

constexpr long long kMiB = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Table, FetchBodyCap,
    testing::Values(
        CapCase{"ExactlyTheCap", "/large?size=4096", 4096, "", 4096, 4096, false},
        // announced over the cap: refused before a byte is kept
        CapCase{"LengthOverTheCap", "/large?size=4097", 4096, "body over 4096 bytes", 4097, 0, false},
        CapCase{"ChunkedOverTheCap", "/large?size=3000000&chunked=1", kMiB, "body over 1048576 bytes",
                3000000, kMiB, false},
        CapCase{"ZeroIsNoLimit", "/large?size=3000000&chunked=1", 0, "", 3000000, 3000000, false},
        // 512 MiB of zeros, a few hundred KB on the wire
        CapCase{"GzipTransferEncodingBomb", "/zeros?size=536870912&te=1", kMiB,
                "decoded body over 1048576 bytes", 536870912, kMiB, true},
        CapCase{"GzipContentEncodingBomb", "/zeros?size=536870912", kMiB, "decoded body over 1048576 bytes",
                536870912, kMiB, true},
        CapCase{"DeflateContentEncodingBomb", "/zeros?size=536870912&coding=deflate", kMiB,
                "decoded body over 1048576 bytes", 536870912, kMiB, true},
        // a coding nobody asked for is undone, as browsers undo it
        CapCase{"UnaskedGzipIsDecoded", "/zeros?size=5000", kMiB, "", 5000, 5000, true},
        CapCase{"UnaskedDeflateIsDecoded", "/zeros?size=5000&coding=deflate", kMiB, "", 5000, 5000, true}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Accept-Encoding on the wire

struct EncodingCase {
  const char* name;
  bool compressed;
  const char* headers;
  std::vector<std::string> sent;  // the Accept-Encoding lines that go out, in any case
};

class FetchAcceptEncoding : public FetchLimits, public testing::WithParamInterface<EncodingCase> {};

TEST_P(FetchAcceptEncoding, GoesOutOnlyWhenAsked) {
  const EncodingCase& c = GetParam();
  Text headers(c.headers);
  FetchParams p;
  p.compressed = c.compressed;
  p.headers = &headers;
  static_cast<void>(fetchPage(server->url("/echo"), p));
  const auto all = server->requests();
  ASSERT_FALSE(all.empty());
  std::vector<std::string> sent;
  for (const std::string& line : parseWire(all.back()).headers) {
    std::string name = line.substr(0, line.find(':'));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (name == "accept-encoding") sent.push_back(line);
  }
  EXPECT_EQ(sent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FetchAcceptEncoding,
    testing::Values(EncodingCase{"NotAsked", false, "", {}},
                    EncodingCase{"Compressed", true, "", {"Accept-Encoding: deflate, gzip, br, zstd"}},
                    EncodingCase{"CallersOwnLine", false, "accept-encoding: br", {"accept-encoding: br"}}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- header lines longer than libcurl holds

struct HeaderLineCase {
  const char* name;
  std::string path;
  std::string error;
};

class FetchHeaderLine : public FetchLimits, public testing::WithParamInterface<HeaderLineCase> {};

TEST_P(FetchHeaderLine, EndsWithItsReason) {
  const HeaderLineCase& c = GetParam();
  std::string error = "stale";
  FetchParams p;
  p.error = &error;
  const Bytes body = fetchPage(server->url(c.path), p);
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(str(body), c.error.empty() ? "ok" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, FetchHeaderLine,
    testing::Values(HeaderLineCase{"JustHeld", "/long-header?size=100000", ""},
                    HeaderLineCase{"JustOver", "/long-header?size=102400", "header line over 102400 bytes"},
                    HeaderLineCase{"Megabyte", "/long-header?size=1000000", "header line over 102400 bytes"},
                    HeaderLineCase{"LongLocation", "/long-header?size=200000&name=Location&status=302",
                                   "header line over 102400 bytes"}),
    [](const auto& test) { return std::string(test.param.name); });

// An endless head ends at libcurl's bound of the whole head.
TEST_F(FetchLimits, AnEndlessHeadEnds) {
  std::string error;
  FetchParams p;
  p.error = &error;
  EXPECT_EQ(fetchPage(server->url("/flood?part=head"), p).size(), 0u);
  EXPECT_NE(error.find("Too large response headers"), std::string::npos) << error;
}

// ---- which heads announce a coding that is undone

TEST(DecodedBody, ReadsBothEncodingHeaders) {
  const struct {
    std::string_view head;
    bool decoded;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n", true},
      {"HTTP/1.1 200 OK\r\ncontent-encoding:  BR \r\n", true},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\n", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", false},
      {"HTTP/1.1 200 OK\r\nX-Content-Encoding: gzip\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(decodedBody(c.head), c.decoded) << c.head;
}

}  // namespace
}  // namespace srcpick
