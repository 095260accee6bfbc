// History only when asked: off by default, nothing is written; turned on,
// addresses (without user information) and marker pairs come back in the
// boxes' completion in a new window; a pasted request's cookie is never kept.
#include <QClipboard>
#include <QCompleter>
#include <QFile>
#include <QSettings>
#include <QStringListModel>

#include "window_fixture.h"

using namespace window_test;

class WindowHistoryTest : public QObject, WindowFixture {
  Q_OBJECT

 private slots:
  void init() {
    QSettings().clear();
    QVERIFY(openWindow());
    w_->setLiveMatching(false);
    QSettings().clear();
  }
  void cleanup() { closeWindow(); }

  void offByDefault() {
    QVERIFY(!w_->history().enabled());
    setLine("编辑框1", "http://127.0.0.1:1/");
    click("按钮1");
    setLine("编辑框2", "a=1;");
    setLine("编辑框3", "a=");
    setLine("编辑框4", ";");
    click("按钮2");
    closeWindow();
    QVERIFY(QSettings().allKeys().isEmpty());
  }

  void keptWhenTurnedOn() {
    PageServer server;
    QVERIFY2(server.start(), "the test HTTP server did not start");
    QTest::keyClick(control("编辑框1"), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w_->history().enabled());
    // A pasted request: its cookie and headers are sent, never kept.
    const QString url = server.url("/echo");
    QString withUser = url;
    withUser.replace("http://", "http://me:secret@");
    QApplication::clipboard()->setText("curl '" + withUser +
                                       "' -H 'Authorization: Bearer tok' -b 'sid=hush'");
    control("编辑框1")->setFocus();
    QTest::keyClick(control("编辑框1"), Qt::Key_V, Qt::ControlModifier);
    click("按钮1");
    QVERIFY(boxUtf8("编辑框2").contains("Cookie: sid=hush"));
    setLine("编辑框3", "Cookie: ");
    setLine("编辑框4", "\\r");
    click("按钮2");
    QSettings().sync();
    QFile file(QSettings().fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    QVERIFY(!kept.contains("hush"));
    QVERIFY(!kept.contains("secret"));
    QVERIFY(!kept.contains("Bearer"));
    // A new window offers what was kept.
    closeWindow();
    QVERIFY(openWindow());
    QVERIFY(w_->history().enabled());
    const auto offered = [&](const char* box) {
      return qobject_cast<QStringListModel*>(control<QLineEdit>(box)->completer()->model())->stringList();
    };
    QCOMPARE(offered("编辑框1"), QStringList{url});
    QCOMPARE(offered("编辑框3"), QStringList{"Cookie: "});
    QCOMPARE(offered("编辑框4"), QStringList{"\\r"});
    // Turned off, everything kept goes.
    QTest::keyClick(control("编辑框1"), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(offered("编辑框1"), QStringList());
    QVERIFY(!QSettings().contains("history/addresses"));
  }

  void atMostTwenty() {
    w_->history().setEnabled(true);
    for (int i = 0; i < 25; ++i) w_->history().addAddress(QStringLiteral("http://h%1.test/").arg(i));
    w_->history().addAddress("http://h3.test/");
    const QStringList kept = w_->history().addresses()->stringList();
    QCOMPARE(kept.size(), 20);
    QCOMPARE(kept.first(), QString("http://h3.test/"));
    QCOMPARE(kept.count("http://h3.test/"), 1);
  }
};

int main(int argc, char** argv) { return runWindowTest<WindowHistoryTest>(argc, argv); }

#include "window_history_test.moc"
