// The input messages of both commands, the extract command's results, and
// the marks: every match marked, F3 and Shift+F3, only the marks on screen
// painted, marks gone with the text.
#include <QScrollBar>
#include <QSet>

#include "app/text_painter.h"
#include "window_fixture.h"

using namespace window_test;

using BoxAction = std::function<void(TextBox&)>;
// Registers the action type with Qt's meta-type system so the marksGoWithTheText rows can carry a
// box action.
Q_DECLARE_METATYPE(BoxAction)

class WindowExtractTest : public QObject, WindowFixture {
  Q_OBJECT

 private slots:
  // A new window for every row means no marks or results carry over.
  void init() { QVERIFY(openWindow()); }
  void cleanup() { closeWindow(); }

  // Each row names the button to click, the four inputs, the expected message, and the control
  // that should hold the focus afterwards.
  void inputMessages_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no address") << "按钮1" << QByteArray() << QByteArray("old page") << QByteArray()
                                << QByteArray() << "请输入地址"
                                << "编辑框1";
    // An empty source is reported first, even when both texts are empty too, and the focus goes to
    // 按钮1.
    QTest::newRow("all empty: the source first")
        << "按钮2" << QByteArray() << QByteArray() << QByteArray() << QByteArray() << "请解析源码！"
        << "按钮1";
    QTest::newRow("no source, texts given")
        << "按钮2" << QByteArray() << QByteArray() << QByteArray("a") << QByteArray("b") << "请解析源码！"
        << "按钮1";
    // The before-text is checked before the after-text.
    QTest::newRow("no before-text") << "按钮2" << QByteArray() << QByteArray("page") << QByteArray()
                                    << QByteArray("b") << "请输入前文本参数"
                                    << "编辑框3";
    QTest::newRow("no after-text") << "按钮2" << QByteArray() << QByteArray("page") << QByteArray("a")
                                   << QByteArray() << "请输入后文本参数"
                                   << "编辑框4";
    // A space passes as a before-text, so the after-text check is what fails.
    QTest::newRow("a space is not empty") << "按钮2" << QByteArray() << QByteArray("page") << QByteArray(" ")
                                          << QByteArray() << "请输入后文本参数"
                                          << "编辑框4";
  }
  void inputMessages() {
    QFETCH(QString, button);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    setLine("编辑框1", address);
    setLine("编辑框2", page);
    setLine("编辑框3", before);
    setLine("编辑框4", after);
    // The focus starts on 编辑框6, away from every target, so the check below shows that the focus
    // moved.
    control("编辑框6")->setFocus();
    BoxCatcher boxes;
    click(button);
    QCOMPARE(boxes.seen.size(), 1);
    const SeenBox& box = boxes.seen.first();
    QCOMPARE(box.title, QString("信息："));
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, 1);
    QVERIFY(box.hasOk);
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QVERIFY(!box.owned);
    // The focus goes to its target once the window is active again (a window
    // manager activates it when the box has gone; offscreen, the test does).
    QCOMPARE(w_->focusWidget(), control(focus));
    // Offscreen nothing reactivates the window, so it is activated here and the wait confirms it
    // before the application's focus widget is read.
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QCOMPARE(QApplication::focusWidget(), control(focus));
    // Nothing else changed.
    QCOMPARE(boxUtf8("编辑框2"), page);
    // No result is written when input is missing.
    QCOMPARE(boxUtf8("编辑框5"), QByteArray());
    QCOMPARE(boxUtf8("编辑框6"), QByteArray());
  }

  void extract_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("match");
    QTest::addColumn<int>("count");
    // ID= matches id=a and id=B alike, so the count is 2, and 编辑框5 shows only the first match.
    QTest::newRow("case ignored, every match counted")
        << QByteArray("id=a;id=B;") << QByteArray("ID=") << QByteArray(";") << QByteArray("id=a;") << 2;
    QTest::newRow("#引号 stands for a double quote")
        << QByteArray("<a title=\"x\">") << QByteArray("title=#引号") << QByteArray("#引号")
        << QByteArray("title=\"x\"") << 1;
    // An LF between the before-text and the after-text leaves no match, and the count is 0.
    QTest::newRow("the dot does not cross a line feed")
        << QByteArray("a=1\nb;") << QByteArray("a=") << QByteArray(";") << QByteArray() << 0;
    // The before-text is used as a pattern, so the dot matches the b.
    QTest::newRow("the dot keeps its meaning")
        << QByteArray("abc;") << QByteArray("a.c") << QByteArray(";") << QByteArray("abc;") << 1;
    QTest::newRow("rejected pattern: no match, count 0")
        << QByteArray("(x)") << QByteArray("(") << QByteArray("x") << QByteArray() << 0;
    QTest::newRow("no match") << QByteArray("abc") << QByteArray("x") << QByteArray("y") << QByteArray() << 0;
    QTest::newRow("CR LF in the page stays CR LF")
        << QByteArray("x=1\r\ny=2") << QByteArray("x=") << QByteArray("\r\ny") << QByteArray("x=1\r\ny") << 1;
    QTest::newRow("a lone CR stays a lone CR")
        << QByteArray("x=1\ry=2\r\n") << QByteArray("1") << QByteArray("\ry") << QByteArray("1\ry") << 1;
    // \W takes the LF of each CR LF, and the LF of the bare LF too, giving three matches. The
    // first one starts at an LF.
    QTest::newRow("a match may start at the LF of a CR LF")
        << QByteArray("<tr>\r\n<td>1</td>\r\n<td>2</td>\n<td>3</td>") << QByteArray("\\W<td>")
        << QByteArray("</td>") << QByteArray("\n<td>1</td>") << 3;
    QTest::newRow("Chinese before- and after-text")
        << QByteArray("<b>价格：12元</b><b>价格：7元</b>") << QByteArray("价格：") << QByteArray("元")
        << QByteArray("价格：12元") << 2;
  }
  void extract() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, match);
    QFETCH(int, count);
    setLine("编辑框2", page);
    setLine("编辑框3", before);
    setLine("编辑框4", after);
    // 编辑框5 is set in advance so that the rows with no match show it being emptied.
    setLine("编辑框5", "old match");
    BoxCatcher boxes;
    click("按钮2");
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(boxUtf8("编辑框5"), match);
    QCOMPARE(boxUtf8("编辑框6"),
             QByteArray("你获取的匹配文本数量为") + QByteArray::number(count) + "个。谢谢你的使用！");
    QCOMPARE(boxUtf8("编辑框2"), page);  // the source is read, never changed
  }

  // The second run, with a rejected pattern, must clear the 2 matches of the first rather than
  // keep them.
  void extractTwiceStartsAfresh() {
    setLine("编辑框2", "k=1;K=2;");
    setLine("编辑框3", "k=");
    setLine("编辑框4", ";");
    click("按钮2");
    QCOMPARE(boxUtf8("编辑框6"), QByteArray("你获取的匹配文本数量为2个。谢谢你的使用！"));
    setLine("编辑框3", "(");
    click("按钮2");
    QCOMPARE(boxUtf8("编辑框5"), QByteArray());
    QCOMPARE(boxUtf8("编辑框6"), QByteArray("你获取的匹配文本数量为0个。谢谢你的使用！"));
  }

  void boundLeavesOrdinaryPagesAlone() {
    QByteArray page;
    // 200000 lines with the window's own limits (none are set here): every match is counted and no
    // message appears.
    for (int i = 0; i < 200000; ++i) page += "<i id=" + QByteArray::number(i) + ";>\r\n";
    setLine("编辑框2", page);
    setLine("编辑框3", "id=");
    setLine("编辑框4", ";");
    BoxCatcher boxes;
    click("按钮2");
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(boxUtf8("编辑框6"), QByteArray("你获取的匹配文本数量为200000个。谢谢你的使用！"));
  }

  // Esc during a long extract stops it and closes the window at once; the
  void marksAfterExtract_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The expected matches are listed in page order.
    QTest::addColumn<QList<QByteArray>>("matches");
    QTest::newRow("no match") << QByteArray("abc\r\ndef") << QByteArray("x") << QByteArray("y")
                              << QList<QByteArray>{};
    QTest::newRow("one match") << QByteArray("<b>id=7;</b>") << QByteArray("id=") << QByteArray(";")
                               << QList<QByteArray>{"id=7;"};
    QTest::newRow("many, after CR LF line ends")
        << QByteArray("id=1;\r\n\r\nx id=22; id=3;\r\nid=4;") << QByteArray("ID=") << QByteArray(";")
        << QList<QByteArray>{"id=1;", "id=22;", "id=3;", "id=4;"};
    QTest::newRow("lone CR and LF") << QByteArray("a=1;\ra=2;\na=3;") << QByteArray("a=") << QByteArray(";")
                                    << QList<QByteArray>{"a=1;", "a=2;", "a=3;"};
    QTest::newRow("Chinese, match on the last line")
        << QByteArray("<p>价格：12元</p>\r\n中文\r\n价格：7元") << QByteArray("价格：") << QByteArray("元")
        << QList<QByteArray>{"价格：12元", "价格：7元"};
    QTest::newRow("a match spanning a CR LF")
        << QByteArray("x=1\r\ny=2 x=3\r\ny") << QByteArray("x=") << QByteArray("\r\ny")
        << QList<QByteArray>{"x=1\r\ny", "x=3\r\ny"};
    // 5000 w held in pieces come before the first match. The marks must still land on the right
    // bytes.
    QTest::newRow("after a line held in pieces")
        << QByteArray(QByteArray(5000, 'w') + " k=1;\r\nk=2;") << QByteArray("k=") << QByteArray(";")
        << QList<QByteArray>{"k=1;", "k=2;"};
  }
  void marksAfterExtract() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QList<QByteArray>, matches);
    setLine("编辑框2", page);
    setLine("编辑框3", before);
    setLine("编辑框4", after);
    click("按钮2");
    // The texts under the marks, as markedTexts() reads them, must equal the matches in order.
    QCOMPARE(source()->markCount(), matches.size());
    QCOMPARE(markedTexts(), matches);
    const QTextCursor selected = source()->textCursor();
    // With no match there is no selection and no current mark, shown as -1.
    if (matches.isEmpty()) {
      QVERIFY(!selected.hasSelection());
      QCOMPARE(source()->currentMark(), -1);
      return;
    }
    QCOMPARE(source()->currentMark(), 0);
    // exactText maps the selection's document positions back to exact bytes, so a match spanning a
    // CR LF reads as two bytes there.
    QCOMPARE(
        utf8Of(srcpick::fromQString(source()->exactText(selected.selectionStart(), selected.selectionEnd()))),
        matches.first());
    QCOMPARE(boxUtf8("编辑框5"), matches.first());
    QCOMPARE(boxUtf8("编辑框2"), page);
  }

  // The current match has a fill of its own, with or without the focus, and
  // the value between the markers a stronger fill than the markers; a
  // selection elsewhere stays hidden without the focus.
  void marksArePainted() {
    setLine("编辑框2", "v=abc; v=xyz;");
    setLine("编辑框3", "V=");
    setLine("编辑框4", ";");
    click("按钮2");
    // Collects every distinct pixel colour in the viewport. The alpha is forced to opaque so the
    // values compare with the opaque rgb() values.
    const auto colours = [&] {
      QSet<QRgb> seen;
      const QImage shot = source()->viewport()->grab().toImage();
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) seen.insert(shot.pixel(x, y) | 0xFF000000u);
      return seen;
    };
    // The highlight a selection of the user's own has in a focused box.
    const QRgb highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb();
    // Two matches mean one is current and one is not, so all four fills should show.
    const QList<QRgb> fills = {srcpick::kCurrentFill.rgb(), srcpick::kCurrentValueFill.rgb(),
                               srcpick::kMarkFill.rgb(), srcpick::kMarkValueFill.rgb()};
    // The unfocused case runs first. Neither case may show the active highlight, because the
    // selected current match is painted only with the mark fills.
    for (const bool focused : {false, true}) {
      if (focused) source()->setFocus();
      QCOMPARE(source()->hasFocus(), focused);
      const QSet<QRgb> seen = colours();
      for (const QRgb fill : fills)
        QVERIFY2(seen.contains(fill),
                 qPrintable(QStringLiteral("focus %1: no %2").arg(focused).arg(fill, 0, 16)));
      QVERIFY2(!seen.contains(highlight), focused ? "focused" : "unfocused");
    }
    // F3 moves the current fill; the box keeps the match selected.
    QTest::keyClick(source(), Qt::Key_F3);
    // F3 steps from the first match to the second.
    QCOMPARE(source()->currentMark(), 1);
    QVERIFY(colours().contains(srcpick::kCurrentValueFill.rgb()));
    // A selection of the user's own is the highlight with the focus, and
    // nothing without it; the marks stay.
    QTextCursor c = source()->textCursor();
    // The user selects positions 0 to 2, away from the current match.
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    source()->setTextCursor(c);
    QVERIFY(colours().contains(highlight));
    control("编辑框1")->setFocus();
    const QSet<QRgb> unfocused = colours();
    // Without the focus, the user's selection disappears but the current fill stays.
    QVERIFY(!unfocused.contains(highlight));
    QVERIFY(unfocused.contains(srcpick::kCurrentValueFill.rgb()));
  }

  // F3 and Shift+F3 from any control step through the matches and wrap.
  void stepThroughMatches_data() {
    QTest::addColumn<QString>("focus");
    // The rows cover line boxes, the source box and a button, so F3 must work from each of them.
    for (const char* name : {"编辑框1", "编辑框2", "编辑框3", "按钮2", "编辑框5", "编辑框6"}) {
      QTest::newRow(name) << name;
    }
  }
  void stepThroughMatches() {
    QFETCH(QString, focus);
    setLine("编辑框2", "v=a;\r\nv=b;\r\n中文 v=c;");
    setLine("编辑框3", "v=");
    setLine("编辑框4", ";");
    click("按钮2");
    const QByteArray sentence = boxUtf8("编辑框6");
    control(focus)->setFocus();
    // With three matches, F3 goes 1, 2 and wraps to 0. Shift+F3 from 0 wraps to 2 and then goes 1,
    // 0.
    const struct {
      Qt::KeyboardModifiers modifiers;
      int current;
      QByteArray shown;
    } steps[] = {{Qt::NoModifier, 1, "v=b;"},    {Qt::NoModifier, 2, "v=c;"},
                 {Qt::NoModifier, 0, "v=a;"},    {Qt::ShiftModifier, 2, "v=c;"},
                 {Qt::ShiftModifier, 1, "v=b;"}, {Qt::ShiftModifier, 0, "v=a;"}};
    for (const auto& step : steps) {
      QTest::keyClick(control(focus), Qt::Key_F3, step.modifiers);
      QCOMPARE(source()->currentMark(), step.current);
      QCOMPARE(boxUtf8("编辑框5"), step.shown);
      const QTextCursor c = source()->textCursor();
      QCOMPARE(utf8Of(srcpick::fromQString(source()->exactText(c.selectionStart(), c.selectionEnd()))),
               step.shown);
      // Stepping changes only the current match, never the count sentence.
      QCOMPARE(boxUtf8("编辑框6"), sentence);
    }
    QCOMPARE(boxUtf8("编辑框2"), QByteArray("v=a;\r\nv=b;\r\n中文 v=c;"));
  }

  // No extract has run, so there are no marks and F3 leaves 编辑框5 alone.
  void f3WithoutMatchesDoesNothing() {
    setLine("编辑框5", "kept");
    QTest::keyClick(control("编辑框3"), Qt::Key_F3);
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("kept"));
  }

  // Only the marks on screen go to the painter; scrolling brings the others.
  void onlyVisibleMarksArePainted() {
    QByteArray page;
    for (int i = 0; i < 20000; ++i) page += "<i id=" + QByteArray::number(i) + ";>\r\n";
    setLine("编辑框2", page);
    setLine("编辑框3", "id=");
    setLine("编辑框4", ";");
    click("按钮2");
    // All 20000 matches are marked, but fewer than 500 are passed to the painter at a time.
    QCOMPARE(source()->markCount(), 20000);
    QList<QByteArray> shown = markedTexts();
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.size() < 500);
    QCOMPARE(shown.first(), QByteArray("id=0;"));
    // Scrolling to the bottom brings the last marks onto the screen.
    source()->verticalScrollBar()->setValue(source()->verticalScrollBar()->maximum());
    shown = markedTexts();
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.size() < 500);
    QVERIFY(shown.contains("id=19999;"));
    // Shift+F3 from the first match goes to the last one, which is on screen.
    QTest::keyClick(control("编辑框3"), Qt::Key_F3, Qt::ShiftModifier);
    // Shift+F3 wraps from the first match to the last one.
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("id=19999;"));
  }

  // Marks go when the source changes: an edit, a new page.
  void marksGoWithTheText_data() {
    QTest::addColumn<BoxAction>("change");
    QTest::newRow("typing") << BoxAction([](TextBox& box) {
      box.setFocus();
      QTest::keyClick(&box, Qt::Key_Z);
    });
    QTest::newRow("deleting") << BoxAction([](TextBox& box) {
      box.setFocus();
      QTest::keyClick(&box, Qt::Key_Delete);
    });
    // Even a new page with the same text removes the marks.
    QTest::newRow("a new page") << BoxAction([](TextBox& box) { box.setText("id=1; id=2;"); });
  }
  void marksGoWithTheText() {
    QFETCH(BoxAction, change);
    setLine("编辑框2", "id=1; id=2;");
    setLine("编辑框3", "id=");
    setLine("编辑框4", ";");
    click("按钮2");
    QCOMPARE(source()->markCount(), 2);
    change(*source());
    // The marks are gone, no extra selections are left, and F3 no longer writes to 编辑框5.
    QCOMPARE(source()->markCount(), 0);
    QVERIFY(source()->extraSelections().isEmpty());
    setLine("编辑框5", "kept");
    QTest::keyClick(control("编辑框3"), Qt::Key_F3);
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("kept"));
  }

  void marksGoWithANewParse() {
    PageServer server;
    QVERIFY(server.start());
    setLine("编辑框2", "id=1; id=2;");
    setLine("编辑框3", "id=");
    setLine("编辑框4", ";");
    click("按钮2");
    QCOMPARE(source()->markCount(), 2);
    // The server answers with the body id=3;, which replaces the page and with it the marks.
    setLine("编辑框1", server.url("/respond?body=id=3;").toUtf8());
    click("按钮1");
    QCOMPARE(boxUtf8("编辑框2"), QByteArray("id=3;"));
    QCOMPARE(source()->markCount(), 0);
    QVERIFY(source()->extraSelections().isEmpty());
  }
};

int main(int argc, char** argv) { return runWindowTest<WindowExtractTest>(argc, argv); }

#include "window_extract_test.moc"
