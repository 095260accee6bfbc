// The match list: F4 opens and closes it beside the window; its rows against
// the extract's matches on a page of 300,000 matches (fetched lazily); a
// click moves the current match and F3 moves the row; copying; with no
// match its header says which step failed.
#include <QClipboard>
#include <QTableView>

#include "app/match_list.h"
#include "window_fixture.h"

using namespace window_test;
using srcpick::MatchListModel;

class WindowListTest : public QObject, WindowFixture {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(openWindow());
    w_->setLiveMatching(false);
  }
  void cleanup() { closeWindow(); }

  void f4OpensAndCloses() {
    QVERIFY(!w_->matchList());
    QTest::keyClick(control("编辑框3"), Qt::Key_F4);
    QVERIFY(w_->matchList());
    QVERIFY(w_->matchList()->isVisible());
    QCOMPARE(w_->frameGeometry().size(), QSize(420, 324));  // the window stays as it is
    QVERIFY(w_->matchList()->frameGeometry().left() >= w_->frameGeometry().right());
    QTest::keyClick(control("编辑框3"), Qt::Key_F4);
    QVERIFY(!w_->matchList()->isVisible());
  }

  void manyMatches() {
    constexpr int kMatches = 300000;
    QByteArray page;
    page.reserve(kMatches * 16);
    for (int i = 0; i < kMatches; ++i) page += "<i id=" + QByteArray::number(i) + ";>\r\n";
    page += "中文 id=last;";
    setLine("编辑框2", page);
    setLine("编辑框3", "id=");
    setLine("编辑框4", ";");
    click("按钮2");
    QTest::keyClick(control("编辑框3"), Qt::Key_F4);
    MatchListModel& model = w_->matchList()->model();
    QCOMPARE(model.matchCount(), kMatches + 1);
    QVERIFY(model.rowCount() < kMatches);  // fetched lazily
    QCOMPARE(w_->matchList()->header(), QString("300001 个匹配"));
    const auto cell = [&](int row, int column) {
      return model.data(model.index(row, column), Qt::DisplayRole).toString();
    };
    QCOMPARE(cell(0, MatchListModel::kNumber), QString("1"));
    QCOMPARE(cell(0, MatchListModel::kLine), QString("1"));
    QCOMPARE(cell(0, MatchListModel::kColumn), QString("4"));
    QCOMPARE(cell(0, MatchListModel::kValue), QString("0"));
    // Scrolling to the end fetches the rest.
    QElapsedTimer scroll;
    scroll.start();
    w_->matchList()->table().scrollToBottom();
    model.fetchUpTo(kMatches);
    qInfo("fetching every row of %d: %lld ms", kMatches + 1, static_cast<long long>(scroll.elapsed()));
    QCOMPARE(model.rowCount(), kMatches + 1);
    QCOMPARE(cell(kMatches - 1, MatchListModel::kLine), QString::number(kMatches));
    QCOMPARE(cell(kMatches - 1, MatchListModel::kValue), QString::number(kMatches - 1));
    QCOMPARE(cell(kMatches, MatchListModel::kLine), QString::number(kMatches + 1));
    QCOMPARE(cell(kMatches, MatchListModel::kColumn), QString("4"));  // 中 and 文 are one column each
    QCOMPARE(cell(kMatches, MatchListModel::kValue), QString("last"));
    // A click on a row makes its match current.
    QTableView& table = w_->matchList()->table();
    table.scrollTo(model.index(12345, 0));
    const QRect cellRect = table.visualRect(model.index(12345, MatchListModel::kValue));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cellRect.center());
    QCOMPARE(source()->currentMark(), 12345);
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("id=12345;"));
    // F3 in the main window moves the row too.
    QTest::keyClick(control("编辑框3"), Qt::Key_F3);
    QCOMPARE(source()->currentMark(), 12346);
    QCOMPARE(table.currentIndex().row(), 12346);
    // Copying: the chosen row, then every value.
    w_->matchList()->copyRows();
    QCOMPARE(QApplication::clipboard()->text(), QString("12347\t12347\t4\t12346"));
    w_->matchList()->copyValues();
    const QStringList values = QApplication::clipboard()->text().split(u'\n');
    QCOMPARE(values.size(), kMatches + 1);
    QCOMPARE(values[7], QString("7"));
    QCOMPARE(values.last(), QString("last"));
  }

  void headerSaysWhyNothingMatched() {
    setLine("编辑框2", "a=1\n;");
    setLine("编辑框3", "a=");
    setLine("编辑框4", ";");
    click("按钮2");
    QTest::keyClick(control("编辑框3"), Qt::Key_F4);
    QCOMPARE(w_->matchList()->model().rowCount(), 0);
    QVERIFY2(w_->matchList()->header().startsWith(QString("前文本出现 1 次")),
             qPrintable(w_->matchList()->header()));
    // A new run with matches fills the open list.
    setLine("编辑框2", "a=1; a=2;");
    click("按钮2");
    QCOMPARE(w_->matchList()->model().rowCount(), 2);
    QCOMPARE(w_->matchList()->header(), QString("2 个匹配"));
  }
};

int main(int argc, char** argv) { return runWindowTest<WindowListTest>(argc, argv); }

#include "window_list_test.moc"
