// srcpick-cli fetch (and extract --url), run as a program against the
// project's test server, tinyproxy and a TLS server with a certificate no
// authority vouches for.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "run_program.h"
#include "support/test_servers.h"
#include "text/codepage.h"

namespace srcpick::test {
namespace {

using namespace std::string_literals;

// Percent-encodes every byte that is not unreserved, for the test server's query.
std::string q(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    }
  }
  return out;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class FetchCli : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A failure here would skip the suite's tests; SetUp fails each instead.
    server_ = HttpServer::start().release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << "the test server (http_server.py) did not start";
    seen_ = server_->requests().size();
  }
  // The requests the server received since the test began.
  std::vector<std::string> newRequests() const {
    std::vector<std::string> all = server_->requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end()};
  }
  std::string respondUrl(std::string_view body, std::vector<std::string_view> headerLines = {}) const {
    std::string path = "/respond?body=" + q(body);
    for (std::string_view line : headerLines) path += "&h=" + q(line);
    return server_->url(path);
  }

  static HttpServer* server_;
  std::size_t seen_ = 0;
};

HttpServer* FetchCli::server_ = nullptr;

TEST_F(FetchCli, PrintsThePageAsTheWindowShowsIt) {
  const Ran r = runCli({"fetch", respondUrl("<title>中文页面</title>\r\n€ \xF0\x9F\x98\x80")});
  // UTF-8 in, 936 in the window, UTF-8 out; 936 has no emoji, so '?'.
  EXPECT_EQ(r.out, "<title>中文页面</title>\r\n€ ?");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(FetchCli, DefaultRequestIsTheWindowsGet) {
  const std::string url = server_->url("/echo");
  const Ran r = runCli({"fetch", url});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> requests = newRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(r.out, requests[0]);  // /echo answers with the request itself
  EXPECT_EQ(requests[0].rfind("GET /echo HTTP/1.1\r\n", 0), 0u);
  for (const std::string& line : {"Accept: */*"s, "Referer: " + url, "Accept-Language: zh-cn"s,
                                  "Content-Type: application/x-www-form-urlencoded"s,
                                  "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"s}) {
    EXPECT_TRUE(contains(requests[0], line + "\r\n")) << line;
  }
}

TEST_F(FetchCli, ChineseInTheAddressGoesOutAsUtf8) {
  const Ran r = runCli({"fetch", server_->url("/echo?q=中文")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("GET /echo?q=%E4%B8%AD%E6%96%87 HTTP/1.1\r\n", 0), 0u) << r.out;
}

// The address as typed: the request line and Referer that go out.
TEST_F(FetchCli, TypedAddressesGoOutAsBrowsersSendThem) {
  struct Case {
    std::string path, requestLine, referer;
  };
  const std::vector<Case> cases = {
      // outside 936: not a '?' that would start a query
      {"/echo/a😀b", "GET /echo/a%F0%9F%98%80b HTTP/1.1", "/echo/a%F0%9F%98%80b"},
      {"/echo?q=€#top", "GET /echo?q=%E2%82%AC HTTP/1.1", "/echo?q=%E2%82%AC"},
      {"/echo/%41 b", "GET /echo/%41%20b HTTP/1.1", "/echo/%41 b"},
  };
  for (const Case& c : cases) {
    const std::string url = server_->url(c.path);
    const Ran r = runCli({"fetch", url});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> requests = newRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().rfind(c.requestLine + "\r\n", 0), 0u) << requests.back();
    EXPECT_TRUE(contains(requests.back(), "\r\nReferer: " + server_->url(c.referer) + "\r\n"))
        << requests.back();
    seen_ = server_->requests().size();
  }
}

// -d @FILE drops CR and LF as curl does; --data-binary @FILE keeps every byte.
TEST_F(FetchCli, BodiesFromFiles) {
  const TempDir dir = TempDir::make();
  const std::string file = (dir.path() / "body").string();
  const std::string bytes = "a=1\r\nb=\xE7\x8E\x8B\n\0\xFF"s;
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  struct Case {
    std::vector<std::string> args;
    std::string body;
    RunOptions run;
  };
  const std::vector<Case> cases = {
      {{"--data-binary", "@" + file}, bytes, {}},
      {{"-d", "@" + file}, "a=1b=\xE7\x8E\x8B\0\xFF"s, {}},
      {{"--data-binary", "@-"}, "x\r\ny", {.input = "x\r\ny"}},
      {{"-d", "@-"}, "xy", {.input = "x\r\ny"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"fetch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(server_->url("/echo"));
    const Ran r = runCli(args, c.run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> requests = newRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().ends_with("\r\n\r\n" + c.body)) << c.args[1];
    seen_ = server_->requests().size();
  }
  const Ran missing = runCli({"fetch", "-d", "@" + file + ".none", server_->url("/echo")});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(contains(missing.err, "cannot read")) << missing.err;
  EXPECT_TRUE(newRequests().empty());
}

struct RequestCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> inRequest;  // parts of the raw request the server got
  std::string startsWith;
  friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

// fetch, extract --url and batch take one set of request options: each case
// runs through all three, and the server must see the same request.
enum class Sender { kFetch, kExtract, kBatch };

class RequestOptionsReachTheWire : public FetchCli,
                                   public testing::WithParamInterface<std::tuple<Sender, RequestCase>> {};

TEST_P(RequestOptionsReachTheWire, AsTheLibrarySendsThem) {
  const auto& [sender, c] = GetParam();
  const std::string url = server_->url("/echo");
  std::vector<std::string> args;
  RunOptions run;
  switch (sender) {
    case Sender::kFetch:
      args = {"fetch", url};
      break;
    case Sender::kExtract:
      args = {"extract", "-B", "HTTP", "-A", "1", "--url", url};
      break;
    case Sender::kBatch:
      args = {"batch", "-B", "HTTP", "-A", "1", "-"};
      run.input = url + "\n";
      break;
  }
  args.insert(args.begin() + 1, c.options.begin(), c.options.end());
  const Ran r = runCli(args, run);
  // A HEAD brings no body to match: extract and batch find nothing (1).
  ASSERT_EQ(r.exitCode, sender == Sender::kFetch || c.startsWith != "HEAD " ? 0 : 1) << r.err;
  const std::vector<std::string> requests = newRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind(c.startsWith, 0), 0u) << requests[0];
  for (const std::string& part : c.inRequest)
    EXPECT_TRUE(contains(requests[0], part)) << part << "\n" << requests[0];
}

std::string senderCaseName(const testing::TestParamInfo<std::tuple<Sender, RequestCase>>& info) {
  static constexpr std::array<const char*, 3> kSenders = {"fetch", "extract", "batch"};
  return std::string(kSenders[static_cast<std::size_t>(std::get<0>(info.param))]) + "_" +
         std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    Fetch, RequestOptionsReachTheWire,
    testing::Combine(
        testing::Values(Sender::kFetch, Sender::kExtract, Sender::kBatch),
        testing::Values(
            RequestCase{"post_with_data",
                        {"-X", "POST", "-d", "a=1&b=2"},
                        {"Content-Length: 7\r\n", "\r\n\r\na=1&b=2"},
                        "POST "},
            RequestCase{"data_alone_posts", {"--data=x=1"}, {"\r\n\r\nx=1"}, "POST "},
            RequestCase{"head_sends_its_body", {"-X", "head", "-d", "h=1"}, {"\r\n\r\nh=1"}, "HEAD "},
            // typed text is UTF-8 and goes out as those bytes, within 936 or not
            RequestCase{"data_as_typed", {"-d", "q=中"}, {"\r\n\r\nq=\xE4\xB8\xAD"}, "POST "},
            RequestCase{"data_outside_936", {"-d", "x=😀"}, {"\r\n\r\nx=\xF0\x9F\x98\x80"}, "POST "},
            RequestCase{
                "data_not_utf8", {"-d", "\xFF\xFE"}, {"Content-Length: 2\r\n", "\r\n\r\n\xFF\xFE"}, "POST "},
            RequestCase{"data_binary_text", {"--data-binary", "a\r\nb"}, {"\r\n\r\na\r\nb"}, "POST "},
            RequestCase{"header_outside_936", {"-H", "X-E: 😀"}, {"\r\nX-E: \xF0\x9F\x98\x80\r\n"}, "GET "},
            RequestCase{"cookie_as_typed", {"-b", "n=王"}, {"\r\nCookie: n=\xE7\x8E\x8B\r\n"}, "GET "},
            RequestCase{"header_lines",
                        {"-H", "X-One: 1", "-H", "User-Agent: Tool/1", "-H", "Accept: text/html"},
                        {"X-One: 1\r\n", "User-Agent: Tool/1\r\n", "Accept: text/html\r\n"},
                        "GET "},
            RequestCase{"cookie", {"-b", "lang=en; uid=7"}, {"Cookie: lang=en; uid=7\r\n"}, "GET "},
            // curl's options, the same through every command
            RequestCase{"any_method_with_parts",
                        {"-X", "put", "--data-raw", "@a", "--data-urlencode", "q=a b&c"},
                        {"\r\n\r\n@a&q=a+b%26c"},
                        "PUT "},
            RequestCase{"get_with_a_body", {"-X", "GET", "-d", "g=1"}, {"\r\n\r\ng=1"}, "GET "},
            RequestCase{"agent_referer_user",
                        {"--user-agent", "Ag/1", "-e", "http://r.example/", "-u", "a:b"},
                        {"\r\nUser-Agent: Ag/1\r\n", "\r\nReferer: http://r.example/\r\n",
                         "\r\nAuthorization: Basic YTpi\r\n"},
                        "GET "},
            RequestCase{"header_names_in_any_case",
                        {"-H", "content-type: text/x", "-H", "user-agent: a"},
                        {"\r\nContent-Type: text/x\r\n", "\r\nUser-Agent: a\r\n"},
                        "GET "},
            RequestCase{"compressed",
                        {"--compressed", "--retry", "2", "--max-time", "30"},
                        {"Accept-Encoding: "},
                        "GET "})),
    senderCaseName);

TEST_F(FetchCli, CookiesAreMergedAndPrintedToStandardError) {
  const std::string url = respondUrl("ok", {"Set-Cookie: lang=zh; path=/", "set-cookie: view=list"});
  Ran r = runCli({"fetch", "-b", "lang=en; uid=7", "--cookies", url});
  EXPECT_EQ(r.out, "ok");
  EXPECT_EQ(r.err, "lang=zh; view=list; uid=7\n");
  r = runCli({"fetch", "--cookies", url});
  EXPECT_EQ(r.err, "lang=zh; view=list\n");
  r = runCli({"fetch", "--cookies", respondUrl("none")});
  EXPECT_EQ(r.err, "\n");
}

TEST_F(FetchCli, IncludePutsTheRawHeaderBlockFirst) {
  const Ran r = runCli({"fetch", "-i", respondUrl("hi", {"X-Test: 1", "Set-COOKIE: a=1"})});
  EXPECT_EQ(r.out, "HTTP/1.1 200 OK\r\nX-Test: 1\r\nSet-Cookie: a=1\r\nContent-Length: 2\r\n\r\nhi");
}

TEST_F(FetchCli, IncludePrintsTheHeadAsReceived) {
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"-i"}, std::vector<std::string>{"-i", "--raw"}}) {
    std::vector<std::string> args{"fetch"};
    args.insert(args.end(), mode.begin(), mode.end());
    args.push_back(respondUrl("hi", {"X-Title: 中文", "X-Raw: \xD6\xD0"}));
    const Ran r = runCli(args);
    EXPECT_EQ(r.out, "HTTP/1.1 200 OK\r\nX-Title: 中文\r\nX-Raw: \xD6\xD0\r\nContent-Length: 2\r\n\r\nhi");
  }
}

