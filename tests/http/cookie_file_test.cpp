// Cookie files: the Netscape format read and written as curl reads and
// writes it (checked against the real curl both ways), the rules that pick
// the cookies a request sends, and Set-Cookie as it lands in a file.
#include "http/cookie_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "http/http_date.h"
#include "support/test_servers.h"
#include "support/wire.h"

namespace srcpick {
namespace {

// A fixed clock keeps expiry checks repeatable. It lies after 1600000000, so the "old" cookie
// below counts as expired, and before 2000000000 and the 2037 Expires date.
constexpr std::int64_t kNow = 1'700'000'000;

// The items of a cookie text in sorted order: curl writes its jar newest
// first and sends items of equal paths in its own order.
std::string sorted(std::string_view text) {
  std::vector<std::string> items;
  // The loop runs while at <= size, so an empty text still gives one empty item, and the last item
  // after the final "; " is taken. For "b; a": first "b" with at = 3, then "a" with at = 6, which
  // passes the size and ends the loop, giving "a; b".
  for (std::size_t at = 0; at <= text.size();) {
    auto end = text.find("; ", at);
    if (end == std::string_view::npos) end = text.size();
    items.emplace_back(text.substr(at, end - at));
    at = end + 2;
  }
  std::sort(items.begin(), items.end());
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : "; ") + item;
  return out;
}

std::string names(const std::vector<StoredCookie>& cookies) {
  std::string out;
  for (const StoredCookie& c : cookies) out += c.name + "@" + c.domain + c.path + ";";
  return out;
}

TEST(CookieFile, ReadsEveryFormOfLine) {
  // Blank lines and plain comments are skipped, but a "#HttpOnly_" line is a cookie, so three of
  // the six lines are read. The CRLF end must not reach the value "x y".
  const CookieFileRead read = readCookieFile(
      "# Netscape HTTP Cookie File\n"
      "\n"
      ".h.tld\tTRUE\t/\tFALSE\t0\tsid\t7\n"
      "#HttpOnly_a.h.tld\tFALSE\t/app\tTRUE\t2000000000\ttok\tx y\r\n"
      "H.TLD\tFALSE\t/\tFALSE\t0\tempty\n"
      "# a comment\n");
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.cookies.size(), 3u);
  // Cookies keep the file's order, so tok is second.
  const StoredCookie& tok = read.cookies[1];
  EXPECT_TRUE(read.cookies[0].subdomains);
  EXPECT_EQ(tok.domain, "a.h.tld");
  EXPECT_TRUE(tok.httpOnly && tok.secure && !tok.subdomains);
  EXPECT_EQ(tok.path, "/app");
  EXPECT_EQ(tok.expires, 2000000000);
  EXPECT_EQ(tok.value, "x y");
  // "H.TLD" reads back lowercased, and a line that stops after the name still reads, with an empty
  // value.
  EXPECT_EQ(read.cookies[2].domain, "h.tld");
  EXPECT_EQ(read.cookies[2].value, "");
  // what is written reads back the same
  const CookieFileRead again = readCookieFile(writeCookieFile(read.cookies));
  EXPECT_EQ(names(again.cookies), names(read.cookies));
  EXPECT_EQ(again.cookies[1].httpOnly, true);

  EXPECT_EQ(readCookieFile("h.tld\tTRUE\t/\n").error, "line 1: not seven fields separated by tabs");
  EXPECT_EQ(readCookieFile("\nh.tld\tTRUE\t/\tFALSE\tsoon\ta\tb\n").error,
            "line 2: the expiry 'soon' is not a number");
}

TEST(CookieFile, PicksWhatARequestSends) {
  // The jar holds a domain-wide cookie, a host-only one, one for /app, a secure-only one, one
  // expired at 1600000000 (before kNow) and one for another domain.
  const std::vector<StoredCookie> jar = readCookieFile(
                                            ".h.tld\tTRUE\t/\tFALSE\t0\tall\t1\n"
                                            "h.tld\tFALSE\t/\tFALSE\t0\thostonly\t2\n"
                                            "h.tld\tFALSE\t/app\tFALSE\t0\tapp\t3\n"
                                            "h.tld\tFALSE\t/\tTRUE\t0\tsecure\t4\n"
                                            "h.tld\tFALSE\t/\tFALSE\t1600000000\told\t5\n"
                                            "other.tld\tFALSE\t/\tFALSE\t0\tother\t6\n")
                                            .cookies;
  struct Case {
    std::string_view host, path;
    bool secure;
    std::string_view sent;
  };
  // "/app/x?q" gets app=3 first, as the longer path, with the query ignored. "/apps" does not
  // match "/app". secure=4 goes only over a secure request, a.h.tld gets only the subdomain
  // cookie, and xh.tld gets nothing. "old" is never sent.
  for (const Case& c : {Case{"h.tld", "/", false, "all=1; hostonly=2"},
                        Case{"h.tld", "/app/x?q", false, "app=3; all=1; hostonly=2"},
                        Case{"h.tld", "/apps", false, "all=1; hostonly=2"},
                        Case{"h.tld", "/", true, "all=1; hostonly=2; secure=4"},
                        Case{"a.h.tld", "/app", false, "all=1"}, Case{"xh.tld", "/", false, ""}}) {
    EXPECT_EQ(cookieTextFor(jar, c.host, c.path, c.secure, kNow), c.sent) << c.host << c.path;
  }
}

