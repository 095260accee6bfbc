// The source box showing a page from its bytes: the rows it cuts a page in,
// the caret keys and the first edit (which must land where the caret was),
// copying, marks (painted, stepped through, scrolled to) and live matching
// after an edit. Small pages are shown this way here by lowering the size
// from which the box does it.
#include <QClipboard>
#include <QScrollBar>
#include <QSet>

#include "app/page_rows.h"
#include "app/text_painter.h"
#include "window_fixture.h"

using namespace window_test;
using srcpick::PageRows;

struct KeyPress {
  int key;
  Qt::KeyboardModifiers modifiers;
};
using KeyPresses = QList<KeyPress>;
using Row = std::array<int, 3>;  // start, end, next
Q_DECLARE_METATYPE(KeyPresses)
Q_DECLARE_METATYPE(QList<Row>)

class WindowPageTest : public QObject, WindowFixture {
  Q_OBJECT

  // `utf8` shown as a page with the caret at byte `caret` of its 936 text.
  void showPage(const QByteArray& utf8, int anchor = 0, int caret = 0) {
    source()->setPageViewFrom(0);
    setLine("编辑框2", utf8);
    QVERIFY(source()->showsPage());
    source()->select(anchor, caret);
  }
  QByteArray selectedUtf8() const {
    const auto [from, to] = source()->selectionRange();
    return utf8Of(srcpick::fromQString(source()->exactText(from, to)));
  }

 private slots:
  void init() {
    QVERIFY(openWindow());
    w_->setLiveMatching(false);
  }
  void cleanup() { closeWindow(); }

  void rows_data() {
    QTest::addColumn<QByteArray>("page");  // 936 bytes
    QTest::addColumn<QList<Row>>("rows");
    const int n = static_cast<int>(PageRows::kRowBytes);
    QTest::newRow("every kind of line end")
        << QByteArray("ab\r\ncd\re") << QList<Row>{{0, 2, 4}, {4, 6, 7}, {7, 8, 8}};
    QTest::newRow("empty") << QByteArray() << QList<Row>{{0, 0, 0}};
    QTest::newRow("a line end at the end") << QByteArray("a\n") << QList<Row>{{0, 1, 2}, {2, 2, 2}};
    QTest::newRow("LF then CR is two ends")
        << QByteArray("a\n\rb") << QList<Row>{{0, 1, 2}, {2, 2, 3}, {3, 4, 4}};
    QTest::newRow("empty lines of CR LF")
        << QByteArray("\r\n\r\n") << QList<Row>{{0, 0, 2}, {2, 2, 4}, {4, 4, 4}};
    QTest::newRow("a long line cut after a space")
        << (QByteArray(n - 50, 'x') + ' ' + QByteArray(100, 'y'))
        << QList<Row>{{0, n - 49, n - 49}, {n - 49, n + 51, n + 51}};
    QTest::newRow("CR LF right after a full row")
        << (QByteArray(n, 'x') + "\r\ny") << QList<Row>{{0, n, n + 2}, {n + 2, n + 3, n + 3}};
    // 中 in 936 is D6 D0; after one ASCII byte every character starts at an
    // odd offset, so the cut cannot fall at kRowBytes itself.
    QTest::newRow("a GBK character at the cut") << ("a" + QByteArray("\xD6\xD0").repeated(1500))
                                                << QList<Row>{{0, n - 1, n - 1}, {n - 1, 3001, 3001}};
    QTest::newRow("GBK characters, cut at the row size")
        << QByteArray("\xD6\xD0").repeated(1500) << QList<Row>{{0, n, n}, {n, 3000, 3000}};
  }
  void rows() {
    QFETCH(QByteArray, page);
    QFETCH(QList<Row>, rows);
    const std::string bytes = page.toStdString();
    const PageRows r(bytes);
    QCOMPARE(static_cast<int>(r.count()), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
      const auto k = static_cast<std::size_t>(i);
      QCOMPARE((Row{static_cast<int>(r.start(k)), static_cast<int>(r.end(k)), static_cast<int>(r.next(k))}),
               rows[i]);
      for (std::size_t at = r.start(k); at < r.next(k); ++at) QCOMPARE(r.rowOf(at), k);
    }
  }

