#include "http/internal/request_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "http/internal/plan.h"

namespace srcpick {
namespace {

struct TargetCase {
  std::string_view path, target;
};

class RequestTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(RequestTarget, EncodesOnlyWhatMayNotStandRaw) {
  EXPECT_EQ(requestTarget(GetParam().path), GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestTarget,
    testing::Values(TargetCase{"/", "/"}, TargetCase{"/a b", "/a%20b"}, TargetCase{"/x?q=1#frag", "/x?q=1"},
                    TargetCase{"/#only", "/"}, TargetCase{"/a?b#c#d", "/a?b"},
                    // typed escapes, reserved characters and dot segments go out as typed
                    TargetCase{"/%41%zz%", "/%41%zz%"}, TargetCase{"/../a/./b//c", "/../a/./b//c"},
                    TargetCase{"/a\"<>\\^`{|}", "/a\"<>\\^`{|}"},
                    TargetCase{"/p?a=1&b=/c:d@e", "/p?a=1&b=/c:d@e"},
                    // controls are escaped, CR and LF are dropped
                    TargetCase{"/a\tb\x7F\x01", "/a%09b%7F%01"},
                    TargetCase{"/a\r\nHost: evil", "/aHost:%20evil"},
                    // 936 text goes out as UTF-8: 中文
                    TargetCase{"/\xD6\xD0\xCE\xC4?q=\xD6\xD0", "/%E4%B8%AD%E6%96%87?q=%E4%B8%AD"},
                    // a lone lead byte at the end is no character: U+FFFD
                    TargetCase{"/a\xD6", "/a%EF%BF%BD"}));

struct HostCase {
  std::string_view host;
  bool usable;
};

class HostName : public testing::TestWithParam<HostCase> {};

TEST_P(HostName, TellsConnectableHostsApart) { EXPECT_EQ(isHostName(GetParam().host), GetParam().usable); }

INSTANTIATE_TEST_SUITE_P(Table, HostName,
                         testing::Values(HostCase{"a.host.tld", true}, HostCase{"10.0.0.5", true},
                                         HostCase{"my_host-1.tld.", true}, HostCase{"\xD6\xD0.tld", true},
                                         HostCase{"", false}, HostCase{"host.tld?x=1", false},
                                         HostCase{"host.tld#top", false}, HostCase{"user@host", false},
                                         HostCase{"a b", false}, HostCase{"a\r\nb", false},
                                         HostCase{"[", false}, HostCase{"a%2e", false},
                                         // IPv6 literals only in brackets, hex digits, ':' and '.'
                                         HostCase{"[::1]", true}, HostCase{"[::ffff:1.2.3.4]", true},
                                         HostCase{"::1", false}, HostCase{"[::1", false},
                                         HostCase{"[]", false}, HostCase{"[::1]x", false},
                                         HostCase{"[::1%25eth0]", false}, HostCase{"[g::1]", false}));

// Proxy texts: what each scheme gets ("" direct), or the error that stops
// the request before anything is sent.
struct ProxyCase {
  std::string_view proxy, http, https, error;
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << testing::PrintToString(c.proxy); }

class ParseProxies : public testing::TestWithParam<ProxyCase> {};

TEST_P(ParseProxies, NeverFailOpen) {
  const ProxyChoice choice = parseProxies(GetParam().proxy);
  EXPECT_EQ(choice.error, GetParam().error);
  EXPECT_EQ(choice.http, GetParam().http);
  EXPECT_EQ(choice.https, GetParam().https);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseProxies,
    testing::Values(ProxyCase{"", "", "", ""}, ProxyCase{"  ; ", "", "", ""},
                    ProxyCase{"127.0.0.2:3128", "http://127.0.0.2:3128", "http://127.0.0.2:3128", ""},
                    // the scheme forms, alone and in lists: a named entry wins wherever it stands
                    ProxyCase{"http=127.0.0.2:3128", "http://127.0.0.2:3128", "", ""},
                    ProxyCase{"https=b:2", "", "http://b:2", ""},
                    ProxyCase{"http=a:1;https=b:2", "http://a:1", "http://b:2", ""},
                    ProxyCase{"HTTP=a:1 https=b:2", "http://a:1", "http://b:2", ""},
                    ProxyCase{"a:1 https=b:2", "http://a:1", "http://b:2", ""},
                    ProxyCase{"https=b:2;a:1", "http://a:1", "http://b:2", ""},
                    ProxyCase{"a:1 c:3", "http://a:1", "http://a:1", ""},
                    ProxyCase{"ftp=f:1 a:1", "http://a:1", "http://a:1", ""},
                    ProxyCase{"http=[::1]:8080", "http://[::1]:8080", "", ""},
                    ProxyCase{"socks5://c:3", "socks5://c:3", "socks5://c:3", ""},
                    ProxyCase{"https=http://b:2/", "", "http://b:2", ""},
                    // anything else stops the request
                    ProxyCase{"a", "", "", "proxy entry 'a' is not host:port"},
                    ProxyCase{"a:b", "", "", "proxy entry 'a:b' is not host:port"},
                    ProxyCase{"a:0", "", "", "proxy entry 'a:0' is not host:port"},
                    ProxyCase{"a:65536", "", "", "proxy entry 'a:65536' is not host:port"},
                    ProxyCase{"http=http=a:1", "", "", "proxy entry 'http=http=a:1' is not host:port"},
                    ProxyCase{"a:1 socks=s:1", "", "", "proxy entry 'socks=s:1' is not host:port"},
                    ProxyCase{"gopher://g:1", "", "", "proxy entry 'gopher://g:1' is not host:port"},
                    ProxyCase{"http=", "", "", "proxy entry 'http=' is not host:port"},
                    ProxyCase{"u@a:1", "", "", "proxy entry 'u@a:1' is not host:port"}));

struct RefererCase {
  std::string_view url, referer;
};

class RefererFor : public testing::TestWithParam<RefererCase> {};

TEST_P(RefererFor, CarriesNoUserInformationOrFragment) {
  EXPECT_EQ(refererFor(GetParam().url), GetParam().referer);
}

INSTANTIATE_TEST_SUITE_P(Table, RefererFor,
                         testing::Values(RefererCase{"http://h.tld/x?q=1", "http://h.tld/x?q=1"},
                                         RefererCase{"h.tld/x", "h.tld/x"},
                                         RefererCase{"HTTP://user:pw@h.tld/x", "HTTP://h.tld/x"},
                                         RefererCase{"user:pw@h.tld:81/x#top", "h.tld:81/x"},
                                         RefererCase{"http://h.tld/x#a@b", "http://h.tld/x"},
                                         RefererCase{"http://h.tld/a\tb\x01\x7F c",
                                                     "http://h.tld/a%09b%01%7F c"},
                                         RefererCase{"http://h.tld/a\r\nX: 1", "http://h.tld/aX: 1"},
                                         RefererCase{"http://h.tld/\xD6\xD0", "http://h.tld/\xD6\xD0"}));

TEST(HeaderLines, CutAtEveryCrLfWhateverStandsBefore) {
  // the last byte of a UTF-8 character (0xA3) would lead a 936 character
  EXPECT_EQ(
      headerLines("Set-Cookie: name=\xE7\x8E\x8B\r\nX-Trace: abc\r\nSet-Cookie: sid=7\r\n"),
      (std::vector<std::string_view>{"Set-Cookie: name=\xE7\x8E\x8B", "X-Trace: abc", "Set-Cookie: sid=7"}));
  EXPECT_EQ(headerLines("a\r\n\r\nb"), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_TRUE(headerLines("").empty());
}

struct AgentCase {
  std::string_view headers, agent;
};

class UserAgent : public testing::TestWithParam<AgentCase> {};

TEST_P(UserAgent, ComesFromTheHeaderBlock) { EXPECT_EQ(userAgentFor(GetParam().headers), GetParam().agent); }

INSTANTIATE_TEST_SUITE_P(
    Table, UserAgent,
    testing::Values(AgentCase{"", kDefaultUserAgent}, AgentCase{"Accept: x", kDefaultUserAgent},
                    AgentCase{"User-Agent: Tool/1\r\nAccept: x", "Tool/1"},
                    AgentCase{"Accept: x\r\nUser-Agent:  Tool/1 \r\n", "Tool/1"},
                    // no CR LF after the line: the first value of the block
                    AgentCase{"Accept: x\r\nUser-Agent: Tool/1", "x\r\nUser-Agent: Tool/1"},
                    // spelled in another case: the first value of the block
                    AgentCase{"user-agent: low\r\nAccept: x", "low\r\nAccept: x"},
                    AgentCase{"User-Agent:\r\nAccept: x", "\r\nAccept: x"},
                    // a value that ends in a byte of 0x80 or more still ends at its CR LF
                    AgentCase{"User-Agent: T/\xE7\x8E\x8B\r\nAccept: x", "T/\xE7\x8E\x8B"}));

TEST(HeaderBlock, CallerLinesGoOutAsLibcurlSendsThem) {
  const HeaderBlock b = completeHeaders("A: 1\r\n\r\nNoColon\r\n: nameless\r\nEmpty:  \r\nB: x\ny", "u", "");
  EXPECT_EQ(b.wireLines,
            (std::vector<std::string>{"A: 1", "Empty;", "B: x y", "Accept: */*", "Referer: u",
                                      "Accept-Language: zh-cn",
                                      "Content-Type: application/x-www-form-urlencoded", "Expect:"}));
}

TEST(HeaderBlock, DefaultsFromTheAddressStayOneLine) {
  const HeaderBlock b = completeHeaders("", "http://h/\r\nX-Injected: 1", "a=1\r\nX-Too: 2");
  EXPECT_EQ(b.block,
            "Accept: */*\r\nReferer: http://h/\r\nX-Injected: 1\r\nAccept-Language: zh-cn\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nCookie: a=1\r\nX-Too: 2");
  for (const std::string& line : b.wireLines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_FALSE(line.starts_with("X-")) << line;
  }
}

TEST(CollectCookies, TakesEveryLineThatMentionsSetCookie) {
  EXPECT_EQ(collectCookies("HTTP/1.1 200 OK\r\nSet-Cookie: lang=zh; path=/; HttpOnly\r\n"
                           "Set-Cookie: view=list\r\nContent-Type: text/html\r\n"),
            "lang=zh; view=list");
  // mentioned inside another header without a ';': the whole trimmed line
  EXPECT_EQ(collectCookies("HTTP/1.1 200 OK\r\nX-Note: see Set-Cookie below\r\n"),
            "X-Note: see Set-Cookie below");
  EXPECT_EQ(collectCookies("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"), "");
  // a UTF-8 value does not swallow the next line
  EXPECT_EQ(collectCookies("HTTP/1.1 200 OK\r\nSet-Cookie: name=\xE7\x8E\x8B\r\nX-Trace: abc\r\n"
                           "Set-Cookie: sid=7\r\n"),
            "name=\xE7\x8E\x8B; sid=7");
  EXPECT_EQ(collectCookies(""), "");
}

struct PlanCase {
  const char* name;
  std::string_view url;
  HttpMethod method;
  std::string_view target;  // "" when the plan fails
  std::string_view error;
  HttpMethod planned;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanRequest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanRequest, GivesTheAddressForLibcurl) {
  const PlanCase& c = GetParam();
  const RequestPlan plan = planRequest(c.url, c.method, "", "", "");
  EXPECT_EQ(plan.error, c.error);
  EXPECT_EQ(plan.target, c.target);
  if (c.error.empty()) {
    EXPECT_EQ(plan.method, c.planned);
    EXPECT_EQ(plan.agent, kDefaultUserAgent);
  }
}

constexpr std::string_view kBadPort = "the port in the address is not a number from 1 to 65535";

INSTANTIATE_TEST_SUITE_P(
    Table, PlanRequest,
    testing::Values(
        PlanCase{"NoScheme", "a.host.tld/x", HttpMethod::kGet, "http://a.host.tld:80/x", "",
                 HttpMethod::kGet},
        PlanCase{"Https", "HTTPS://A.Tld", HttpMethod::kPost, "https://a.tld:443/", "", HttpMethod::kPost},
        PlanCase{"EmptyPortIsDefault", "https://a.tld:/p q", HttpMethod::kHead, "https://a.tld:443/p%20q", "",
                 HttpMethod::kHead},
        PlanCase{"PortZeroRefused", "https://a.tld:0/", HttpMethod::kGet, "", kBadPort, HttpMethod::kGet},
        PlanCase{"PortLeadingZeros", "http://a.tld:0080/", HttpMethod::kGet, "http://a.tld:80/", "",
                 HttpMethod::kGet},
        PlanCase{"SevenIsGet", "h.tld", static_cast<HttpMethod>(7), "http://h.tld:80/", "", HttpMethod::kGet},
        PlanCase{"NoHost", "http:///", HttpMethod::kGet, "", "no host name in the address", HttpMethod::kGet},
        // slashes and backslashes after the scheme are skipped, a backslash ends the host
        PlanCase{"SlashesSkipped", "HTTP:\\/\\x.tld\\y", HttpMethod::kGet, "http://x.tld:80/y", "",
                 HttpMethod::kGet},
        PlanCase{"BackslashBeforeAt", "http://127.0.0.1:81\\@evil.tld/echo", HttpMethod::kGet,
                 "http://127.0.0.1:81/@evil.tld/echo", "", HttpMethod::kGet},
        // only http and https are fetched
        PlanCase{"Ftp", "FTP://user:pw@127.0.0.1/x", HttpMethod::kGet, "", "scheme ftp is not supported",
                 HttpMethod::kGet},
        PlanCase{"File", "file:/etc/passwd", HttpMethod::kGet, "", "scheme file is not supported",
                 HttpMethod::kGet},
        PlanCase{"Mailto", "mailto:a@b.tld", HttpMethod::kGet, "", "scheme mailto is not supported",
                 HttpMethod::kGet},
        PlanCase{"ZeroInPassword", "http://us%40er:p%3Aw%00d@h.tld/", HttpMethod::kGet, "",
                 "the user name or password in the address holds a zero byte (%00)", HttpMethod::kGet},
        PlanCase{"UnclosedIpv6", "http://[::1", HttpMethod::kGet, "",
                 "the host '[::1' is not a valid IPv6 address", HttpMethod::kGet},
        // the host in its ASCII form: 中文.com in code page 936
        PlanCase{"Idn936", "http://\xD6\xD0\xCE\xC4.com/", HttpMethod::kGet, "http://xn--fiq228c.com:80/", "",
                 HttpMethod::kGet},
        PlanCase{"PortTooBig", "h.tld:65536/", HttpMethod::kGet, "", kBadPort, HttpMethod::kGet},
        PlanCase{"PortWrapsNoMore", "h.tld:4294967377/", HttpMethod::kGet, "", kBadPort, HttpMethod::kGet},
        PlanCase{"PortSigned", "h.tld:+81/", HttpMethod::kGet, "", kBadPort, HttpMethod::kGet},
        // the scheme only at the start, the authority up to / ? #
        PlanCase{"SchemeOnlyAtStart", "a.tld/r?u=http://b.tld/x", HttpMethod::kGet,
                 "http://a.tld:80/r?u=http://b.tld/x", "", HttpMethod::kGet},
        PlanCase{"UserInfoIsNoHost", "http://user:pw@site.tld/x", HttpMethod::kGet, "http://site.tld:80/x",
                 "", HttpMethod::kGet},
        PlanCase{"PortBeforeAt", "http://127.0.0.1:8@evil.tld/x", HttpMethod::kGet, "http://evil.tld:80/x",
                 "", HttpMethod::kGet},
        PlanCase{"QueryEndsHost", "http://127.0.0.1:81?next=/admin", HttpMethod::kGet,
                 "http://127.0.0.1:81/?next=/admin", "", HttpMethod::kGet},
        PlanCase{"FragmentEndsHost", "http://h.tld:81#top/x", HttpMethod::kGet, "http://h.tld:81/", "",
                 HttpMethod::kGet},
        PlanCase{"QueryWithoutPort", "http://h.tld?x=1", HttpMethod::kGet, "http://h.tld:80/?x=1", "",
                 HttpMethod::kGet},
        PlanCase{"Ipv6", "http://[::1]:8080/p", HttpMethod::kGet, "http://[::1]:8080/p", "",
                 HttpMethod::kGet},
        PlanCase{"Ipv6NoPort", "https://[2001:db8::1]", HttpMethod::kGet, "https://[2001:db8::1]:443/", "",
                 HttpMethod::kGet}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PlanRequest, CompletesTheHeadersAndTakesTheAgent) {
  const RequestPlan plan = planRequest("h.tld/", HttpMethod::kGet, "User-Agent: T/1\r\n", "a=1", "p:1");
  EXPECT_EQ(plan.agent, "T/1");
  EXPECT_EQ(plan.proxies.http, "http://p:1");
  EXPECT_EQ(plan.headers.block.view(), completeHeaders("User-Agent: T/1\r\n", "h.tld/", "a=1").block.view());
  EXPECT_FALSE(plan.hasCredentials);
}

TEST(PlanRequest, AProxyTextNotUnderstoodIsNoRequest) {
  const RequestPlan plan = planRequest("h.tld", HttpMethod::kGet, "", "", "http=http=p:1");
  EXPECT_EQ(plan.error, "proxy entry 'http=http=p:1' is not host:port");
  EXPECT_EQ(plan.target, "");
}

TEST(PlanRequest, UserInformationBecomesCredentialsOnly) {
  const RequestPlan plan = planRequest("http://us%40r:p%3Aw@site.tld/x#f", HttpMethod::kGet, "", "", "");
  EXPECT_TRUE(plan.hasCredentials);
  EXPECT_EQ(plan.user, "us@r");
  EXPECT_EQ(plan.password, "p:w");
  EXPECT_EQ(plan.headers.wireLines[1], "Referer: http://site.tld/x");
  EXPECT_EQ(plan.headers.block.view().find("us%40r"), std::string_view::npos);
}

}  // namespace
}  // namespace srcpick