// Cookies a 302 sets reach the next hop and the printed cookie text.
TEST_F(FetchCli, CookiesOfARedirectHopAreKept) {
  const std::string url = server_->url("/redirect?to=/echo&h=" + q("Set-Cookie: sid=abc; path=/"));
  struct Case {
    std::vector<std::string> args;
    std::string cookieLine, printed;
  };
  const std::vector<Case> cases = {
      {{"-b", "x=1"}, "Cookie: x=1; sid=abc", "sid=abc; x=1\n"},
      {{}, "Cookie: sid=abc", "sid=abc\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"fetch", "--cookies"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(url);
    const Ran r = runCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\r\n" + c.cookieLine + "\r\n")) << r.out;
    EXPECT_EQ(r.err, c.printed);
  }
}

// A UTF-8 cookie value ends at its line's CR LF.
TEST_F(FetchCli, Utf8CookieValuesDoNotSwallowTheNextLine) {
  const Ran r = runCli(
      {"fetch", "--cookies", respondUrl("ok", {"Set-Cookie: name=王", "X-Trace: abc", "Set-Cookie: sid=7"})});
  EXPECT_EQ(r.err, "name=王; sid=7\n");
}

TEST_F(FetchCli, RawWritesTheBodyBytesExactly) {
  const std::string body = "\xE4\xB8\xAD\0\xFF\xC0 tail"s;
  Ran r = runCli({"fetch", "--raw", respondUrl(body)});
  EXPECT_EQ(r.out, body);
  EXPECT_EQ(r.err, "");
  // Converted, the page ends at its zero byte, as in the window, and says so.
  r = runCli({"fetch", respondUrl(body)});
  EXPECT_EQ(r.out, "中");
  EXPECT_TRUE(contains(r.err, "zero byte at byte offset 3")) << r.err;
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(FetchCli, CharsetOptionOverridesWhatThePageDeclares) {
  const std::string gbkBody = "<title>\xBC\xDB\xB8\xF1</title>";  // 价格 in GBK
  const std::string url = respondUrl(gbkBody, {"Content-Type: text/html; charset=gbk"});
  EXPECT_EQ(runCli({"fetch", url}).out, "<title>价格</title>");
  // utf-8: the page as it was read before charsets were looked at.
  EXPECT_EQ(runCli({"fetch", "--charset", "utf-8", url}).out, textToUtf8(utf8ToGbk(gbkBody)));
  EXPECT_EQ(runCli({"fetch", "--charset=big5", url}).out, "<title>歎跡</title>");  // the same bytes in Big5
  EXPECT_EQ(runCli({"fetch", "--raw", url}).out, gbkBody);
}

TEST_F(FetchCli, RawKeepsALargeBodyWhole) {
  const Ran r = runCli({"fetch", "--raw", server_->url("/large?size=3000000")});
  ASSERT_EQ(r.out.size(), 3000000u);
  bool same = true;
  for (std::size_t i = 0; i < r.out.size(); ++i)
    same = same && static_cast<unsigned char>(r.out[i]) == i % 251;
  EXPECT_TRUE(same);
}

TEST_F(FetchCli, RedirectsAreFollowedUnlessToldNot) {
  const std::string url = server_->url("/redirect?to=/echo");
  Ran r = runCli({"fetch", url});
  EXPECT_EQ(r.out.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << r.out;
  r = runCli({"fetch", "--no-redirect", "-i", url});
  EXPECT_EQ(r.out.rfind("HTTP/1.1 302 Moved\r\nLocation: /echo\r\n", 0), 0u) << r.out;
  EXPECT_TRUE(r.out.ends_with("\r\n\r\nmoved")) << r.out;
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(FetchCli, ProxyCarriesTheRequest) {
  const std::unique_ptr<Tinyproxy> proxy = Tinyproxy::start();
  ASSERT_NE(proxy, nullptr) << "tinyproxy did not start";
  const Ran r = runCli({"fetch", "-x", proxy->address(), server_->url("/echo")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Via: ")) << r.out;  // tinyproxy's mark
  EXPECT_TRUE(contains(r.out, "tinyproxy")) << r.out;
}

// Every proxy form goes through the proxy; one that is not understood sends
// nothing and exits 2.
TEST_F(FetchCli, ProxyFormsNeverFailOpen) {
  const std::unique_ptr<Tinyproxy> proxy = Tinyproxy::start();
  ASSERT_NE(proxy, nullptr) << "tinyproxy did not start";
  const std::string p = proxy->address();
  for (const std::string& form : {"http=" + p, "http=" + p + ";https=" + p, "https=" + p + " http=" + p}) {
    const Ran r = runCli({"fetch", "-x", form, server_->url("/echo")});
    EXPECT_EQ(r.exitCode, 0) << form << ": " << r.err;
    EXPECT_TRUE(contains(r.out, "Via: ")) << form << ": " << r.out;
  }
  seen_ = server_->requests().size();
  for (const std::string& form : {"http=http=" + p, p + " junk", "127.0.0.2"s}) {
    const Ran r = runCli({"fetch", "-x", form, server_->url("/echo")});
    EXPECT_EQ(r.exitCode, 2) << form;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "is not host:port")) << r.err;
  }
  EXPECT_TRUE(newRequests().empty());
}

// An address no request can be made to is a usage error: the reason, exit 2,
// nothing sent, for fetch and extract --url alike.
TEST_F(FetchCli, RefusedAddressesSendNothing) {
  const std::string port = std::to_string(server_->port());
  struct Case {
    std::string address, reason;
  };
  const std::vector<Case> cases = {
      {"ftp://user:pw@127.0.0.1:" + port + "/x", "scheme ftp is not supported"},
      {"FILE:///etc/passwd", "scheme file is not supported"},
      {"http:///", "no host name in the address"},
      {"http://127.0.0.1:65536/", "not a number from 1 to 65535"},
      {"http://127.0.0.1:0/", "not a number from 1 to 65535"},
      {"http://[::1", "not a valid IPv6 address"},
      {"http://us%40er:p%3Aw%00d@127.0.0.1:" + port + "/echo", "zero byte (%00)"},
      {"http://xn--a.example/", "xn-- label"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"fetch", c.address},
          std::vector<std::string>{"extract", "-B", "a", "-A", "b", "--url", c.address}}) {
      const Ran r = runCli(args);
      EXPECT_EQ(r.exitCode, 2) << c.address << ": " << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
    }
  }
  EXPECT_TRUE(newRequests().empty());
  // the backslash is '/': the request goes to this server, the '@' into the path
  const Ran r = runCli({"fetch", "http://127.0.0.1:" + port + "\\@nonexistent.invalid/echo"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> sent = newRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.back().rfind("GET /@nonexistent.invalid/echo HTTP/1.1\r\n", 0), 0u) << sent.back();
}

TEST_F(FetchCli, ExtractFromUrlWorksOnThePageAsTheWindowHoldsIt) {
  const Ran r = runCli(
      {"extract", "-B", "价格=", "-A", "；", "--url", respondUrl("价格=1元；价格=\xF0\x9F\x98\x80；")});
  EXPECT_EQ(r.out, "价格=1元；\n你获取的匹配文本数量为2个。谢谢你的使用！\n");
  EXPECT_EQ(r.exitCode, 0);
}

// --- failed requests: exit code 3 and libcurl's reason ------------------------------

TEST_F(FetchCli, RefusedConnectionFailsWithTheReason) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"fetch", url},
        std::vector<std::string>{"extract", "-B", "a", "-A", "b", "--url", url}}) {
    const Ran r = runCli(args);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("srcpick-cli: " + url + ": ", 0), 0u) << r.err;
    EXPECT_TRUE(contains(r.err, "onnect")) << r.err;
  }
}

