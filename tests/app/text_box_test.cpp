// The exact text box (编辑框2, 编辑框5): line ends of every kind read back
// byte for byte, through typing, pasting, undo and copying, for pages big and
// small; the selection hidden without the focus.
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>

#include "window_fixture.h"

using namespace window_test;

using BoxAction = std::function<void(TextBox&)>;
// Registers the action type with Qt's meta-type system so that the `addColumn<BoxAction>` and
// `QFETCH(BoxAction, ...)` calls in the data-driven tests can hold and fetch it.
Q_DECLARE_METATYPE(BoxAction)

class TextBoxTest : public QObject, WindowFixture {
  Q_OBJECT

 private slots:
  // QTest calls init before each test function and before each data row, so every row starts from
  // a newly opened window with no text or marks left over.
  void init() { QVERIFY(openWindow()); }
  void cleanup() { closeWindow(); }

  void exactText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lineEnds");
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << 1;
    QTest::newRow("lone CR") << QByteArray("a\rb") << 1;
    QTest::newRow("lone LF") << QByteArray("a\nb") << 1;
    // Traced in order: CR LF, then CR, then CR LF, then LF, then CR, then LF after b, then the
    // final CR. That makes 7 ends, and four of them close empty lines.
    QTest::newRow("all three, empty lines") << QByteArray("\r\na\r\r\n\n\rb\n\r") << 7;
    // A CR LF counts as one end among the LFs, so 1, 2, 3, 4 and 5 each end a line: 5 ends.
    QTest::newRow("mostly LF with one CR LF") << QByteArray("1\n2\n3\r\n4\n5\n") << 5;
    // Only a CR followed by an LF makes one end. An LF followed by a CR is two separate ends.
    QTest::newRow("LF then CR is two ends") << QByteArray("a\n\rb") << 2;
    QTest::newRow("Chinese and ASCII") << QByteArray("<p>中文页面</p>\r\n<i>€</i>") << 1;
    // Tab and the control bytes 0x01 and 0x1f are ordinary characters, not line ends.
    QTest::newRow("tabs and controls") << QByteArray("a\tb\x01\x1f") << 0;
    // A 9000-character line must be spread over several blocks to pass the length check below. The
    // joins between its pieces add no breaks.
    QTest::newRow("one long line without spaces") << QByteArray(9000, 'x') << 0;
    QTest::newRow("one long line with spaces and tags")
        << QByteArray("<div class=\"x\">word ").repeated(700) << 0;
    QTest::newRow("long line of Chinese") << QByteArray("中").repeated(5000) << 0;
    // 5000 y, CR LF, 4097 z, CR, 2048 w, LF: three ends, including the trailing LF, each after a
    // line long enough to be split into pieces.
    QTest::newRow("long lines between line ends")
        << (QByteArray(5000, 'y') + "\r\n" + QByteArray(4097, 'z') + "\r" + QByteArray(2048, 'w') + "\n")
        << 3;
    // Empty input leaves only the first block. The loop therefore counts 0 breaks, and the text
    // reads back empty.
    QTest::newRow("empty") << QByteArray() << 0;
  }
  void exactText() {
    QFETCH(QByteArray, text);
    QFETCH(int, lineEnds);
    // Every row runs against both boxes, so they must agree on line ends and on splitting.
    for (const char* name : {"编辑框2", "编辑框5"}) {
      auto* box = control<TextBox>(name);
      // The row's bytes go in through gbk(...).view() and come back through utf8Of(). The
      // comparison therefore checks the whole round trip byte for byte.
      box->setText(gbk(text).view());
      QCOMPARE(utf8Of(box->text()), text);
      // Every line end shows as a break of its own (a hard line break inside a
      // paragraph, or a paragraph's end); pieces of long lines only join.
      int breaks = 0;
      // The first block sits at position 0 and has nothing before it, so lineEndBefore is asked
      // only about later blocks.
      for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        // Each U+2028 inside a block is a hard line break and counts as one line end.
        breaks += static_cast<int>(b.text().count(QChar::LineSeparator));
        // A block boundary counts only when lineEndBefore reports a kind. A boundary reported as
        // kNone is a join between pieces of one long line.
        if (b.position() > 0 && box->lineEndBefore(b) != TextBox::LineEnd::kNone) ++breaks;
        // QTextBlock::length includes the block's closing separator, hence the + 1 allowed beyond
        // kPieceLength.
        QVERIFY(b.length() <= TextBox::kPieceLength + 1);
      }
      QCOMPARE(breaks, lineEnds);
    }
  }

  void editing_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<BoxAction>("action");
    QTest::addColumn<QByteArray>("expected");
    // Builds a cursor placer. With only pos it sets a caret. With an anchor it sets the anchor
    // first and then extends to pos with KeepAnchor, so at(7, 1) selects positions 1 to 7.
    auto at = [](int pos, int anchor = -1) {
      return [=](TextBox& box) {
        QTextCursor c(box.document());
        c.setPosition(anchor < 0 ? pos : anchor);
        if (anchor >= 0) c.setPosition(pos, QTextCursor::KeepAnchor);
        box.setTextCursor(c);
      };
    };
    // Wraps a placer and a list of keys into one action: the cursor is placed first, then each key
    // is clicked on the box in order.
    auto keys = [](std::function<void(TextBox&)> place, QList<int> k) {
      return BoxAction([=](TextBox& box) {
        place(box);
        for (int key : k) QTest::keyClick(&box, Qt::Key(key));
      });
    };
    // Each line end takes one document position, whatever its kind. So a, b are at 0 and 1, the LF
    // at 2, c, d at 3 and 4, the CR LF at 5, e, f at 6 and 7, the CR at 8, and g, h at 9 and 10.
    const QByteArray mixed("ab\ncd\r\nef\rgh");  // blocks: ab | cd | ef | gh
    // at(4) falls between c and d. Return inserts a CR LF there, and the LF and CR already present
    // keep their kinds.
    QTest::newRow("Enter gives CR LF")
        << mixed << keys(at(4), {Qt::Key_Return}) << QByteArray("ab\nc\r\nd\r\nef\rgh");
    // At the start of "cd", Backspace removes the LF before the caret. The CR LF after "cd" is
    // left as it was.
    QTest::newRow("Backspace joins, the later end stays")
        << mixed << keys(at(3), {Qt::Key_Backspace}) << QByteArray("abcd\r\nef\rgh");
    QTest::newRow("Delete joins, the later end stays")
        << mixed << keys(at(2), {Qt::Key_Delete}) << QByteArray("abcd\r\nef\rgh");
    // The empty line sits at position 2 and ends in the CR LF. Delete there removes that CR LF,
    // and so does Backspace at 3, the start of b, so both rows end as a\nb.
    QTest::newRow("Delete in an empty line")
        << QByteArray("a\n\r\nb") << keys(at(2), {Qt::Key_Delete}) << QByteArray("a\nb");
    QTest::newRow("Backspace after an empty line")
        << QByteArray("a\n\r\nb") << keys(at(3), {Qt::Key_Backspace}) << QByteArray("a\nb");
    // at(7, 1) selects the bytes b\ncd\r\ne. Typing x replaces all of them, so only f\rgh is left
    // after the x.
    QTest::newRow("typing over a selection across lines")
        << mixed << keys(at(7, 1), {Qt::Key_X}) << QByteArray("axf\rgh");
    // The selection runs from the start of "cd" to the start of "gh". It covers cd\r\nef\r, which
    // takes two line ends of different kinds with it.
    QTest::newRow("deleting everything from a line start")
        << mixed << keys(at(9, 3), {Qt::Key_Delete}) << QByteArray("ab\ngh");
    // Undo, then redo, then undo must bring back the LF, CR LF and CR exactly.
    QTest::newRow("undo and redo keep the kinds") << mixed << BoxAction([=](TextBox& box) {
      at(6, 1)(box);
      QTest::keyClick(&box, Qt::Key_Delete);
      box.undo();
      box.redo();
      box.undo();
    }) << mixed;
    QTest::newRow("paste keeps the pasted line ends") << mixed << BoxAction([=](TextBox& box) {
      at(1)(box);
      QApplication::clipboard()->setText(QString::fromUtf8("1\r2\n3\r\n4"));
      box.paste();
    }) << QByteArray("a1\r2\n3\r\n4b\ncd\r\nef\rgh");
    // Positions 1 to 10 cover b\ncd\r\nef\rg. After the cut the caret sits at 1, so pasting the
    // exact clipboard bytes restores mixed.
    QTest::newRow("cut and paste round-trips") << mixed << BoxAction([=](TextBox& box) {
      at(10, 1)(box);
      box.cut();
      QCOMPARE(QApplication::clipboard()->text().toUtf8(), QByteArray("b\ncd\r\nef\rg"));
      box.paste();
    }) << mixed;
    // A first line of more than kGroupLength ends its paragraph, so the line
    // end after it is a paragraph separator: ... a | ␩ | bb | U+2028 | cc.
    const QByteArray para = QByteArray(TextBox::kGroupLength + 76, 'a') + "\nbb\r\ncc";
    // sep is the byte offset of the LF after the long line. The caret goes to sep, before the
    // separator, or to sep + 1, the start of bb.
    const int sep = TextBox::kGroupLength + 76;
    QTest::newRow("Backspace after a paragraph separator")
        << para << keys(at(sep + 1), {Qt::Key_Backspace}) << QByteArray(para).remove(sep, 1);
    QTest::newRow("Delete before a paragraph separator")
        << para << keys(at(sep), {Qt::Key_Delete}) << QByteArray(para).remove(sep, 1);
    QTest::newRow("Enter after a paragraph separator")
        << para << keys(at(sep + 1), {Qt::Key_Return}) << QByteArray(para).insert(sep + 1, "\r\n");
    // The selection covers the last a, the separator and bb, which is 4 bytes removed from sep -
    // 1.
    QTest::newRow("deleting across a paragraph separator")
        << para << keys(at(sep + 3, sep - 1), {Qt::Key_Delete}) << QByteArray(para).remove(sep - 1, 4);
    // The selection takes 3 positions (b, b and U+2028) but 4 bytes, because the U+2028 stands for
    // a CR LF.
    QTest::newRow("deleting a whole line after a paragraph separator")
        << para << keys(at(sep + 4, sep + 1), {Qt::Key_Delete}) << QByteArray(para).remove(sep + 1, 4);
    QTest::newRow("undo after deleting a paragraph separator") << para << BoxAction([=](TextBox& box) {
      at(sep + 2, sep - 2)(box);
      QTest::keyClick(&box, Qt::Key_Delete);
      box.undo();
    }) << para;
    // Exactly three pieces, so the first block ends at a join rather than at a line end.
    const QByteArray longLine(3 * TextBox::kPieceLength, 'x');
    auto pieceEnd = [](TextBox& box) {
      QTextCursor c(box.document()->begin());
      c.movePosition(QTextCursor::EndOfBlock);
      box.setTextCursor(c);
    };
    auto pieceStart = [](TextBox& box) {
      QTextCursor c(box.document()->begin().next());
      box.setTextCursor(c);
    };
    // The join holds no byte, so Backspace at the second piece's start removes only one x.
    QTest::newRow("Backspace at a piece start takes one character")
        << longLine << keys(pieceStart, {Qt::Key_Backspace}) << longLine.left(longLine.size() - 1);
    QTest::newRow("Delete at a piece end takes one character")
        << longLine << keys(pieceEnd, {Qt::Key_Delete}) << longLine.left(longLine.size() - 1);
    // Right passes over the join without using up the step and then crosses one x. That places y
    // after kPieceLength + 1 bytes.
    QTest::newRow("Right steps over a join")
        << longLine << keys(pieceEnd, {Qt::Key_Right, Qt::Key_Y})
        << (longLine.left(TextBox::kPieceLength + 1) + "y" + longLine.mid(TextBox::kPieceLength + 1));
    QTest::newRow("Left steps over a join")
        << longLine << keys(pieceStart, {Qt::Key_Left, Qt::Key_Y})
        << (longLine.left(TextBox::kPieceLength - 1) + "y" + longLine.mid(TextBox::kPieceLength - 1));
    // Return at a join turns it into a real CR LF at byte kPieceLength.
    QTest::newRow("Enter at a join") << longLine << keys(pieceStart, {Qt::Key_Return})
                                     << (longLine.left(TextBox::kPieceLength) + "\r\n" +
                                         longLine.mid(TextBox::kPieceLength));
  }
  void editing() {
    QFETCH(QByteArray, start);
    QFETCH(BoxAction, action);
    QFETCH(QByteArray, expected);
    TextBox* box = source();
    box->setFocus();
    box->setText(gbk(start).view());
    action(*box);
    QCOMPARE(utf8Of(box->text()), expected);
  }

  // Detects the selection by looking for any viewport pixel that exactly equals the active
  // highlight colour.
  void selectionHiddenWithoutFocus() {
    TextBox* box = source();
    box->setText("selected text");
    box->setFocus();
    box->selectAll();
    auto highlighted = [&] {
      const QImage shot = box->viewport()->grab().toImage();
      const QColor active = box->palette().color(QPalette::Active, QPalette::Highlight);
      for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
          if (shot.pixelColor(x, y) == active) return true;
        }
      }
      return false;
    };
    QVERIFY(highlighted());
    control("编辑框1")->setFocus();
    QVERIFY(!highlighted());
    QVERIFY(box->textCursor().hasSelection());  // hidden, not dropped
  }

  // The selection crosses a CR, a CR LF, a 5000-character line held in pieces, and an LF. The
  // copied text must contain all of them and nothing for the joins.
  void copyIsExact() {
    TextBox* box = source();
    const QByteArray long1(5000, 'q');
    box->setText(gbk("a\rb\r\n" + long1 + "\nc").view());
    box->selectAll();
    box->copy();
    QCOMPARE(QApplication::clipboard()->text().toUtf8(), QByteArray("a\rb\r\n" + long1 + "\nc"));
  }

  // A page of several megabytes is loaded a part at a time; it reads back
  // byte for byte wherever the parts are cut.
  void bigPageReadsBackExactly_data() {
    QTest::addColumn<QByteArray>("page");
    QByteArray mixed;
    // Builds up to 3 << 20 bytes, that is 3 MiB, and cycles the line ends CR LF, LF, CR by i % 3.
    for (int i = 0; mixed.size() < 3 << 20; ++i) {
      mixed += "<p>行" + QByteArray::number(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    }
    QTest::newRow("many short lines of every kind") << mixed;
    QByteArray crlf;
    while (crlf.size() < 3 << 20) crlf += QByteArray(1023, 'x') + "\r\n";
    // Each line is 1023 x plus a CR LF, 1025 bytes, so line ends fall at many offsets where parts
    // may be cut.
    QTest::newRow("CR LF at every cut") << crlf;
    QByteArray longLine;
    while (longLine.size() < 5 << 20) longLine += "中文abc\r";
    // More than 5 MiB of lines ending in lone CRs, then one LF and a 3 MiB line.
    longLine += "\n" + QByteArray(3 << 20, 'y');
    QTest::newRow("lines without a line feed, Chinese") << longLine;
  }
  void bigPageReadsBackExactly() {
    QFETCH(QByteArray, page);
    // The page is compared as srcpick::Text, with no UTF-8 step, so every byte is checked.
    const srcpick::Text text = gbk(page);
    source()->setText(text.view());
    QVERIFY(source()->text() == text);
  }
};

int main(int argc, char** argv) { return runWindowTest<TextBoxTest>(argc, argv); }

#include "text_box_test.moc"