TEST(CookieFile, StoresSetCookieAsBrowsersDo) {
  std::vector<StoredCookie> jar;
  // A cookie without Path takes the request path up to its last slash: "c=3" from "/x/y?z" lands
  // at "/x". ".H.tld" is stored as "h.tld" with subdomains, and Max-Age=60 gives kNow + 60.
  storeSetCookie(jar, "a=1; Path=/p; HttpOnly", "h.tld", "/x/y", kNow);
  storeSetCookie(jar, "b=2; Domain=.H.tld; Secure; Max-Age=60", "www.h.tld", "/x/y", kNow);
  storeSetCookie(jar, "c=3", "h.tld", "/x/y?z", kNow);
  storeSetCookie(jar, "d=4; Expires=Wed, 21 Oct 2037 07:28:00 GMT", "h.tld", "/", kNow);
  // Three lines are refused: a domain not covering the host, a bare top-level domain, and a line
  // without '='.
  storeSetCookie(jar, "evil=1; Domain=other.tld", "h.tld", "/", kNow);  // another site's: refused
  storeSetCookie(jar, "tld=1; Domain=tld", "h.tld", "/", kNow);         // a whole top-level domain
  storeSetCookie(jar, "noequals", "h.tld", "/", kNow);
  EXPECT_EQ(names(jar), "a@h.tld/p;b@h.tld/x;c@h.tld/x;d@h.tld/;");
  EXPECT_TRUE(jar[0].httpOnly);
  EXPECT_TRUE(jar[1].subdomains && jar[1].secure);
  EXPECT_EQ(jar[1].expires, kNow + 60);
  // The Expires date, in Unix seconds.
  EXPECT_EQ(jar[3].expires, 2139722880);
  // a new value replaces, an expired one removes
  storeSetCookie(jar, "c=9", "h.tld", "/x/z", kNow);
  storeSetCookie(jar, "d=; Max-Age=0", "h.tld", "/", kNow);
  EXPECT_EQ(names(jar), "a@h.tld/p;b@h.tld/x;c@h.tld/x;");
  EXPECT_EQ(jar.back().value, "9");
}

// A response's Set-Cookie lines stored at once end as stored one by one:
// repeats within the response, removals and replacements of older cookies.
TEST(CookieFile, StoringAResponseAtOnceIsStoringItsLinesInOrder) {
  std::vector<StoredCookie> once = {{"h.tld", false, "/", false, false, 0, "old", "1"},
                                    {"h.tld", false, "/", false, false, 0, "gone", "1"},
                                    {"h.tld", false, "/", false, false, 0, "kept", "1"}};
  std::vector<StoredCookie> oneByOne = once;
  const std::vector<std::string_view> lines = {"a=1", "old=2",    "a=3; Path=/",   "gone=; Max-Age=0", "b=1",
                                               "a=4", "noequals", "b=; Max-Age=0", "c=1; Path=/q"};
  storeSetCookies(once, lines, "h.tld", "/", kNow);
  for (const std::string_view line : lines) storeSetCookie(oneByOne, line, "h.tld", "/", kNow);
  const auto text = [](const std::vector<StoredCookie>& jar) {
    std::string out;
    for (const StoredCookie& c : jar) out += c.name + "=" + c.value + "@" + c.path + ";";
    return out;
  };
  EXPECT_EQ(text(once), text(oneByOne));
  // Trace: a replaced cookie moves to the end. old=2 lands after kept, a=1, a=3 and a=4 (all at
  // "/") end as one a=4, gone and b are removed, noequals is ignored, and c is added at "/q".
  EXPECT_EQ(text(once), "kept=1@/;old=2@/;a=4@/;c=1@/q;");
}

