// Host names as browsers read them: the ASCII form of every spelling, and
// what goes on the wire through a proxy (the raw test server plays it, so
// every byte it is sent is recorded and no name needs to resolve).
#include "http/host_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http/fetch.h"
#include "http/url.h"
#include "support/test_servers.h"
#include "support/wire.h"

namespace srcpick {
namespace {

struct HostCase {
  const char* name;
  std::string_view typed;  // UTF-8
  std::string_view ascii;  // "" when refused
  std::string_view error;  // a part of the reason
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class AsciiHostTable : public testing::TestWithParam<HostCase> {};

TEST_P(AsciiHostTable, AsTheUrlStandardReadsIt) {
  const HostCase& c = GetParam();
  const AsciiHost got = asciiHost(c.typed);
  EXPECT_EQ(got.host, c.ascii);
  if (c.error.empty()) {
    EXPECT_EQ(got.error, "");
  } else {
    EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AsciiHostTable,
    testing::Values(HostCase{"Ascii", "a.host.tld", "a.host.tld", ""},
                    HostCase{"MixedCase", "Sub.HOST.Tld", "sub.host.tld", ""},
                    HostCase{"Umlaut", "M\xC3\x9CNCHEN.de", "xn--mnchen-3ya.de", ""},
                    HostCase{"SharpSNotTransitional", "fa\xC3\x9F.example", "xn--fa-hia.example", ""},
                    HostCase{"Chinese", "\xE4\xB8\xAD\xE6\x96\x87.com", "xn--fiq228c.com", ""},
                    HostCase{"Japanese", "\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",
                             "xn--r8jz45g.xn--zckzah", ""},
                    HostCase{"FullWidth", "\xEF\xBC\xA5\xEF\xBD\x98\xEF\xBC\x8E\xEF\xBD\x83\xEF\xBD\x8F",
                             "ex.co", ""},
                    HostCase{"ZeroWidthSpaceRemoved", "GOO\xE2\x80\x8Bgoo.com", "googoo.com", ""},
                    HostCase{"AceKept", "XN--MNCHEN-3YA.DE", "xn--mnchen-3ya.de", ""},
                    HostCase{"AceBadPunycode", "xn--a.example", "", "xn-- label"},
                    HostCase{"AceHidingAJoiner", "xn--1ug.example", "", "joiner"},
                    HostCase{"AceOfAscii", "xn--abc-.example", "", "xn-- label"},
                    HostCase{"BidiMixed",
                             "\xD7\x90"
                             "a.example",
                             "", "Bidi"},
                    HostCase{"HyphensAllowed", "-a-.example", "-a-.example", ""},
                    HostCase{"UnderscoreAllowed", "my_host.tld", "my_host.tld", ""},
                    HostCase{"PercentDecoded", "h%41.tld", "ha.tld", ""},
                    HostCase{"PercentZero", "h%00.tld", "", "control character"},
                    HostCase{"Space", "a b.tld", "", "control character"},
                    HostCase{"Caret", "a^b.tld", "", "'^'"}, HostCase{"PercentLeft", "a%zz.tld", "", "'%'"},
                    HostCase{"MappedAway", "\xE2\x80\x8B", "", "empty once mapped"},
                    HostCase{"BadUtf8", "h\xC0.tld", "", "not valid UTF-8"},
                    HostCase{"Empty", "", "", "no host name"}, HostCase{"Ipv4", "127.0.0.1", "127.0.0.1", ""},
                    HostCase{"Ipv4Hex", "0x7f.1", "127.0.0.1", ""},
                    HostCase{"Ipv4Octal", "0177.0.0.01", "127.0.0.1", ""},
                    HostCase{"Ipv4Number", "2130706433", "127.0.0.1", ""},
                    HostCase{"Ipv4TrailingDot", "127.0.0.1.", "127.0.0.1", ""},
                    HostCase{"Ipv4TooBig", "1.2.3.256", "", "not a valid IPv4 address"},
                    HostCase{"Ipv4FiveParts", "1.2.3.4.5", "", "not a valid IPv4 address"},
                    HostCase{"EndsInBadNumber", "foo.09", "", "not a valid IPv4 address"},
                    HostCase{"Ipv6", "[2001:DB8::1]", "[2001:db8::1]", ""},
                    HostCase{"Ipv6Unclosed", "[::1", "", "not a valid IPv6 address"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AddressFromUtf8, MapsTheHostBeforeAnythingElse) {
  EXPECT_EQ(addressFromUtf8("http://M\xC3\x9CNCHEN.de/x"), "http://xn--mnchen-3ya.de/x");
  EXPECT_EQ(addressFromUtf8("https://u:p\xC3\xA9@fa\xC3\x9F.example:0443/\xE4\xB8\xAD?q#f"),
            "https://u:p%C3%A9@xn--fa-hia.example:0443/%E4%B8%AD?q#f");
  // a character outside code page 936 never becomes '?' (which would start the query)
  EXPECT_EQ(addressFromUtf8("http://\xF0\x9F\x98\x80.tld/"), "http://xn--e28h.tld/");
  std::string error;
  EXPECT_EQ(addressFromUtf8("http://xn--a.example/", &error), "");
  EXPECT_NE(error.find("xn-- label"), std::string::npos);
  // another scheme is left for addressError to refuse
  EXPECT_EQ(addressFromUtf8("ftp://h\xC3\xA9/", &error), "ftp://h%C3%A9/");
  EXPECT_EQ(error, "");
}

// ---- on the wire, through a proxy

struct WireCase {
  const char* name;
  std::string_view typed;        // UTF-8, as a terminal gives it
  std::string_view requestLine;  // "" when refused: nothing is sent
  std::string_view host, referer, error;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class HostOnTheWire : public testing::TestWithParam<WireCase> {
 protected:
  static void SetUpTestSuite() { proxy = test::HttpServer::start(); }
  static void TearDownTestSuite() { proxy.reset(); }
  static inline std::unique_ptr<test::HttpServer> proxy;
};

TEST_P(HostOnTheWire, GoesWhereTheUrlStandardSays) {
  ASSERT_TRUE(proxy) << "the test server (playing the proxy) did not start";
  const WireCase& c = GetParam();
  const std::size_t before = proxy->requests().size();
  std::string error;
  const Text address = addressFromUtf8(c.typed, &error);
  if (error.empty()) {
    FetchParams p;
    p.proxy = Text("127.0.0.1:" + std::to_string(proxy->port()));
    p.error = &error;
    static_cast<void>(fetchPage(address, p));
  }
  const auto all = proxy->requests();
  if (c.requestLine.empty()) {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(all.size(), before) << "a refused address reached the wire";
    return;
  }
  if (c.error.empty()) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  ASSERT_EQ(all.size(), before + 1);
  const test::WireRequest w = test::parseWire(all.back());
  EXPECT_EQ(w.requestLine, c.requestLine);
  const auto header = [&](std::string_view name) {
    for (const std::string& line : w.headers) {
      if (line.starts_with(std::string(name) + ": ")) return line.substr(name.size() + 2);
    }
    return std::string();
  };
  EXPECT_EQ(header("Host"), c.host);
  EXPECT_EQ(header("Referer"), c.referer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostOnTheWire,
    testing::Values(
        WireCase{"Umlaut", "http://M\xC3\x9CNCHEN.de/x", "GET http://xn--mnchen-3ya.de/x HTTP/1.1",
                 "xn--mnchen-3ya.de", "http://xn--mnchen-3ya.de/x", ""},
        WireCase{"SharpS", "http://fa\xC3\x9F.example/", "GET http://xn--fa-hia.example/ HTTP/1.1",
                 "xn--fa-hia.example", "http://xn--fa-hia.example/", ""},
        // the tunnel is asked for the ASCII form too (this proxy refuses it)
        WireCase{"SharpSTunnel", "https://fa\xC3\x9F.example/", "CONNECT xn--fa-hia.example:443 HTTP/1.1",
                 "xn--fa-hia.example:443", "", "CONNECT"},
        WireCase{"Chinese", "http://\xE4\xB8\xAD\xE6\x96\x87.com/", "GET http://xn--fiq228c.com/ HTTP/1.1",
                 "xn--fiq228c.com", "http://xn--fiq228c.com/", ""},
        WireCase{"ZeroWidth", "http://GOO\xE2\x80\x8Bgoo.com/", "GET http://googoo.com/ HTTP/1.1",
                 "googoo.com", "http://googoo.com/", ""},
        WireCase{"FullWidthDots",
                 "http://a\xEF\xBC\x8E"
                 "b\xE3\x80\x82tld/",
                 "GET http://a.b.tld/ HTTP/1.1", "a.b.tld", "http://a.b.tld/", ""},
        WireCase{"LeadingZeroPort", "http://f.example:0080/c", "GET http://f.example/c HTTP/1.1", "f.example",
                 "http://f.example:0080/c", ""},
        WireCase{"OtherPort", "http://F.example:81/c", "GET http://f.example:81/c HTTP/1.1", "f.example:81",
                 "http://f.example:81/c", ""},
        WireCase{"HexIpv4", "http://0x7f.1:9/c", "GET http://127.0.0.1:9/c HTTP/1.1", "127.0.0.1:9",
                 "http://127.0.0.1:9/c", ""},
        WireCase{"UserInfoNeverInTheReferer", "http://u:p@h.tld/a#f", "GET http://h.tld/a HTTP/1.1", "h.tld",
                 "http://h.tld/a", ""},
        WireCase{"PortZero", "http://f.example:0/c", "", "", "", "not a number from 1 to 65535"},
        WireCase{"PortTooBig", "http://f.example:65536/c", "", "", "", "not a number from 1 to 65535"},
        WireCase{"BadPunycode", "http://xn--a.example/", "", "", "", "xn-- label"},
        WireCase{"HiddenJoiner", "http://xn--1ug.example/", "", "", "", "joiner"},
        WireCase{"Ftp", "ftp://user:pw@127.0.0.1/x", "", "", "", "scheme ftp is not supported"},
        WireCase{"NoHost", "http:///", "", "", "", "no host name"},
        WireCase{"ZeroInPassword", "http://us%40er:p%3Aw%00d@h.tld/", "", "", "", "zero byte"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace srcpick
