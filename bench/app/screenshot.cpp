// Takes the README's screenshot: the window under a real X server with a
// window manager (see docs/make_screenshot.sh), after a parse of a small
// Chinese page served on loopback and an extract of its prices, marked, with
// the match list open beside it.
//   app_screenshot OUT.png
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>

#include "app/main_window.h"
#include "extract/run.h"

namespace {

const char* const kPage =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head><meta charset=\"utf-8\"><title>今日特价 - 示例商城</title></head>\n"
    "<body>\n"
    "<ul class=\"goods\">\n"
    "  <li data-id=\"1001\"><a href=\"/item/1001\">蓝牙耳机</a> <span>价格：199元</span></li>\n"
    "  <li data-id=\"1002\"><a href=\"/item/1002\">机械键盘</a> <span>价格：349元</span></li>\n"
    "  <li data-id=\"1003\"><a href=\"/item/1003\">显示器支架</a> <span>价格：89元</span></li>\n"
    "</ul>\n"
    "</body>\n"
    "</html>\n";

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_screenshot OUT.png\n");
    return 2;
  }
  QTemporaryDir dir;
  QProcess server;
  server.start("python3",
               {SRCPICK_SOURCE_DIR "/tests/support/http_server.py", "--port-file", dir.filePath("port")});
  if (!server.waitForStarted(10000)) return 1;
  for (int i = 0; i < 1000 && !QFile::exists(dir.filePath("port")); ++i) QTest::qWait(10);
  QFile portFile(dir.filePath("port"));
  if (!portFile.open(QIODevice::ReadOnly)) return 1;
  const QString address = QStringLiteral("http://127.0.0.1:%1/respond?body=%2")
                              .arg(QString::fromLatin1(portFile.readAll().trimmed()))
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(kPage))));

  srcpick::ExtractEngine regex;
  srcpick::MainWindow window(regex);
  window.show();
  if (!QTest::qWaitForWindowActive(&window)) return 1;
  QTest::qWait(500);  // the window manager's frame

  auto* edit1 = window.findChild<QLineEdit*>("编辑框1");
  QTest::keyClicks(edit1, address);
  QTest::mouseClick(window.findChild<QPushButton*>("按钮1"), Qt::LeftButton);
  // QTest types ASCII only; the Chinese texts go in as if pasted.
  window.findChild<QLineEdit*>("编辑框3")->setText(QStringLiteral("价格："));
  window.findChild<QLineEdit*>("编辑框4")->setText(QStringLiteral("元"));
  QTest::mouseClick(window.findChild<QPushButton*>("按钮2"), Qt::LeftButton);
  // Show the address from its start, with the caret in the source box
  // scrolled down to the marked prices.
  edit1->setCursorPosition(0);
  auto* source = window.findChild<QPlainTextEdit*>("编辑框2");
  source->setFocus();
  source->verticalScrollBar()->setValue(source->verticalScrollBar()->maximum());
  // The match list beside the window.
  QTest::keyClick(window.findChild<QLineEdit*>("编辑框3"), Qt::Key_F4);
  QTest::qWait(500);
  if (srcpick::MatchListWindow* list = window.matchList()) {
    list->resize(300, window.frameGeometry().height() - (list->frameGeometry().height() - list->height()));
    list->placeBeside(window.frameGeometry());
  }
  QTest::qWait(500);
  source->setFocus();
  QTest::qWait(300);

  QRect frame = window.frameGeometry();
  if (window.matchList()) frame = frame.united(window.matchList()->frameGeometry());
  std::printf("frame %d,%d %dx%d, client %dx%d\n", frame.x(), frame.y(), frame.width(), frame.height(),
              window.width(), window.height());
  const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  server.terminate();
  server.waitForFinished(5000);
  return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
