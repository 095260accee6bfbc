// The parse command against a real HTTP server on loopback: the page shown as
// sent, cut at a zero byte, an error page, a failed fetch.
#include <QUrl>

#include "window_fixture.h"

using namespace window_test;

class WindowFetchTest : public QObject, WindowFixture {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(openWindow()); }
  void cleanup() { closeWindow(); }

  void parseShowsPage_data() {
    QTest::addColumn<QString>("path");  // on the test server; empty: a closed port
    QTest::addColumn<QByteArray>("shown");
    const QByteArray page = "<html>\r\n<title>中文标题</title>\n<p>价格：12元</p>\r</html>";
    QTest::newRow("UTF-8 page with Chinese, line ends as sent")
        << "/respond?h=Content-Type:%20text/html;%20charset=utf-8&body=" +
               QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(page)))
        << page;
    QTest::newRow("a zero byte cuts the page") << "/respond?body=before%00after" << QByteArray("before");
    QTest::newRow("an error page is shown like any page")
        << "/respond?status=404&body=not%20here" << QByteArray("not here");
    QTest::newRow("a failed fetch empties the box") << QString() << QByteArray();
  }
  void parseShowsPage() {
    QFETCH(QString, path);
    QFETCH(QByteArray, shown);
    PageServer server;
    QVERIFY(server.start());
    const QString address =
        path.isEmpty() ? QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()) : server.url(path);
    setLine("编辑框1", address.toUtf8());
    setLine("编辑框2", "the old page");
    BoxCatcher boxes;
    click("按钮1");
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(boxUtf8("编辑框2"), shown);
    QCOMPARE(boxUtf8("编辑框1"), address.toUtf8());
  }

  void parseWithSpaceAddressShowsNoMessage() {
    setLine("编辑框1", " ");
    setLine("编辑框2", "the old page");
    BoxCatcher boxes;
    click("按钮1");
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(boxUtf8("编辑框2"), QByteArray());
  }

  // A close request or Esc during a fetch ends it at once and closes the
  // window; the box keeps what it held.
};

int main(int argc, char** argv) { return runWindowTest<WindowFetchTest>(argc, argv); }

#include "window_fetch_test.moc"
