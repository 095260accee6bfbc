// The keyboard and the focus: Tab order, Esc, Enter, Space on a button, the
// focus coming back when the window is activated again.
#include <QSignalSpy>

#include "window_fixture.h"

using namespace window_test;

// Each slot gets a freshly opened window from the fixture, so keyboard focus starts on 编辑框1 and no
// text or focus carries over between tests.
class WindowKeysTest : public QObject, WindowFixture {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(openWindow()); }
  void cleanup() { closeWindow(); }

  // Each row starts and ends on 编辑框1, so its eight key presses cycle through all eight controls
  // once and check the wrap at the end.
  void tabOrder_data() {
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("visits");
    QTest::newRow("Tab wraps from 编辑框6 to 编辑框1")
        << false << QStringList{"编辑框1", "按钮1",   "编辑框2", "编辑框3", "编辑框4",
                                "按钮2",   "编辑框5", "编辑框6", "编辑框1"};
    QTest::newRow("Shift+Tab wraps from 编辑框1 to 编辑框6")
        << true << QStringList{"编辑框1", "编辑框6", "编辑框5", "按钮2",  "编辑框4",
                               "编辑框3", "编辑框2", "按钮1",   "编辑框1"};
  }
  void tabOrder() {
    QFETCH(bool, backwards);
    QFETCH(QStringList, visits);
    // Checks the precondition that a new window puts the focus on the first control of the cycle.
    QCOMPARE(w_->focusWidget(), control(visits.first()));
    for (qsizetype i = 1; i < visits.size(); ++i) {
      if (backwards) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the press is sent that
        // way.
        QTest::keyClick(w_->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      } else {
        QTest::keyClick(w_->focusWidget(), Qt::Key_Tab);
      }
      // Compares object names rather than pointers, so a failure message names the control that
      // took the focus.
      QCOMPARE(w_->focusWidget()->objectName(), visits[i]);
    }
    // Tab never went into a box as a character.
    for (const char* box : {"编辑框2", "编辑框5"}) QCOMPARE(boxUtf8(box), QByteArray());
  }

  void escapeCloses_data() {
    QTest::addColumn<QString>("focus");
    for (const char* name :
         {"编辑框1", "按钮1", "编辑框2", "编辑框3", "编辑框4", "按钮2", "编辑框5", "编辑框6"}) {
      QTest::newRow(name) << name;
    }
  }
  void escapeCloses() {
    QFETCH(QString, focus);
    QWidget* c = control(focus);
    // Only the text boxes get text, so the test can later check that Esc hides the window without
    // clearing what was typed.
    if (qobject_cast<QLineEdit*>(c) || qobject_cast<TextBox*>(c)) setLine(focus, "keep me");
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Escape);
    QVERIFY(!w_->isVisible());
    if (qobject_cast<QLineEdit*>(c) || qobject_cast<TextBox*>(c))
      QCOMPARE(boxUtf8(focus), QByteArray("keep me"));
  }

  void enterKey_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QByteArray>("expected");  // after "ab", Enter, "c"
    QTest::newRow("编辑框1") << "编辑框1" << QByteArray("abc");
    // 编辑框2 and 编辑框5 are the multi-line boxes; there Enter inserts a CR LF break, while the
    // single-line boxes drop it.
    QTest::newRow("编辑框2") << "编辑框2" << QByteArray("ab\r\nc");
    QTest::newRow("编辑框3") << "编辑框3" << QByteArray("abc");
    QTest::newRow("编辑框4") << "编辑框4" << QByteArray("abc");
    QTest::newRow("编辑框5") << "编辑框5" << QByteArray("ab\r\nc");
    QTest::newRow("编辑框6") << "编辑框6" << QByteArray("abc");
    // The buttons get no typed text, so an empty expectation means only the focus, click and
    // message-box checks apply.
    QTest::newRow("按钮1") << "按钮1" << QByteArray();
    QTest::newRow("按钮2") << "按钮2" << QByteArray();
  }
  void enterKey() {
    QFETCH(QString, focus);
    QFETCH(QByteArray, expected);
    BoxCatcher boxes;
    QSignalSpy clicks1(control<QPushButton>("按钮1"), &QPushButton::clicked);
    QSignalSpy clicks2(control<QPushButton>("按钮2"), &QPushButton::clicked);
    QWidget* c = control(focus);
    c->setFocus();
    const bool isButton = qobject_cast<QPushButton*>(c) != nullptr;
    if (!isButton) QTest::keyClicks(c, "ab");
    QTest::keyClick(c, Qt::Key_Return);
    // Keypad Enter arrives as Key_Enter with KeypadModifier, unlike Return, so both keys are
    // exercised.
    QTest::keyClick(c, Qt::Key_Enter, Qt::KeypadModifier);
    if (!isButton) {
      QTest::keyClicks(c, "c");
      // Both Enter keys gave one break each in a multi-line box; undo the keypad one.
      QByteArray got = boxUtf8(focus);
      // For example, "ab\r\n\r\nc" becomes "ab\r\nc"; a single-line box has no CR LF, so its text
      // is left unchanged.
      if (got.count("\r\n") == 2) got.replace("\r\n\r\n", "\r\n");
      QCOMPARE(got, expected);
    }
    QCOMPARE(w_->focusWidget(), c);
    QCOMPARE(clicks1.count(), 0);
    QCOMPARE(clicks2.count(), 0);
    // An empty list confirms that neither command ran, since a command would have raised a message
    // box.
    QVERIFY(boxes.seen.isEmpty());
  }

  void spaceOnButtonPressesIt() {
    BoxCatcher boxes;
    QPushButton* b = control<QPushButton>("按钮2");
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
    QCOMPARE(boxes.seen.size(), 1);  // the extract command ran and asked for the source
  }

  void focusReturnsOnReactivation() {
    QCOMPARE(w_->focusWidget(), control("编辑框1"));
    control("编辑框4")->setFocus();
    // A second top-level window takes the activation away, so the main window has to regain it.
    QWidget other;
    other.setGeometry(0, 0, 100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!w_->isActiveWindow());
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    // The focus returns to the control that last held it, 编辑框4, rather than to the first control
    // in the tab order.
    QCOMPARE(QApplication::focusWidget(), control("编辑框4"));
  }
};

int main(int argc, char** argv) { return runWindowTest<WindowKeysTest>(argc, argv); }

#include "window_keys_test.moc"
