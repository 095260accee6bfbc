// fetchDecodedPage against the test server: pages in their own charset come
// out as their authors wrote them.
#include "http/page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/served_pages.h"
#include "support/test_servers.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

class ServedPages : public testing::TestWithParam<test::ServedPage> {
 protected:
  static void SetUpTestSuite() { server_ = test::HttpServer::start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(server_, nullptr) << "the test server (http_server.py) did not start"; }
  static test::HttpServer* server_;
};

test::HttpServer* ServedPages::server_ = nullptr;

TEST_P(ServedPages, TextAndCharset) {
  const test::ServedPage& page = GetParam();
  const DecodedPage decoded = fetchDecodedPage(test::servedPageUrl(*server_, page));
  EXPECT_EQ(textToUtf8(decoded.text), page.shown);
  EXPECT_EQ(charsetName(decoded.charset), page.charset);
}

INSTANTIATE_TEST_SUITE_P(Table, ServedPages, testing::ValuesIn(test::servedPages()),
                         [](const testing::TestParamInfo<test::ServedPage>& tc) { return tc.param.name; });

TEST(FetchDecodedPage, FillsWhatTheCallerAsksFor) {
  const auto server = test::HttpServer::start();
  ASSERT_TRUE(server);
  Text headers;
  std::string error;
  FetchParams params;
  params.responseHeaders = &headers;
  params.error = &error;
  const DecodedPage page =
      fetchDecodedPage(server->url("/respond?h=Content-Type:%20text/plain;charset=gbk&body=%D6%D0"), params);
  EXPECT_EQ(page.text, "\xD6\xD0");
  EXPECT_EQ(error, "");
  EXPECT_NE(headers.view().find("charset=gbk"), std::string_view::npos);

  const DecodedPage failed = fetchDecodedPage("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/");
  EXPECT_EQ(failed.text, "");
  EXPECT_EQ(failed.charset, Charset::kUtf8);
}

struct HeaderCase {
  std::string_view headers;
  std::string_view contentType;
};

class ContentTypeOf : public testing::TestWithParam<HeaderCase> {};

TEST_P(ContentTypeOf, EveryLineJoined) {
  EXPECT_EQ(contentTypeOf(GetParam().headers), GetParam().contentType);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypeOf,
    testing::Values(HeaderCase{"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n",
                               "text/html; charset=gbk"},
                    HeaderCase{"HTTP/1.1 200 OK\r\nCONTENT-TYPE:\ttext/html \r\nX: 1\r\ncontent-type: "
                               "text/html;charset=big5\r\n",
                               "text/html, text/html;charset=big5"},
                    HeaderCase{"HTTP/1.1 200 OK\r\nX-Content-Type: text/html; charset=gbk\r\n", ""},
                    HeaderCase{"HTTP/1.1 200 OK\r\nContent-Type : text/html\r\n", ""}, HeaderCase{"", ""}));

}  // namespace
}  // namespace srcpick
