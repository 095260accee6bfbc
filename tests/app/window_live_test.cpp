// Live matching: typed markers are matched 150 ms after the last change,
// in the background, without a message box; a half-filled pair clears the
// results; a burst of keys runs once; Ctrl+L turns it off and the choice is
// kept; with no match the count box's tooltip says which step failed.
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <atomic>
#include <memory>

#include "extract/bound.h"
#include "window_fixture.h"

using namespace window_test;

namespace {

QByteArray sentence(int count) {
  return "你获取的匹配文本数量为" + QByteArray::number(count) + "个。谢谢你的使用！";
}

}  // namespace

class WindowLiveTest : public QObject, WindowFixture {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(openWindow());
    w_->setLiveMatching(true);
  }
  void cleanup() { closeWindow(); }

  void typingMatches() {
    setLine("编辑框2", "<i>id=1;</i>\r\n<i>ID=22;</i>");
    QTRY_VERIFY(!w_->liveRunPending());  // the page came in a while before the typing
    BoxCatcher boxes;
    QTest::keyClicks(control("编辑框3"), "id=");
    control("编辑框4")->setFocus();
    QTest::keyClicks(control("编辑框4"), ";");
    QTRY_COMPARE(boxUtf8("编辑框6"), sentence(2));
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("id=1;"));
    QCOMPARE(source()->markCount(), 2);
    QCOMPARE(source()->currentMark(), 0);
    QCOMPARE(w_->focusWidget(), control("编辑框4"));  // typing goes on where it was
    // Changing the after-text runs again.
    QTest::keyClick(control("编辑框4"), Qt::Key_Backspace);
    QTest::keyClicks(control("编辑框4"), "2;");
    QTRY_COMPARE(boxUtf8("编辑框6"), sentence(1));
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("ID=22;"));
    QVERIFY(boxes.seen.isEmpty());
  }

  // A half-filled pair clears the results and opens no message box; so does
  // a pattern that is refused.
  void halfFilledPairClearsQuietly() {
    setLine("编辑框2", "a=1;");
    QTest::keyClicks(control("编辑框3"), "a=");
    QTest::keyClicks(control("编辑框4"), ";");
    QTRY_COMPARE(boxUtf8("编辑框6"), sentence(1));
    BoxCatcher boxes;
    QTest::keyClick(control("编辑框4"), Qt::Key_Backspace);
    QTRY_COMPARE(boxUtf8("编辑框6"), QByteArray());
    QCOMPARE(boxUtf8("编辑框5"), QByteArray());
    QCOMPARE(source()->markCount(), 0);
    QTest::keyClicks(control("编辑框4"), "(");
    QTRY_COMPARE(boxUtf8("编辑框6"), sentence(0));
    QTest::qWait(300);
    QVERIFY(boxes.seen.isEmpty());
  }

  // Keys typed faster than the quiet time start one run, for the last text.
  void burstRunsTheLastOnly() {
    setLine("编辑框2", "k=abc; k=ab;");
    setLine("编辑框4", ";");
    QTRY_VERIFY(!w_->liveRunPending());
    const int before = w_->liveRunsStarted();
    QTest::keyClicks(control("编辑框3"), "k=abc");
    QTRY_COMPARE(boxUtf8("编辑框6"), sentence(1));
    QTRY_VERIFY(!w_->liveRunPending());
    QCOMPARE(w_->liveRunsStarted(), before + 1);
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("k=abc;"));
  }

  // Editing the source runs again but leaves the caret where the user is.
  void editingTheSourceKeepsTheCaret() {
    setLine("编辑框2", "v=1; v=2;");
    QTest::keyClicks(control("编辑框3"), "v=");
    QTest::keyClicks(control("编辑框4"), ";");
    QTRY_COMPARE(source()->markCount(), 2);
    source()->setFocus();
    source()->moveCursor(QTextCursor::End);
    QTest::keyClicks(source(), " v=3;");
    QTRY_COMPARE(boxUtf8("编辑框6"), sentence(3));
    QTRY_COMPARE(source()->markCount(), 3);
    QVERIFY(!source()->textCursor().hasSelection());
    QCOMPARE(source()->textCursor().position(), static_cast<int>(QByteArray("v=1; v=2; v=3;").size()));
  }

  // A run that finishes after the source changed under it is never shown:
  // its offsets belong to a text that is no longer there. The run is held at
  // its start until the source has changed, then let go.
  void resultOfAnOldSourceIsDropped() {
    struct Gate {
      QSemaphore started;
      QSemaphore go;
      std::atomic<bool> hold{false};
    };
    auto gate = std::make_shared<Gate>();  // outlives this function with the window
    w_->setExtractLimits([gate](std::size_t bytes) {
      if (gate->hold.exchange(false)) {
        gate->started.release();
        gate->go.acquire();
      }
      return srcpick::sourceLimits(bytes);
    });
    w_->toggleMatchList();
    setLine("编辑框3", "v=");
    setLine("编辑框4", ";");
    QTRY_VERIFY(!w_->liveRunPending());
    // Every result shown from here on, in the count box and in the list.
    QList<QByteArray> counts;
    QList<int> rows;
    QObject watching;
    connect(control<QLineEdit>("编辑框6"), &QLineEdit::textChanged, &watching,
            [&] { counts.append(boxUtf8("编辑框6")); });
    auto& model = w_->matchList()->model();
    connect(&model, &QAbstractItemModel::modelReset, &watching, [&] { rows.append(model.matchCount()); });
    gate->hold = true;
    setLine("编辑框2", "v=1; v=2; v=3;");
    const auto letGo = qScopeGuard([gate] { gate->go.release(); });  // never left waiting
    QTRY_COMPARE(gate->started.available(), 1);                      // the run over the old text waits
    setLine("编辑框2", "w=1; w=2; v=3;");
    gate->go.release();
    QTRY_VERIFY(!counts.isEmpty());
    QTRY_VERIFY(!w_->liveRunPending());
    QCOMPARE(counts, QList<QByteArray>{sentence(1)});
    QCOMPARE(rows, QList<int>{1});
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("v=3;"));
    QCOMPARE(markedTexts(), QList<QByteArray>{"v=3;"});
  }

  // Ctrl+L turns live matching off (and the choice is kept), and on again.
  void ctrlLSwitches() {
    setLine("编辑框2", "x=1;");
    QTest::keyClick(control("编辑框3"), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!w_->liveMatching());
    QCOMPARE(QSettings().value("liveMatching").toBool(), false);
    QTest::keyClicks(control("编辑框3"), "x=");
    QTest::keyClicks(control("编辑框4"), ";");
    QTest::qWait(3 * MainWindow::kLiveDelayMs);
    QCOMPARE(boxUtf8("编辑框6"), QByteArray());
    // A new window starts as the user left it.
    closeWindow();
    QVERIFY(openWindow());
    QVERIFY(!w_->liveMatching());
    setLine("编辑框2", "x=1;");
    setLine("编辑框3", "x=");
    setLine("编辑框4", ";");
    QTest::keyClick(control("编辑框3"), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(w_->liveMatching());
    QTRY_COMPARE(boxUtf8("编辑框6"), sentence(1));
  }

  // The button still does what it always did while live matching is on:
  // its message for a missing text, its results, the first match selected.
  void buttonUnchanged() {
    setLine("编辑框2", "p=1; p=2;");
    setLine("编辑框3", "p=");
    BoxCatcher boxes;
    click("按钮2");
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().text, QString("请输入后文本参数"));
    setLine("编辑框4", ";");
    click("按钮2");
    QCOMPARE(boxUtf8("编辑框6"), sentence(2));
    QCOMPARE(source()->currentMark(), 0);
    QTest::qWait(3 * MainWindow::kLiveDelayMs);
    QCOMPARE(boxes.seen.size(), 1);
  }

  // With no match the count box's tooltip names the step that failed; the
  // count sentence stays.
  void whyNothingMatched_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("before-text absent")
        << QByteArray("abc;") << QByteArray("x=") << QByteArray(";") << QString("页面中没有前文本。");
    QTest::newRow("after-text never follows")
        << QByteArray("a=1\n;a=2") << QByteArray("a=") << QByteArray(";")
        << QString("前文本出现 2 次，但同一行中其后都没有后文本（其中 1 处后文本只出现在前文本之前）。");
    QTest::newRow("pattern refused") << QByteArray("(a") << QByteArray("(") << QByteArray("a")
                                     << QString("表达式无效：");
  }
  void whyNothingMatched() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, tooltip);
    setLine("编辑框2", page);
    setLine("编辑框3", before);
    setLine("编辑框4", after);
    click("按钮2");
    QCOMPARE(boxUtf8("编辑框6"), sentence(0));
    QVERIFY2(control("编辑框6")->toolTip().startsWith(tooltip), qPrintable(control("编辑框6")->toolTip()));
    // A match takes the tooltip away.
    setLine("编辑框2", "m=1;");
    setLine("编辑框3", "m=");
    setLine("编辑框4", ";");
    QTRY_COMPARE(boxUtf8("编辑框6"), sentence(1));
    QCOMPARE(control("编辑框6")->toolTip(), QString());
  }
};

int main(int argc, char** argv) { return runWindowTest<WindowLiveTest>(argc, argv); }

#include "window_live_test.moc"