TEST_F(FetchCli, DroppedConnectionFails) {
  const Ran r = runCli({"fetch", "--cookies", server_->url("/drop?phase=head")});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("srcpick-cli: ", 0), 0u) << r.err;
}

// What came before a failure is printed, then the reason, exit 3.
TEST_F(FetchCli, PartialBodiesArePrinted) {
  struct Case {
    std::vector<std::string> args;
    std::string address, out, reason;
  };
  const std::vector<Case> cases = {
      {{"--cookies"}, "/drop", "0123456789", "90 bytes remaining"},
      {{"--raw"}, "/drop", "0123456789", "90 bytes remaining"},
      {{"-i"}, "/drop", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", "90 bytes remaining"},
      // libcurl refuses a head with a zero byte in a line: nothing of the body
      {{},
       "/raw?data=" + q("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 2\r\n\r\nok"s),
       "",
       "Nul byte in header"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"fetch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(server_->url(c.address));
    const Ran r = runCli(args);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.rfind("srcpick-cli: ", 0), 0u) << r.err;  // the reason first
    EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
  }
}

TEST(FetchTls, UntrustedCertificateFails) {
  const TempDir dir = TempDir::make();
  const TlsFiles tls = TlsFiles::make(dir.path());
  ASSERT_FALSE(tls.cert.empty()) << "openssl failed";
  const std::unique_ptr<HttpServer> server = HttpServer::start({.tls = &tls});
  ASSERT_NE(server, nullptr);
  const Ran r = runCli({"fetch", server->url("/echo")});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, "certificate")) << r.err;
}

