// The cookies a redirect chain carries between hops: bounded as browsers bound
// their stores, the oldest going first, while every cookie set is collected.
#include "http/internal/hop_cookies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/primitives.h"

namespace srcpick {
namespace {

Origin host(int i) { return Origin{false, "h" + std::to_string(i) + ".test", 80}; }

std::string setLines(int from, int to, std::string_view prefix = "c") {
  std::string head = "HTTP/1.1 302 Found\r\n";
  for (int i = from; i < to; ++i) head += "Set-Cookie: " + std::string(prefix) + std::to_string(i) + "=1\r\n";
  return head;
}

// The cookie items a request to `origin` carries, in order.
std::vector<std::string> sent(const HopCookies& cookies, const Origin& origin) {
  for (const std::string& line : cookies.lines(origin)) {
    if (!line.starts_with("Cookie: ")) continue;
    std::vector<std::string> items;
    for (const Text& item : splitText(std::string_view(line).substr(8), "; ")) items.push_back(item.str());
    return items;
  }
  return {};
}

struct LimitCase {
  const char* name;
  CookieLimits limits;
  int hosts, perHostSet;    // each host's response sets c0..c<perHostSet-1>
  int checkedHost;          // whose request is looked at
  int firstSent, lastSent;  // it carries c<firstSent>..c<lastSent-1>, or nothing when equal
};

class HopCookieLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(HopCookieLimits, KeepTheNewest) {
  const LimitCase& c = GetParam();
  Text given;
  FetchParams params;
  params.cookies = &given;
  const RequestPlan plan = planRequest("http://first.test/", HttpMethod::kGet, "", "", "");
  HopCookies cookies(params, plan, originOf(plan.target), c.limits);
  for (int h = 0; h < c.hosts; ++h) cookies.take(host(h), Text(setLines(0, c.perHostSet)));
  std::vector<std::string> expected;
  for (int i = c.firstSent; i < c.lastSent; ++i) expected.push_back("c" + std::to_string(i) + "=1");
  EXPECT_EQ(sent(cookies, host(c.checkedHost)), expected);
  // Everything set is collected, limits or not.
  EXPECT_EQ(splitText(cookies.collected(), "; ").size(), static_cast<std::size_t>(c.perHostSet));
}

INSTANTIATE_TEST_SUITE_P(Table, HopCookieLimits,
                         testing::Values(LimitCase{"UnderTheLimits", {}, 1, 50, 0, 0, 50},
                                         LimitCase{"PerHost", {}, 1, 200, 0, 20, 200},
                                         // 20 hosts of 180: the 600 oldest go, the first
                                         // three hosts' all and 60 of the fourth's
                                         LimitCase{"InAllFirstHostEmptied", {}, 20, 180, 0, 0, 0},
                                         LimitCase{"InAllPartly", {}, 20, 180, 3, 60, 180},
                                         LimitCase{"InAllNewestWhole", {}, 20, 180, 19, 0, 180},
                                         LimitCase{"SmallerLimits", {5, 8, 4096}, 3, 5, 1, 2, 5}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(HopCookies, ALongItemIsCollectedButNotCarried) {
  Text given;
  FetchParams params;
  params.cookies = &given;
  const RequestPlan plan = planRequest("http://h0.test/", HttpMethod::kGet, "", "", "");
  HopCookies cookies(params, plan, originOf(plan.target));
  const std::string big = "big=" + std::string(4093, 'v');  // 4,097 bytes
  cookies.take(host(0), Text("HTTP/1.1 302 Found\r\nSet-Cookie: " + big + "\r\nSet-Cookie: a=1\r\n"));
  EXPECT_EQ(sent(cookies, host(0)), std::vector<std::string>{"a=1"});
  EXPECT_EQ(cookies.collected(), big + "; a=1");
}

TEST(HopCookies, ANewValueKeepsItsPlaceAndAge) {
  Text given;
  FetchParams params;
  params.cookies = &given;
  const RequestPlan plan = planRequest("http://h0.test/", HttpMethod::kGet, "", "", "");
  HopCookies cookies(params, plan, originOf(plan.target), CookieLimits{3, 3000, 4096});
  cookies.take(host(0), Text(setLines(0, 3)));
  cookies.take(host(0), Text("HTTP/1.1 302 Found\r\nSet-Cookie: c0=2\r\nSet-Cookie: d=1\r\n"));
  // c0 was set first: it goes when d comes, though its value is newer
  EXPECT_EQ(sent(cookies, host(0)), (std::vector<std::string>{"c1=1", "c2=1", "d=1"}));
  EXPECT_EQ(cookies.collected(), "c0=2; c1=1; c2=1; d=1");
}

}  // namespace
}  // namespace srcpick
