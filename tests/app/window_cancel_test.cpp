// Leaving during a command: a close request or Esc ends a fetch or a match
// at once; other input waits for the command; a bound that strikes.
#include <QCursor>
#include <QElapsedTimer>

#include "window_fixture.h"

using namespace window_test;

class WindowCancelTest : public QObject, WindowFixture {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(openWindow()); }
  void cleanup() { closeWindow(); }

  void leavingDuringFetch_data() {
    QTest::addColumn<bool>("escape");  // else the close button
    QTest::newRow("Esc") << true;
    QTest::newRow("close button") << false;
  }
  void leavingDuringFetch() {
    QFETCH(bool, escape);
    PageServer server;
    QVERIFY(server.start());
    setLine("编辑框1", server.url("/stall?phase=head&seconds=30").toUtf8());
    setLine("编辑框2", "the old page");
    control("编辑框3")->setFocus();
    int paintsDuring = 0;
    bool runningDuring = false;
    bool busyCursor = false;
    bool closedDuring = true;
    QElapsedTimer sinceLeave;
    QTimer::singleShot(300, w_.get(), [&] {
      runningDuring = w_->commandRunning();
      busyCursor =
          QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      sinceLeave.start();
      if (escape) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      } else {
        w_->close();
      }
      closedDuring = !w_->isVisible();
    });
    PaintCounter counter(w_.get(), &paintsDuring);
    click("按钮1");
    const qint64 waited = sinceLeave.elapsed();
    QVERIFY(runningDuring);
    QVERIFY(busyCursor);
    QVERIFY(paintsDuring > 0);
    QVERIFY(!closedDuring);  // the close follows the command
    QVERIFY2(waited < 2000, QByteArray::number(waited));
    QTRY_VERIFY(!w_->isVisible());
    QCOMPARE(boxUtf8("编辑框2"), QByteArray("the old page"));
    QVERIFY(!QApplication::overrideCursor());
  }

  // Other input made during a command waits for it, and is not lost.
  void inputDuringFetchWaits() {
    PageServer server;
    QVERIFY(server.start());
    // The head and half the body, then a pause.
    setLine("编辑框1", server.url("/stall?phase=during&seconds=1").toUtf8());
    QByteArray typedDuring = "not yet";
    QTimer::singleShot(300, w_.get(), [&] {
      QTest::keyClicks(control("编辑框3"), "xy");
      QTest::keyClick(control("编辑框3"), Qt::Key_F3);
      typedDuring = boxUtf8("编辑框3");
    });
    click("按钮1");
    QCOMPARE(typedDuring, QByteArray());
    QCOMPARE(boxUtf8("编辑框2"), QByteArray("0123456789"));
    QTRY_COMPARE(boxUtf8("编辑框3"), QByteArray("xy"));
    QVERIFY(w_->isVisible());
  }

  // A pattern that backtracks without end, and a bound short enough to
  // strike: no match, 0 and a message; the marks of the last extract go.
  void boundStrikes() {
    w_->setExtractLimits([](std::size_t) {
      srcpick::ExtractLimits limits;
      limits.time = std::chrono::milliseconds(100);
      return limits;
    });
    setLine("编辑框2", "ab;" + pathological());
    setLine("编辑框3", "a");
    setLine("编辑框4", "b");
    click("按钮2");
    QCOMPARE(source()->markCount(), 1);
    setLine("编辑框3", "(a+)+");
    BoxCatcher boxes;
    click("按钮2");
    QCOMPARE(boxUtf8("编辑框5"), QByteArray());
    QCOMPARE(boxUtf8("编辑框6"), QByteArray("你获取的匹配文本数量为0个。谢谢你的使用！"));
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].title, QString("信息："));
    QCOMPARE(boxes.seen[0].text, QString("匹配用时过长，已停止匹配。"));
    QCOMPARE(source()->markCount(), 0);
    QVERIFY(source()->extraSelections().isEmpty());
  }

  // The bound scales with the page: the same pattern on a small page with
  // the window's own bounds finds its matches.
  // boxes keep their old texts.
  void escapeDuringExtract() {
    w_->setExtractLimits([](std::size_t) {
      srcpick::ExtractLimits limits;
      limits.time = std::chrono::seconds(30);
      return limits;
    });
    setLine("编辑框2", pathological());
    setLine("编辑框3", "(a+)+");
    setLine("编辑框4", "b");
    setLine("编辑框5", "old match");
    setLine("编辑框6", "old count");
    QElapsedTimer sinceEscape;
    bool busyCursor = false;
    QTimer::singleShot(300, w_.get(), [&] {
      busyCursor = QApplication::overrideCursor() != nullptr;
      sinceEscape.start();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    BoxCatcher boxes;
    click("按钮2");
    QVERIFY2(sinceEscape.elapsed() < 2000, QByteArray::number(sinceEscape.elapsed()));
    QVERIFY(busyCursor);
    QTRY_VERIFY(!w_->isVisible());
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("old match"));
    QCOMPARE(boxUtf8("编辑框6"), QByteArray("old count"));
  }

  // After an extract every match is marked and the first one is selected.
};

int main(int argc, char** argv) { return runWindowTest<WindowCancelTest>(argc, argv); }

#include "window_cancel_test.moc"