  // A caret moved with the keys, then the first edit: the page goes into
  // the document and the edit lands where the caret stood.
  void keysThenEdit_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("caret");
    QTest::addColumn<KeyPresses>("keys");
    QTest::addColumn<QByteArray>("expected");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const QByteArray x2100(2100, 'x');
    QTest::newRow("Right steps over CR LF at once")
        << QByteArray("ab\r\ncd") << 0
        << KeyPresses{{Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_X, none}}
        << QByteArray("ab\r\nxcd");
    QTest::newRow("Left from a line's start goes before its CR LF")
        << QByteArray("ab\r\ncd") << 4 << KeyPresses{{Qt::Key_Left, none}, {Qt::Key_X, none}}
        << QByteArray("abx\r\ncd");
    QTest::newRow("Right steps over a GBK character")
        << QByteArray("中文\nb") << 0 << KeyPresses{{Qt::Key_Right, none}, {Qt::Key_X, none}}
        << QByteArray("中x文\nb");
    QTest::newRow("typing over a selection of GBK characters")
        << QByteArray("中文ab") << 0
        << KeyPresses{{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_X, none}} << QByteArray("xab");
    QTest::newRow("Backspace at the end after a lone CR")
        << QByteArray("a\rb") << 0
        << KeyPresses{{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Backspace, none}} << QByteArray("a\r");
    QTest::newRow("Down keeps the column")
        << QByteArray("abc\ndef") << 1 << KeyPresses{{Qt::Key_Down, none}, {Qt::Key_X, none}}
        << QByteArray("abc\ndxef");
    QTest::newRow("Up keeps the column")
        << QByteArray("abc\r\ndef") << 7 << KeyPresses{{Qt::Key_Up, none}, {Qt::Key_X, none}}
        << QByteArray("abxc\r\ndef");
    QTest::newRow("Home and End of a line")
        << QByteArray("abc\ndef") << 6
        << KeyPresses{{Qt::Key_Home, none}, {Qt::Key_X, none}, {Qt::Key_End, none}, {Qt::Key_Y, none}}
        << QByteArray("abc\nxdefy");
    QTest::newRow("Left and Right over a cut of a long line")
        << x2100 << 2048
        << KeyPresses{{Qt::Key_Left, none}, {Qt::Key_Left, none}, {Qt::Key_Right, none}, {Qt::Key_Z, none}}
        << (x2100.left(2047) + "z" + x2100.mid(2047));
    QTest::newRow("Enter gives CR LF")
        << QByteArray("a\nb") << 1 << KeyPresses{{Qt::Key_Return, none}} << QByteArray("a\r\n\nb");
    QTest::newRow("Delete before CR LF joins the lines")
        << QByteArray("ab\r\ncd\ref") << 2 << KeyPresses{{Qt::Key_Delete, none}} << QByteArray("abcd\ref");
    QTest::newRow("paste keeps the pasted line ends")  // the clipboard holds "1\r2\n"
        << QByteArray("ab\r\ncd") << 4 << KeyPresses{{Qt::Key_V, Qt::ControlModifier}}
        << QByteArray("ab\r\n1\r2\ncd");
    QTest::newRow("select all and delete")
        << QByteArray("ab\r\n中\rc") << 2
        << KeyPresses{{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Delete, none}} << QByteArray();
  }
  void keysThenEdit() {
    QFETCH(QByteArray, page);
    QFETCH(int, caret);
    QFETCH(KeyPresses, keys);
    QFETCH(QByteArray, expected);
    QApplication::clipboard()->setText(QStringLiteral("1\r2\n"));
    showPage(page, caret, caret);
    source()->setFocus();
    for (const KeyPress& k : keys) QTest::keyClick(source(), Qt::Key(k.key), k.modifiers);
    QVERIFY(!source()->showsPage());
    QCOMPARE(boxUtf8("编辑框2"), expected);
  }

  void copyIsExact() {
    const QByteArray page = "a\rb\r\n中\nc" + QByteArray(3000, 'q') + "\r\n";
    showPage(page);
    source()->setFocus();
    QTest::keyClick(source(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(source(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text().toUtf8(), page);
    source()->select(2, 7);
    QCOMPARE(selectedUtf8(), QByteArray("b\r\n中"));
    QVERIFY(source()->showsPage());
  }

  // A drag with the mouse selects from where it was pressed; Shift+click
  // extends; the caret never lands inside a character.
  void mouseSelects() {
    showPage(QByteArray("中文中文中文\r\n") + QByteArray("abc def ghi\r\n").repeated(20));
    QWidget* viewport = source()->viewport();
    const int line = source()->fontMetrics().lineSpacing();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(2, 4 + line / 2));
    QTest::mouseMove(viewport, QPoint(viewport->width() - 2, 4 + line + line / 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 2, 4 + line + line / 2));
    QCOMPARE(selectedUtf8(), QByteArray("中文中文中文\r\nabc def ghi"));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(2, 4 + line / 2));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(viewport->width() - 2, 4 + line / 2));
    QCOMPARE(selectedUtf8(), QByteArray("中文中文中文"));
    // Lines past the end of a short page: the end.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(2, 4 + line / 2));
    source()->verticalScrollBar()->setValue(source()->verticalScrollBar()->maximum());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(2, viewport->height() - 2));
    QCOMPARE(source()->selectionRange().second,
             static_cast<int>(srcpick::utf8ToGbk("中文中文中文\r\n").size() + 13 * 20));
  }

  // The extract table of the document, on a page: marks, the selected first
  // match, F3 through the others.
  void extract_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QList<QByteArray>>("matches");
    QTest::newRow("lone CR and LF") << QByteArray("a=1;\ra=2;\na=3;") << QByteArray("a=") << QByteArray(";")
                                    << QList<QByteArray>{"a=1;", "a=2;", "a=3;"};
    QTest::newRow("Chinese, match on the last line")
        << QByteArray("<p>价格：12元</p>\r\n中文\r\n价格：7元") << QByteArray("价格：") << QByteArray("元")
        << QList<QByteArray>{"价格：12元", "价格：7元"};
    QTest::newRow("a match spanning a CR LF")
        << QByteArray("x=1\r\ny=2 x=3\r\ny") << QByteArray("x=") << QByteArray("\r\ny")
        << QList<QByteArray>{"x=1\r\ny", "x=3\r\ny"};
    QTest::newRow("a match across the cut of a long line")
        << ("a" + QByteArray("中").repeated(1020) + "k=值;") << QByteArray("k=") << QByteArray(";")
        << QList<QByteArray>{"k=值;"};
    QTest::newRow("no match") << QByteArray("abc") << QByteArray("x") << QByteArray("y")
                              << QList<QByteArray>{};
  }
  void extract() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QList<QByteArray>, matches);
    showPage(page);
    setLine("编辑框3", before);
    setLine("编辑框4", after);
    click("按钮2");
    QCOMPARE(source()->markCount(), matches.size());
    QCOMPARE(boxUtf8("编辑框2"), page);
    if (matches.isEmpty()) return;
    QCOMPARE(markedTexts(), matches);
    for (int i = 0; i < matches.size(); ++i) {
      QCOMPARE(source()->currentMark(), i);
      QCOMPARE(selectedUtf8(), matches[i]);
      QCOMPARE(boxUtf8("编辑框5"), matches[i]);
      QTest::keyClick(i % 2 ? source() : control("编辑框3"), Qt::Key_F3);  // the box leaves F3 to the window
    }
    QCOMPARE(source()->currentMark(), 0);
    QVERIFY(source()->showsPage());
  }

  // The fills as on the document: the current match apart with or without
  // the focus, the value stronger, the user's own selection only with it.
  void marksArePainted() {
    showPage("v=abc; v=xyz;\r\nrest");
    setLine("编辑框3", "v=");
    setLine("编辑框4", ";");
    click("按钮2");
    const auto colours = [&] {
      QSet<QRgb> seen;
      const QImage shot = source()->viewport()->grab().toImage();
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) seen.insert(shot.pixel(x, y) | 0xFF000000u);
      return seen;
    };
    const QRgb highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QList<QRgb> fills = {srcpick::kCurrentFill.rgb(), srcpick::kCurrentValueFill.rgb(),
                               srcpick::kMarkFill.rgb(), srcpick::kMarkValueFill.rgb()};
    for (const bool focused : {false, true}) {
      if (focused) source()->setFocus();
      const QSet<QRgb> seen = colours();
      for (const QRgb fill : fills) QVERIFY2(seen.contains(fill), qPrintable(QString::number(fill, 16)));
      QVERIFY(!seen.contains(highlight));
    }
    source()->select(15, 19);  // "rest"
    QVERIFY(colours().contains(highlight));
    control("编辑框1")->setFocus();
    const QSet<QRgb> unfocused = colours();
    QVERIFY(!unfocused.contains(highlight));
    QVERIFY(unfocused.contains(srcpick::kCurrentValueFill.rgb()));
  }

  // F3 to a match far down scrolls it into view; the scroll bar moves the
  // marks on screen with it.
  void scrollsToTheMatch() {
    QByteArray page;
    for (int i = 0; i < 20000; ++i) page += "<i id=" + QByteArray::number(i) + ";>\r\n";
    showPage(page);
    setLine("编辑框3", "id=");
    setLine("编辑框4", ";");
    click("按钮2");
    QCOMPARE(source()->markCount(), 20000);
    QList<QByteArray> shown = markedTexts();
    QVERIFY(shown.size() < 50);
    QCOMPARE(shown.first(), QByteArray("id=0;"));
    QTest::keyClick(control("编辑框3"), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("id=19999;"));
    QVERIFY(markedTexts().contains("id=19999;"));
    source()->verticalScrollBar()->setValue(10000);
    shown = markedTexts();
    QCOMPARE(shown.first(), QByteArray("id=10000;"));
    source()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QVERIFY(source()->verticalScrollBar()->value() > 10000);
    QVERIFY(markedTexts().first() != "id=10000;");
  }

  // An edit of a page takes its marks away and live matching runs again on
  // the edited text.
  void editRunsLiveAgain() {
    w_->setLiveMatching(true);
    showPage("id=1; id=2;");
    setLine("编辑框3", "id=");
    setLine("编辑框4", ";");
    QTRY_COMPARE(source()->markCount(), 2);
    source()->setFocus();
    source()->select(11, 11);
    for (const auto key : {Qt::Key_I, Qt::Key_D, Qt::Key_Equal, Qt::Key_3, Qt::Key_Semicolon})
      QTest::keyClick(source(), key);
    QVERIFY(!source()->showsPage());
    QTRY_COMPARE(source()->markCount(), 3);
    QCOMPARE(boxUtf8("编辑框6").contains("3"), true);
  }
};

int main(int argc, char** argv) { return runWindowTest<WindowPageTest>(argc, argv); }

#include "window_page_test.moc"
