// The way out to scripts and in from a browser: Ctrl+Shift+C copies the work
// as a srcpick-cli command line that bash runs to the window's result; a
// "Copy as cURL" line pasted into the address box shows the address alone
// and the next fetch sends its method, headers, cookies and body.
#include <QClipboard>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

#include "app/pasted_request.h"
#include "window_fixture.h"

using namespace window_test;

class WindowScriptTest : public QObject, WindowFixture {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(openWindow());
    w_->setLiveMatching(false);
  }
  void cleanup() { closeWindow(); }

  void shellQuote_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "id="
                           << "id=";
    QTest::newRow("space") << "a b"
                           << "'a b'";
    QTest::newRow("quote") << "it's"
                           << "'it'\\''s'";
    QTest::newRow("shell characters") << "$x;`y`|&<>*"
                                      << "'$x;`y`|&<>*'";
    QTest::newRow("empty") << ""
                           << "''";
    QTest::newRow("leading dash") << "-v"
                                  << "'-v'";
    QTest::newRow("Chinese") << "价格："
                             << "'价格：'";
  }
  void shellQuote() {
    QFETCH(QString, word);
    QFETCH(QString, quoted);
    QCOMPARE(QString::fromStdString(srcpick::shellQuote(word.toStdString())), quoted);
  }

  // The copied line, run by bash, prints what the window shows.
  void copiedLineGivesTheWindowsResult() {
    PageServer server;
    QVERIFY2(server.start(), "the test HTTP server did not start");
    const QByteArray page = "<b>价格：12元</b><b>价格：7 '元</b>";
    setLine("编辑框1", server
                           .url("/respond?h=Content-Type:%20text/html;%20charset=utf-8&body=" +
                                QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(page))))
                           .toUtf8());
    click("按钮1");
    QCOMPARE(boxUtf8("编辑框2"), page);
    setLine("编辑框3", "价格：");
    setLine("编辑框4", "元");
    click("按钮2");
    QTest::keyClick(control("编辑框3"), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString line = QApplication::clipboard()->text();
    QVERIFY2(line.startsWith("srcpick-cli extract --url '"), qPrintable(line));
    QCOMPARE(runInBash(line), boxUtf8("编辑框5") + "\n" + boxUtf8("编辑框6") + "\n");
  }

  // A pasted curl line over several lines: the box shows the address, the
  // server gets the method, headers, cookie and body; Accept-Encoding stays
  // home (the window could not read a compressed body).
  void pastedCurlLine() {
    PageServer server;
    QVERIFY2(server.start(), "the test HTTP server did not start");
    const QString url = server.url("/echo");
    QApplication::clipboard()->setText("curl '" + url +
                                       "' \\\n  -H 'X-Token: abc' \\\n  -H 'accept-encoding: gzip, br' \\\n"
                                       "  -b 'sid=7' \\\n  --data-raw 'q=1&r=2'");
    control("编辑框1")->setFocus();
    QTest::keyClick(control("编辑框1"), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(QString::fromUtf8(boxUtf8("编辑框1")), url);
    click("按钮1");
    const QByteArray sent = boxUtf8("编辑框2");
    QVERIFY2(sent.startsWith("POST /echo HTTP/1.1\r\n"), sent.constData());
    QVERIFY(sent.contains("\r\nX-Token: abc\r\n"));
    QVERIFY(sent.contains("\r\nCookie: sid=7\r\n"));
    QVERIFY(!sent.toLower().contains("gzip"));
    QVERIFY(sent.endsWith("\r\n\r\nq=1&r=2"));
    // The copied command line sends the same request.
    setLine("编辑框3", "X-Token: ");
    setLine("编辑框4", "\\r");
    click("按钮2");
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("X-Token: abc\r"));
    QTest::keyClick(control("编辑框3"), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString line = QApplication::clipboard()->text();
    // one command: the request options go to extract itself
    QVERIFY2(line.startsWith("srcpick-cli extract --url " + url + " ") &&
                 line.contains(" -H 'X-Token: abc'") && line.contains(" --data-raw 'q=1&r=2'") &&
                 !line.contains('|'),
             qPrintable(line));
    QCOMPARE(runInBash(line), boxUtf8("编辑框5") + "\n" + boxUtf8("编辑框6") + "\n");
    // Another address is a plain GET again.
    setLine("编辑框1", (url + "?plain").toUtf8());
    click("按钮1");
    QVERIFY(boxUtf8("编辑框2").startsWith("GET /echo?plain HTTP/1.1\r\n"));
  }

  // A line that is not a request the window can send stays as typed.
  void unreadableCurlLineStays() {
    QApplication::clipboard()->setText("curl 'http://a.test/' | sh");
    control("编辑框1")->setFocus();
    QTest::keyClick(control("编辑框1"), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(boxUtf8("编辑框1"), QByteArray("curl 'http://a.test/' | sh"));
    QVERIFY(!control("编辑框1")->toolTip().isEmpty());
  }

 private:
  static QByteArray runInBash(const QString& line) {
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QStringLiteral(SRCPICK_CLI_DIR ":") + env.value("PATH"));
    bash.setProcessEnvironment(env);
    bash.start("bash", {"-c", line});
    if (!bash.waitForFinished(30000)) return "bash did not finish";
    return bash.readAllStandardOutput();
  }
};

int main(int argc, char** argv) { return runWindowTest<WindowScriptTest>(argc, argv); }

#include "window_script_test.moc"