TEST(FetchTls, CacertTrustsAPrivateAuthorityAndInsecureWarns) {
  const TempDir dir = TempDir::make();
  const TlsFiles tls = TlsFiles::make(dir.path());
  ASSERT_FALSE(tls.cert.empty()) << "openssl failed";
  const std::unique_ptr<HttpServer> server = HttpServer::start({.tls = &tls});
  ASSERT_NE(server, nullptr);
  Ran r = runCli({"fetch", "--cacert", tls.ca.string(), server->url("/echo")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  r = runCli({"fetch", "-k", server->url("/echo")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "srcpick-cli: warning: --insecure: certificates and host names are not verified\n");
  r = runCli({"fetch", "--cacert", (dir.path() / "none.pem").string(), server->url("/echo")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(contains(r.err, "cannot read")) << r.err;
}

// --- the progress line -----------------------------------------------------------------

TEST_F(FetchCli, SlowDownloadShowsProgressOnlyOnATerminal) {
  // Half of a 10-byte body, then two seconds of silence.
  const std::string url = server_->url("/stall?phase=during&seconds=2");
  Ran r = runCli({"fetch", url}, {.input = "", .errOnTerminal = true});
  EXPECT_EQ(r.out, "0123456789");
  EXPECT_TRUE(contains(r.err, "srcpick-cli: received 5 bytes of 10 bytes (50%)")) << r.err;
  r = runCli({"fetch", url});
  EXPECT_EQ(r.out, "0123456789");
  EXPECT_EQ(r.err, "");
}

// libcurl and its TLS stack are loaded to fetch and only then: the version
// and an extract from a file start without them. Asked by LD_DEBUG, the
// dynamic loader names every library it loads on standard error.
TEST_F(FetchCli, LibcurlIsLoadedOnlyToFetch) {
  const auto loaded = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"LD_DEBUG=files", SRCPICK_CLI_PATH});
    const Ran r = runProgram("/usr/bin/env", args);
    EXPECT_NE(r.exitCode, -1) << r.err;
    return r.err;
  };
  const TempDir dir = TempDir::make();
  const std::string source = (dir.path() / "page.html").string();
  std::ofstream(source) << "<a>1</b>";
  EXPECT_FALSE(contains(loaded({"--version"}), "libcurl"));
  EXPECT_FALSE(contains(loaded({"extract", "-B", "a", "-A", "b", "--count", source}), "libcurl"));
  EXPECT_TRUE(contains(loaded({"fetch", respondUrl("a")}), "libcurl"));
}

}  // namespace
}  // namespace srcpick::test
