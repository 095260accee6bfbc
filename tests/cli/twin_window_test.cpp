// The twin property with the real window on Qt's offscreen platform: for
// every case of twin_cases.txt the page is served by the test server, the
// window parses it (按钮1) and extracts from it (按钮2), and srcpick-cli
// fetches and extracts the same address. Both must show the same texts, and
// those of the table. The same for the pages in their own charset of
// served_pages.h.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "regex/regex_object.h"
#include "run_program.h"
#include "support/served_pages.h"
#include "support/test_servers.h"
#include "support/twin_cases.h"
#include "text/codepage.h"

namespace srcpick::test {
namespace {

std::string percentEncoded(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

class WindowTwin : public testing::TestWithParam<TwinCase> {
 protected:
  static void SetUpTestSuite() { server_ = HttpServer::start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(server_, nullptr) << "the test server (http_server.py) did not start"; }

  QWidget* box(const char* formName) { return window_.findChild<QWidget*>(QString::fromUtf8(formName)); }
  std::string shownIn(const char* formName) { return textToUtf8(window_.boxText(box(formName))); }
  void type(const char* formName, const std::string& utf8) {
    window_.setBoxText(box(formName), utf8ToGbk(utf8).view());
  }

  static HttpServer* server_;
  RegexObject regex_;
  MainWindow window_{regex_};
};

HttpServer* WindowTwin::server_ = nullptr;

TEST_P(WindowTwin, CommandLineShowsWhatTheWindowShows) {
  const TwinCase& c = GetParam();
  const std::string url = server_->url("/respond?body=" + percentEncoded(c.source));

  type("编辑框1", url);
  window_.parseCommand();
  type("编辑框3", c.before);
  type("编辑框4", c.after);
  window_.extractCommand();
  const std::string source = shownIn("编辑框2");
  const std::string match = shownIn("编辑框5");
  const std::string sentence = shownIn("编辑框6");

  EXPECT_EQ(match, c.match);
  EXPECT_EQ(sentence, c.sentence);
  EXPECT_EQ(runCli({"fetch", url}).out, source);
  EXPECT_EQ(runCli({"extract", "-B", c.before, "-A", c.after, "--url", url}).out,
            match + "\n" + sentence + "\n");
  EXPECT_EQ(runCli({"extract", "-B", c.before, "-A", c.after}, {.input = source}).out,
            match + "\n" + sentence + "\n");
}

INSTANTIATE_TEST_SUITE_P(Extract, WindowTwin, testing::ValuesIn(loadTwinCases()), twinCaseName);

// Pages in their own charset: the window shows each as its author wrote it,
// srcpick-cli prints the same, names the charset in --json and extracts what
// the window extracts ("价格：" ... "元" on the GBK pages).
class ServedPageTwin : public testing::TestWithParam<ServedPage> {
 protected:
  static void SetUpTestSuite() { server_ = HttpServer::start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(server_, nullptr) << "the test server (http_server.py) did not start"; }
  QWidget* box(const char* formName) { return window_.findChild<QWidget*>(QString::fromUtf8(formName)); }
  std::string shownIn(const char* formName) { return textToUtf8(window_.boxText(box(formName))); }
  void type(const char* formName, const std::string& utf8) {
    window_.setBoxText(box(formName), utf8ToGbk(utf8).view());
  }

  static HttpServer* server_;
  RegexObject regex_;
  MainWindow window_{regex_};
};

HttpServer* ServedPageTwin::server_ = nullptr;

TEST_P(ServedPageTwin, WindowAndCommandLineReadThePageInItsCharset) {
  const ServedPage& page = GetParam();
  const std::string url = servedPageUrl(*server_, page);
  type("编辑框1", url);
  window_.parseCommand();
  type("编辑框3", "价格：");
  type("编辑框4", "元");
  window_.extractCommand();
  const std::string source = shownIn("编辑框2");
  const std::string extracted = shownIn("编辑框5") + "\n" + shownIn("编辑框6") + "\n";

  EXPECT_EQ(source, page.shown);
  EXPECT_EQ(runCli({"fetch", url}).out, source);
  EXPECT_EQ(runCli({"extract", "-B", "价格：", "-A", "元", "--url", url}).out, extracted);
  // What fetch prints is UTF-8, whatever the page's own charset.
  EXPECT_EQ(runCli({"extract", "-B", "价格：", "-A", "元", "--charset", "utf-8"}, {.input = source}).out,
            extracted);
  const std::string json = runCli({"extract", "-B", "<", "-A", ">", "--json", "--url", url}).out;
  EXPECT_NE(json.find("\"charset\": \"" + page.charset + "\""), std::string::npos) << json;
  if (page.shown.find("价格：12元") != std::string::npos) {
    EXPECT_EQ(extracted, "价格：12元\n你获取的匹配文本数量为1个。谢谢你的使用！\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Charsets, ServedPageTwin, testing::ValuesIn(servedPages()),
                         [](const testing::TestParamInfo<ServedPage>& tc) { return tc.param.name; });

}  // namespace
}  // namespace srcpick::test

int main(int argc, char** argv) {
  // No display is needed: the window runs on Qt's offscreen platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
