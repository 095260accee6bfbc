#include "http/url.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace srcpick {
namespace {

struct PlainCase {
  std::string_view url, host, hostWithPort, mainDomain;
  int port;
  std::string_view path;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << testing::PrintToString(c.url); }

class UrlPlain : public testing::TestWithParam<PlainCase> {};

TEST_P(UrlPlain, HostPortPath) {
  const auto& c = GetParam();
  EXPECT_EQ(urlHost(c.url), c.host);
  EXPECT_EQ(urlHost(c.url, std::nullopt, true), c.hostWithPort);
  EXPECT_EQ(urlHost(c.url, true), c.mainDomain);
  EXPECT_EQ(urlPort(c.url), c.port);
  EXPECT_EQ(urlPath(c.url), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlPlain,
    testing::Values(
        PlainCase{"http://a.host.tld/x/y?q=1", "a.host.tld", "a.host.tld", "host.tld", 80, "/x/y?q=1"},
        PlainCase{"HTTPS://Sub.Host.Tld:444/P?Q=1", "sub.host.tld", "sub.host.tld:444", "host.tld", 444,
                  "/P?Q=1"},
        PlainCase{"sub.host.tld", "sub.host.tld", "sub.host.tld", "host.tld", 80, "/"},
        PlainCase{"sub.host.tld:81/p", "sub.host.tld", "sub.host.tld:81", "host.tld", 81, "/p"},
        PlainCase{"http://a.host.tld:81", "a.host.tld", "a.host.tld:81", "host.tld", 81, "/"},
        PlainCase{"https://a.host.tld", "a.host.tld", "a.host.tld", "host.tld", 443, "/"},
        PlainCase{"http://10.0.0.5/a", "10.0.0.5", "10.0.0.5", "0.5", 80, "/a"},
        // a query or fragment ends the host; the path is then "/" and what follows
        PlainCase{"http://host.tld?x=1", "host.tld", "host.tld", "host.tld", 80, "/?x=1"},
        PlainCase{"http://h.tld:81#top/x", "h.tld", "h.tld:81", "h.tld", 81, "/#top/x"},
        PlainCase{"http://127.0.0.1:81?next=/admin", "127.0.0.1", "127.0.0.1:81", "0.1", 81, "/?next=/admin"},
        PlainCase{"localhost", "localhost", "localhost", "localhost", 80, "/"},
        PlainCase{"", "", "", "", 80, "/"},
        // A trailing "/" stays part of the path; the port of a bare ':' is toInt("").
        PlainCase{"http://h.tld/", "h.tld", "h.tld", "h.tld", 80, "/"},
        PlainCase{"http://h.tld:/x", "h.tld", "h.tld:", "h.tld", 0, "/x"},
        // Another scheme gets "http://" in front and is read from there.
        PlainCase{"ftp://h.tld/x", "ftp", "ftp:", "ftp", 0, "//h.tld/x"},
        // "http://" is a scheme only at the start
        PlainCase{"see http://h.tld/x", "see http", "see http:", "see http", 0, "//h.tld/x"},
        PlainCase{"a.tld/r?u=http://b.tld/x", "a.tld", "a.tld", "a.tld", 80, "/r?u=http://b.tld/x"},
        PlainCase{"httpsite.tld/x", "httpsite.tld", "httpsite.tld", "httpsite.tld", 80, "/x"},
        // user information before the last '@' is no part of the host
        PlainCase{"http://user:pw@Site.tld/x", "site.tld", "site.tld", "site.tld", 80, "/x"},
        PlainCase{"http://127.0.0.1:8@evil.tld/x", "evil.tld", "evil.tld", "evil.tld", 80, "/x"},
        PlainCase{"http://a@b@c.tld:82", "c.tld", "c.tld:82", "c.tld", 82, "/"},
        PlainCase{"http://h.tld/x@y.tld", "h.tld", "h.tld", "h.tld", 80, "/x@y.tld"},
        // IPv6 literals
        PlainCase{"http://[::1]:8080/", "[::1]", "[::1]:8080", "[::1]", 8080, "/"},
        PlainCase{"https://[2001:DB8::1]", "[2001:db8::1]", "[2001:db8::1]", "[2001:db8::1]", 443, "/"},
        // a port is 0..65535 in digits, else -1
        PlainCase{"h.tld:65535", "h.tld", "h.tld:65535", "h.tld", 65535, "/"},
        PlainCase{"h.tld:65536", "h.tld", "h.tld:65536", "h.tld", -1, "/"},
        PlainCase{"h.tld:8o/", "h.tld", "h.tld:8o", "h.tld", -1, "/"},
        PlainCase{"h.tld:-1/", "h.tld", "h.tld:-1", "h.tld", -1, "/"},
        // leading zeros are read as a number; 0 written out is no port
        PlainCase{"http://h.tld:0080/x", "h.tld", "h.tld:0080", "h.tld", 80, "/x"},
        PlainCase{"http://h.tld:0/x", "h.tld", "h.tld:0", "h.tld", -1, "/x"},
        // a backslash is '/' in an http address: it ends the host and joins the path
        PlainCase{"http://127.0.0.1:81\\@evil.tld/echo", "127.0.0.1", "127.0.0.1:81", "0.1", 81,
                  "/@evil.tld/echo"},
        PlainCase{"HTTPS:\\\\H.tld\\a\\b?c\\d", "h.tld", "h.tld", "h.tld", 443, "/a/b?c\\d"}));

struct SuffixCase {
  std::string_view url;
  int suffixDots;
  std::string_view mainDomain, withoutMain, withoutMainWithPort;
};

void PrintTo(const SuffixCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.url) << " " << testing::PrintToString(c.suffixDots);
}

class UrlSuffix : public testing::TestWithParam<SuffixCase> {};

TEST_P(UrlSuffix, CountsDotsFromTheRight) {
  const auto& c = GetParam();
  EXPECT_EQ(urlHost(c.url, true, std::nullopt, c.suffixDots), c.mainDomain);
  EXPECT_EQ(urlHost(c.url, false, std::nullopt, c.suffixDots), c.withoutMain);
  EXPECT_EQ(urlHost(c.url, false, true, c.suffixDots), c.withoutMainWithPort);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlSuffix,
    testing::Values(SuffixCase{"a.b.c.host.tld", 0, "tld", "host.tld", "host.tld"},
                    SuffixCase{"a.b.c.host.tld", 1, "host.tld", "c.host.tld", "c.host.tld"},
                    SuffixCase{"a.b.c.host.tld", 2, "c.host.tld", "b.c.host.tld", "b.c.host.tld"},
                    SuffixCase{"w2.a.host.co.tld:81", 1, "co.tld", "host.co.tld", "host.co.tld:81"},
                    SuffixCase{"w2.a.host.co.tld:81", 2, "host.co.tld", "a.host.co.tld", "a.host.co.tld:81"},
                    SuffixCase{"host.tld", 1, "host.tld", "host.tld", "host.tld"},
                    SuffixCase{"host.tld.", 0, "tld.", "host.tld.", "host.tld."},
                    SuffixCase{"https://A.B.Host.TLD/p.q", 1, "host.tld", "b.host.tld", "b.host.tld"},
                    SuffixCase{"a.b.c.host.tld", -4, "tld", "host.tld", "host.tld"},
                    // A huge count ends as soon as the dots run out.
                    SuffixCase{"a.b.c.host.tld", 2147483647, "a.b.c.host.tld", "a.b.c.host.tld",
                               "a.b.c.host.tld"}));

TEST(UrlOddInput, NeverFailsAndStaysBounded) {
  const std::string dots(1000, '.');
  EXPECT_EQ(urlHost(dots, true), ".");
  EXPECT_EQ(urlPath("http://" + dots + "/x"), "/x");
  const std::string longUrl = "http://h.tld/" + std::string(100000, 'a');
  EXPECT_EQ(urlPath(longUrl).size(), 100001u);
  EXPECT_EQ(urlHost("http://H.TLD\r\nX: y/", std::nullopt, true), "h.tld\r\nx: y");
  EXPECT_EQ(urlPort("http://h.tld:99999999999/"), -1);
  EXPECT_EQ(urlPort("http://h.tld:4294967377/"), -1);  // once wrapped round to 81
}

}  // namespace
}  // namespace srcpick
