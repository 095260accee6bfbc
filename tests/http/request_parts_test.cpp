#include "http/internal/request_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "http/internal/request.h"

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
                                         HostCase{"[", false}, HostCase{"a%2e", false}));

struct ProxyCase {
  std::string_view proxy;
  bool secure;
  std::string_view chosen;
};

class ProxyFor : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyFor, PicksTheEntryForTheScheme) {
  EXPECT_EQ(proxyFor(GetParam().proxy, GetParam().secure), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyFor,
    testing::Values(ProxyCase{"", false, ""}, ProxyCase{"", true, ""},
                    ProxyCase{"127.0.0.2:3128", false, "http://127.0.0.2:3128"},
                    ProxyCase{"127.0.0.2:3128", true, "http://127.0.0.2:3128"},
                    ProxyCase{"a:1 https=b:2", false, "http://a:1"},
                    ProxyCase{"https=b:2 a:1", true, "http://b:2"},
                    ProxyCase{"https=b:2;a:1", false, "http://a:1"},  // the list is http=https=b:2;a:1
                    ProxyCase{"ftp=f:1 a:1", true, "http://a:1"},
                    ProxyCase{"socks5://c:3", true, "socks5://c:3"}, ProxyCase{"  ", true, ""}));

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
                    AgentCase{"User-Agent:\r\nAccept: x", "\r\nAccept: x"}));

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

INSTANTIATE_TEST_SUITE_P(Table, PlanRequest,
                         testing::Values(PlanCase{"NoScheme", "a.host.tld/x", HttpMethod::kGet,
                                                  "http://a.host.tld:80/x", "", HttpMethod::kGet},
                                         PlanCase{"Https", "HTTPS://A.Tld", HttpMethod::kPost,
                                                  "https://a.tld:443/", "", HttpMethod::kPost},
                                         PlanCase{"PortZeroIsDefault", "https://a.tld:0/p q",
                                                  HttpMethod::kHead, "https://a.tld:443/p%20q", "",
                                                  HttpMethod::kHead},
                                         PlanCase{"SevenIsGet", "h.tld", static_cast<HttpMethod>(7),
                                                  "http://h.tld:80/", "", HttpMethod::kGet},
                                         PlanCase{"NoHost", "http:///x", HttpMethod::kGet, "",
                                                  "no host name in the address", HttpMethod::kGet},
                                         PlanCase{"PortTooBig", "h.tld:65536/", HttpMethod::kGet, "",
                                                  "port out of range in the address", HttpMethod::kGet}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlanRequest, CompletesTheHeadersAndTakesTheAgent) {
  const RequestPlan plan = planRequest("h.tld/", HttpMethod::kGet, "User-Agent: T/1\r\n", "a=1", "p:1");
  EXPECT_EQ(plan.agent, "T/1");
  EXPECT_EQ(plan.proxy, "http://p:1");
  EXPECT_EQ(plan.headers.block.view(), completeHeaders("User-Agent: T/1\r\n", "h.tld/", "a=1").block.view());
}

}  // namespace
}  // namespace srcpick