TEST(HttpDate, ReadsTheThreeFormsAndCookieDates) {
  for (const std::string_view date : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                                      "Sun Nov  6 08:49:37 1994", "6 nov 1994 8:49:37"}) {
    // RFC 1123, RFC 850 with a two-digit year, asctime, and a loose cookie-date form all give the
    // same instant.
    EXPECT_EQ(parseHttpDate(date), 784111777) << date;
  }
  EXPECT_EQ(formatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(parseHttpDate(formatHttpDate(kNow)), kNow);
  // Empty text, a bare number, day 32 and a word all give no date.
  for (const std::string_view bad : {"", "120", "Sun, 32 Nov 1994 08:49:37 GMT", "tomorrow"})
    EXPECT_EQ(parseHttpDate(bad), std::nullopt) << bad;
}

// ---- against the real curl

class CookieFileWithCurl : public testing::Test {
 protected:
  void SetUp() override {
    server_ = test::HttpServer::start();
    ASSERT_TRUE(server_) << "the test server did not start";
    // std::system returns 0 only when curl ran and exited with status 0.
    ASSERT_EQ(std::system("curl --version > /dev/null 2>&1"), 0) << "curl is not installed";
  }
  std::string run(const std::string& command) {
    // The std::system result is returned as text, so an ASSERT_EQ against "0" prints it on
    // failure.
    return std::to_string(std::system((command + " > /dev/null 2>&1").c_str()));
  }
  std::unique_ptr<test::HttpServer> server_;
  test::TempDir dir_ = test::TempDir::make();
};

TEST_F(CookieFileWithCurl, AJarCurlWroteReadsHere) {
  const std::string jar = (dir_.path() / "jar").string();
  // Each Set-Cookie header goes percent-encoded as one h= in the query, which /respond sends back.
  const std::string url =
      server_->url("/respond?h=" + test::pct("Set-Cookie: sid=7; Path=/") +
                   "&h=" + test::pct("Set-Cookie: tok=a; HttpOnly") +
                   "&h=" + test::pct("Set-Cookie: wide=1; Domain=127.0.0.1") +
                   "&h=" + test::pct("Set-Cookie: later=2; Max-Age=3600; Path=/respond") + "&body=x");
  ASSERT_EQ(run("curl -s -c '" + jar + "' '" + url + "'"), "0");
  const CookieFileRead read = readCookieFile(test::readFile(jar));
  ASSERT_EQ(read.error, "") << test::readFile(jar);
  const std::int64_t now = std::time(nullptr);
  const std::string deep = cookieTextFor(read.cookies, "127.0.0.1", "/respond", false, now);
  // The longer path comes first; the rest is sorted because curl orders equal paths in its own
  // way.
  EXPECT_TRUE(deep.starts_with("later=2; ")) << deep;  // the longer path first
  EXPECT_EQ(sorted(deep), "later=2; sid=7; tok=a; wide=1");
  // At "/" the cookie scoped to /respond is not sent.
  EXPECT_EQ(sorted(cookieTextFor(read.cookies, "127.0.0.1", "/", false, now)), "sid=7; tok=a; wide=1");
}

TEST_F(CookieFileWithCurl, AJarWrittenHereReadsInCurl) {
  std::vector<StoredCookie> jar;
  const std::int64_t now = std::time(nullptr);
  storeSetCookie(jar, "sid=7; Path=/", "127.0.0.1", "/", now);
  storeSetCookie(jar, "tok=a b; HttpOnly", "127.0.0.1", "/", now);
  storeSetCookie(jar, "deep=1; Path=/echo/deeper", "127.0.0.1", "/", now);
  storeSetCookie(jar, "later=2; Max-Age=3600", "127.0.0.1", "/", now);
  const std::string file = (dir_.path() / "jar").string();
  // The temporary stream is flushed and closed at the end of this statement, before curl reads the
  // file.
  std::ofstream(file) << writeCookieFile(jar);
  const std::string out = (dir_.path() / "out").string();
  ASSERT_EQ(run("curl -s -o '" + out + "' -b '" + file + "' '" + server_->url("/echo") + "'"), "0");
  // /echo returns the request as received. deep=1 (path /echo/deeper) must be missing from its
  // Cookie header.
  const test::WireRequest w = test::parseWire(test::readFile(out));
  std::string cookie;
  for (const std::string& line : w.headers) {
    if (line.starts_with("Cookie: ")) cookie = line.substr(8);
  }
  EXPECT_EQ(sorted(cookie), "later=2; sid=7; tok=a b");
}

}  // namespace
}  // namespace srcpick
