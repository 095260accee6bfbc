// The main window on Qt's offscreen platform: layout, keyboard and focus,
// the exact text boxes, the input messages and both commands (the parse
// command against a real HTTP server on loopback).
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/text_box.h"
#include "http/internal/transport_options.h"
#include "regex/regex_object.h"
#include "support/test_servers.h"
#include "text/codepage.h"

using srcpick::MainWindow;
using srcpick::TextBox;

namespace {

// Code page 936 from UTF-8 test data, and back for messages.
srcpick::Text gbk(const QByteArray& utf8) {
  // utf8ToGbk turns the UTF-8 test data into the code-page-936 Text that setBoxText and
  // TextBox::setText take.
  return srcpick::utf8ToGbk(std::string_view(utf8.constData(), utf8.size()));
}
// utf8Of is the reverse: it turns a box's Text into a UTF-8 QByteArray, so expectations can be
// written as plain UTF-8 literals.
QByteArray utf8Of(const srcpick::Text& t) { return QByteArray::fromStdString(srcpick::textToUtf8(t.view())); }

// One message box as the user saw it.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Number of buttons on the box; the input messages expect exactly one, and hasOk says that it is
  // OK.
  int buttons = 0;
  bool hasOk = false;
  Qt::WindowModality modality = Qt::NonModal;
  // Whether the box had a parent widget; the input messages expect none.
  bool owned = false;
};

// Records every message box that comes up and dismisses it with OK, the way a
// user would; the commands wait in the box's own loop meanwhile.
class BoxCatcher : public QObject {
 public:
  // A modal QMessageBox runs its own event loop in exec, which keeps firing timers, so polling
  // every 5 ms still sees the box while the command is blocked inside it.
  BoxCatcher() {
    connect(&timer_, &QTimer::timeout, this, &BoxCatcher::poll);
    timer_.start(5);
  }
  // One entry for each box seen, in the order the boxes appeared.
  QList<SeenBox> seen;

 private:
  void poll() {
    // activeModalWidget is the topmost modal widget; any other kind of modal window is ignored.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A box that is not shown yet is left for a later poll; once it has been dismissed it is no
    // longer the active modal, so each box is recorded once.
    if (!box || !box->isVisible()) return;
    SeenBox s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.icon = box->icon();
    s.buttons = static_cast<int>(box->buttons().size());
    s.hasOk = box->button(QMessageBox::Ok) != nullptr;
    s.modality = box->windowModality();
    s.owned = box->parentWidget() != nullptr;
    seen.append(s);
    // Clicking OK ends exec with Ok, as a user would; a box without OK is ended with done(0) so
    // the test never hangs.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->done(0);
    }
  }
  QTimer timer_;
};

// The shared test server, with the window's QString addresses.
class PageServer {
 public:
  // HttpServer::start signals failure with a null pointer, which start() reports as false.
  bool start() {
    server_ = srcpick::test::HttpServer::start();
    return server_ != nullptr;
  }
  // Turns a path and query on the test server into a full address QString for the address box.
  [[nodiscard]] QString url(const QString& pathAndQuery) const {
    return QString::fromStdString(server_->url(pathAndQuery.toStdString()));
  }

 private:
  std::unique_ptr<srcpick::test::HttpServer> server_;
};

using srcpick::test::closedPort;

using BoxAction = std::function<void(TextBox&)>;

}  // namespace

// Registering BoxAction lets it be a QTest data column and be read back by QFETCH.
Q_DECLARE_METATYPE(BoxAction)

class WindowTest : public QObject {
  Q_OBJECT

 private:
  // Declared before w_, so members are destroyed in reverse order and it outlives any window still
  // held.
  srcpick::RegexObject regex_;
  std::unique_ptr<MainWindow> w_;

  // findChild searches recursively and returns null when no child has that name and type.
  template <typename T = QWidget>
  T* control(const QString& name) const {
    return w_->findChild<T*>(name);
  }
  TextBox* source() const { return control<TextBox>("编辑框2"); }
  void click(const QString& name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
  void setLine(const QString& name, const QByteArray& utf8) {
    // Works for both QLineEdit and TextBox controls, because the text goes through the window's
    // setBoxText after conversion to the code page.
    w_->setBoxText(control(name), gbk(utf8).view());
  }
  QByteArray boxUtf8(const QString& name) const { return utf8Of(w_->boxText(control(name))); }

 private slots:
  // Each test gets a fresh window; waiting until it is active lets the focus and key tests start
  // from a known state.
  void init() {
    w_ = std::make_unique<MainWindow>(regex_);
    w_->show();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
  }
  // Destroys the window after every test, so no marks, text or focus carry over.
  void cleanup() { w_.reset(); }

  // Every caption is drawn with real glyphs. The captions' font, or one Qt
  // falls back to for it, must have each character: without a CJK font Qt
  // draws glyph 0, an empty box, for every one of them.
  void captionsHaveGlyphs() {
    // Every descendant is visited, so a caption on a nested panel is checked as well.
    for (QWidget* c : w_->findChildren<QWidget*>()) {
      QString caption;
      if (auto* l = qobject_cast<QLabel*>(c)) caption = l->text();
      if (auto* b = qobject_cast<QPushButton*>(c)) caption = b->text();
      if (caption.isEmpty()) continue;
      // Layout in the control's own font uses the same fallbacks as painting, so glyph 0 here
      // means an empty box on screen.
      QTextLayout layout(caption, c->font());
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      qsizetype glyphs = 0;
      for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 g : run.glyphIndexes()) {
          QVERIFY2(g != 0, qPrintable(QStringLiteral("%1 (%2): no glyph in %3 or its fallbacks")
                                          .arg(caption, c->objectName(), run.rawFont().familyName())));
          ++glyphs;
        }
      }
      // The count is in UTF-16 units, so for instance "解析源码" must give four glyphs.
      QCOMPARE(glyphs, caption.size());  // one glyph a character: none dropped
    }
  }

  void windowFrame() {
    QCOMPARE(w_->windowTitle(), QString("开发人员工具【解析源码】"));
    // Outer size including the frame.
    QCOMPARE(w_->frameGeometry().size(), QSize(420, 324));
    QCOMPARE(w_->minimumSize(), w_->maximumSize());  // fixed
    const QRect screen = w_->screen()->geometry();
    // With integer division a 1920 by 1080 screen puts the frame at (750, 378) from the screen's
    // origin.
    QCOMPARE(w_->frameGeometry().topLeft(),
             QPoint(screen.x() + (screen.width() - 420) / 2, screen.y() + (screen.height() - 324) / 2));
    const Qt::WindowFlags flags = w_->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowStaysOnTopHint));
    QVERIFY(!w_->parentWidget());
  }

  // Rows: object name, geometry relative to the window, exact class name, expected caption (empty
  // for editing boxes).
  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("标签1") << "标签1" << QRect(0, 8, 32, 24) << "QLabel"
                           << "地址：";
    QTest::newRow("编辑框1") << "编辑框1" << QRect(40, 8, 296, 24) << "QLineEdit"
                             << "";
    QTest::newRow("按钮1") << "按钮1" << QRect(344, 8, 56, 24) << "QPushButton"
                           << "解析源码";
    QTest::newRow("编辑框2") << "编辑框2" << QRect(8, 40, 400, 144) << "srcpick::TextBox"
                             << "";
    QTest::newRow("标签2") << "标签2" << QRect(8, 200, 48, 24) << "QLabel"
                           << "前文本";
    QTest::newRow("编辑框3") << "编辑框3" << QRect(64, 200, 88, 24) << "QLineEdit"
                             << "";
    QTest::newRow("标签3") << "标签3" << QRect(160, 200, 48, 24) << "QLabel"
                           << "后文本";
    QTest::newRow("编辑框4") << "编辑框4" << QRect(216, 200, 88, 24) << "QLineEdit"
                             << "";
    QTest::newRow("按钮2") << "按钮2" << QRect(320, 200, 96, 24) << "QPushButton"
                           << "提取目标参数";
    QTest::newRow("标签4") << "标签4" << QRect(24, 232, 56, 24) << "QLabel"
                           << "匹配文本：";
    QTest::newRow("编辑框5") << "编辑框5" << QRect(88, 232, 320, 24) << "srcpick::TextBox"
                             << "";
    QTest::newRow("标签5") << "标签5" << QRect(24, 264, 56, 24) << "QLabel"
                           << "匹配数量：";
    QTest::newRow("编辑框6") << "编辑框6" << QRect(88, 264, 320, 24) << "QLineEdit"
                             << "";
  }
  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    // Counting matches by name catches a duplicate object name that findChild would hide.
    const QList<QWidget*> found = w_->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* c = found.first();
    QCOMPARE(c->geometry(), geometry);
    QCOMPARE(QString(c->metaObject()->className()), kind);
    QVERIFY(c->isVisible());
    QVERIFY(c->isEnabled());
    if (auto* l = qobject_cast<QLabel*>(c)) {
      QCOMPARE(l->text(), text);
      QCOMPARE(l->focusPolicy(), Qt::NoFocus);
      QVERIFY(!l->wordWrap());
      QCOMPARE(l->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
      // Opaque: a corner of the panel (no caption there) has the face colour.
      const QImage shot = l->grab().toImage();
      // grab renders the label alone, so its corner shows the Button colour only if the label
      // fills its own background.
      QCOMPARE(shot.pixelColor(l->width() - 1, l->height() - 1),
               QApplication::palette().color(QPalette::Button));
    } else if (auto* b = qobject_cast<QPushButton*>(c)) {
      QCOMPARE(b->text(), text);
      QVERIFY(!b->isDefault());
      QVERIFY(!b->autoDefault());
    } else {
      QCOMPARE(utf8Of(w_->boxText(c)), text.toUtf8());
      QVERIFY(c->focusPolicy() & Qt::TabFocus);
    }
  }

  void backgroundIsTiledPicture() {
    const QImage picture(":/assets/background.jpg");
    QCOMPARE(picture.size(), QSize(1280, 1024));
    QVERIFY(!picture.allGray());
    // Same format as the picture, so raw pixel values compare directly.
    const QImage shot = w_->grab().toImage().convertToFormat(picture.format());
    // Points that no control covers show the picture at the same place.
    for (const QPoint p :
         {QPoint(2, 2), QPoint(410, 100), QPoint(200, 190), QPoint(4, 300), QPoint(10, 250)}) {
      QVERIFY2(shot.pixel(p) == picture.pixel(p), qPrintable(QStringLiteral("at %1,%2: %3 vs %4")
                                                                 .arg(p.x())
                                                                 .arg(p.y())
                                                                 .arg(shot.pixel(p), 0, 16)
                                                                 .arg(picture.pixel(p), 0, 16)));
    }
  }

  void iconGroup() {
    const QList<QSize> sizes = w_->windowIcon().availableSizes();
    for (int s : {16, 32, 48, 128}) QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
    // The .ico holds ten images: 16, 32, 48 px at 4, 8, 32 bpp, 128 px at 32.
    QFile ico(":/assets/icon.ico");
    QVERIFY(ico.open(QIODevice::ReadOnly));
    const QByteArray data = ico.readAll();
    // Little-endian 16-bit read; the uchar casts stop sign extension.
    auto u16 = [&](int at) { return int(uchar(data[at])) | int(uchar(data[at + 1])) << 8; };
    QCOMPARE(u16(0), 0);
    QCOMPARE(u16(2), 1);
    QCOMPARE(u16(4), 10);
    QList<QPair<int, int>> entries;
    for (int i = 0; i < 10; ++i) {
      // 16-byte directory entries after the 6-byte header: width at byte 0 (0 means 256) and bits
      // per pixel at bytes 6 and 7.
      const int e = 6 + 16 * i;
      const int size = uchar(data[e]) == 0 ? 256 : uchar(data[e]);
      entries.append({size, u16(e + 6)});
    }
    const QList<QPair<int, int>> expected = {{16, 4},  {16, 8}, {16, 32}, {32, 4},  {32, 8},
                                             {32, 32}, {48, 4}, {48, 8},  {48, 32}, {128, 32}};
    QCOMPARE(entries, expected);
  }

  // The first entry is where focus starts and the last repeats it, so eight key presses go right
  // round and prove the wrap.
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
    // Before any key is pressed, the window must already put its focus on the first control.
    QCOMPARE(w_->focusWidget(), control(visits.first()));
    for (qsizetype i = 1; i < visits.size(); ++i) {
      if (backwards) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so both are sent to match a
        // real key press.
        QTest::keyClick(w_->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      } else {
        QTest::keyClick(w_->focusWidget(), Qt::Key_Tab);
      }
      QCOMPARE(w_->focusWidget()->objectName(), visits[i]);
    }
    // Tab never went into a box as a character.
    for (const char* box : {"编辑框2", "编辑框5"}) QCOMPARE(boxUtf8(box), QByteArray());
  }

  // One row for each control that takes focus; labels are left out because they have NoFocus.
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
    // Editable controls get text first, so a box that handled Escape by clearing itself would fail
    // the later comparison.
    if (qobject_cast<QLineEdit*>(c) || qobject_cast<TextBox*>(c)) setLine(focus, "keep me");
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Escape);
    // Escape from any control must hide the window, whatever has the focus.
    QVERIFY(!w_->isVisible());
    if (qobject_cast<QLineEdit*>(c) || qobject_cast<TextBox*>(c))
      QCOMPARE(boxUtf8(focus), QByteArray("keep me"));
  }

  void enterKey_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QByteArray>("expected");  // after "ab", Enter, "c"
    QTest::newRow("编辑框1") << "编辑框1" << QByteArray("abc");
    // Multi-line boxes store a typed Enter as CR LF; single-line boxes ignore it.
    QTest::newRow("编辑框2") << "编辑框2" << QByteArray("ab\r\nc");
    QTest::newRow("编辑框3") << "编辑框3" << QByteArray("abc");
    QTest::newRow("编辑框4") << "编辑框4" << QByteArray("abc");
    QTest::newRow("编辑框5") << "编辑框5" << QByteArray("ab\r\nc");
    QTest::newRow("编辑框6") << "编辑框6" << QByteArray("abc");
    // Button rows type nothing; the two spies check that Enter neither clicks a focused button nor
    // reaches one as a default button.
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
    // Key_Enter with KeypadModifier is the numeric keypad's Enter, so both Enter keys are tried on
    // every control.
    QTest::keyClick(c, Qt::Key_Enter, Qt::KeypadModifier);
    if (!isButton) {
      QTest::keyClicks(c, "c");
      // Both Enter keys gave one break each in a multi-line box; undo the keypad one.
      QByteArray got = boxUtf8(focus);
      // Example: "ab\r\n\r\nc" becomes "ab\r\nc"; single-line boxes hold no break, so their text
      // passes through unchanged.
      if (got.count("\r\n") == 2) got.replace("\r\n\r\n", "\r\n");
      QCOMPARE(got, expected);
    }
    QCOMPARE(w_->focusWidget(), c);
    QCOMPARE(clicks1.count(), 0);
    QCOMPARE(clicks2.count(), 0);
    // No message box came up, so neither command ran.
    QVERIFY(boxes.seen.isEmpty());
  }

  void spaceOnButtonPressesIt() {
    BoxCatcher boxes;
    QPushButton* b = control<QPushButton>("按钮2");
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
    // 编辑框2 is empty, so the extract command stops at its first input check with a single message.
    QCOMPARE(boxes.seen.size(), 1);  // the extract command ran and asked for the source
  }

  void focusReturnsOnReactivation() {
    QCOMPARE(w_->focusWidget(), control("编辑框1"));
    control("编辑框4")->setFocus();
    // A second top-level window takes the activation away, so the return of focus to 编辑框4 is
    // really tested.
    QWidget other;
    other.setGeometry(0, 0, 100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!w_->isActiveWindow());
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QCOMPARE(QApplication::focusWidget(), control("编辑框4"));
  }

  // Columns: the button to click, the contents of the four input boxes, the expected message and
  // the control that should get the focus afterwards.
  void inputMessages_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // The old page in 编辑框2 must survive a parse that is refused for lack of an address.
    QTest::newRow("no address") << "按钮1" << QByteArray() << QByteArray("old page") << QByteArray()
                                << QByteArray() << "请输入地址"
                                << "编辑框1";
    // With every box empty the source check comes first, and the focus goes to 按钮1 rather than to
    // a text box.
    QTest::newRow("all empty: the source first")
        << "按钮2" << QByteArray() << QByteArray() << QByteArray() << QByteArray() << "请解析源码！"
        << "按钮1";
    QTest::newRow("no source, texts given")
        << "按钮2" << QByteArray() << QByteArray() << QByteArray("a") << QByteArray("b") << "请解析源码！"
        << "按钮1";
    QTest::newRow("no before-text") << "按钮2" << QByteArray() << QByteArray("page") << QByteArray()
                                    << QByteArray("b") << "请输入前文本参数"
                                    << "编辑框3";
    QTest::newRow("no after-text") << "按钮2" << QByteArray() << QByteArray("page") << QByteArray("a")
                                   << QByteArray() << "请输入后文本参数"
                                   << "编辑框4";
    // A single space counts as a given before-text, so this row fails only at the after-text
    // check.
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
    // The focus starts on 编辑框6, which no row expects, so a move of focus shows up.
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
    // The box is application-modal and has no parent, matching the SeenBox fields recorded by
    // BoxCatcher.
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QVERIFY(!box.owned);
    // The focus goes to its target once the window is active again (a window
    // manager activates it when the box has gone; offscreen, the test does).
    QCOMPARE(w_->focusWidget(), control(focus));
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QCOMPARE(QApplication::focusWidget(), control(focus));
    // Nothing else changed.
    QCOMPARE(boxUtf8("编辑框2"), page);
    // The output boxes stay empty: a refused command writes no result.
    QCOMPARE(boxUtf8("编辑框5"), QByteArray());
    QCOMPARE(boxUtf8("编辑框6"), QByteArray());
  }

  void extract_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("match");
    QTest::addColumn<int>("count");
    QTest::newRow("case ignored, every match counted")
        << QByteArray("id=a;id=B;") << QByteArray("ID=") << QByteArray(";") << QByteArray("id=a;") << 2;
    QTest::newRow("#引号 stands for a double quote")
        << QByteArray("<a title=\"x\">") << QByteArray("title=#引号") << QByteArray("#引号")
        << QByteArray("title=\"x\"") << 1;
    QTest::newRow("the dot does not cross a line feed")
        << QByteArray("a=1\nb;") << QByteArray("a=") << QByteArray(";") << QByteArray() << 0;
    QTest::newRow("the dot keeps its meaning")
        << QByteArray("abc;") << QByteArray("a.c") << QByteArray(";") << QByteArray("abc;") << 1;
    QTest::newRow("rejected pattern: no match, count 0")
        << QByteArray("(x)") << QByteArray("(") << QByteArray("x") << QByteArray() << 0;
    QTest::newRow("no match") << QByteArray("abc") << QByteArray("x") << QByteArray("y") << QByteArray() << 0;
    QTest::newRow("CR LF in the page stays CR LF")
        << QByteArray("x=1\r\ny=2") << QByteArray("x=") << QByteArray("\r\ny") << QByteArray("x=1\r\ny") << 1;
    QTest::newRow("a lone CR stays a lone CR")
        << QByteArray("x=1\ry=2\r\n") << QByteArray("1") << QByteArray("\ry") << QByteArray("1\ry") << 1;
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
    // Filling 编辑框5 first proves that an extract which finds nothing clears the old match.
    setLine("编辑框5", "old match");
    BoxCatcher boxes;
    click("按钮2");
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(boxUtf8("编辑框5"), match);
    QCOMPARE(boxUtf8("编辑框6"),
             QByteArray("你获取的匹配文本数量为") + QByteArray::number(count) + "个。谢谢你的使用！");
    QCOMPARE(boxUtf8("编辑框2"), page);  // the source is read, never changed
  }

  void extractTwiceStartsAfresh() {
    setLine("编辑框2", "k=1;K=2;");
    setLine("编辑框3", "k=");
    setLine("编辑框4", ";");
    click("按钮2");
    QCOMPARE(boxUtf8("编辑框6"), QByteArray("你获取的匹配文本数量为2个。谢谢你的使用！"));
    // The second run uses an invalid pattern and must reset both the match and the count left by
    // the first.
    setLine("编辑框3", "(");
    click("按钮2");
    QCOMPARE(boxUtf8("编辑框5"), QByteArray());
    QCOMPARE(boxUtf8("编辑框6"), QByteArray("你获取的匹配文本数量为0个。谢谢你的使用！"));
  }

  void exactText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lineEnds");
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << 1;
    QTest::newRow("lone CR") << QByteArray("a\rb") << 1;
    QTest::newRow("lone LF") << QByteArray("a\nb") << 1;
    // The ends are CR LF, CR, CR LF, LF, CR, LF and CR, which makes 7; CR followed by LF always
    // counts as one end.
    QTest::newRow("all three, empty lines") << QByteArray("\r\na\r\r\n\n\rb\n\r") << 7;
    QTest::newRow("mostly LF with one CR LF") << QByteArray("1\n2\n3\r\n4\n5\n") << 5;
    // LF then CR is not a CR LF pair, so it counts as two ends.
    QTest::newRow("LF then CR is two ends") << QByteArray("a\n\rb") << 2;
    QTest::newRow("Chinese and ASCII") << QByteArray("<p>中文页面</p>\r\n<i>€</i>") << 1;
    QTest::newRow("tabs and controls") << QByteArray("a\tb\x01\x1f") << 0;
    // 9000 characters without a line end are held in several pieces; the joins between pieces must
    // not count as breaks.
    QTest::newRow("one long line without spaces") << QByteArray(9000, 'x') << 0;
    QTest::newRow("one long line with spaces and tags")
        << QByteArray("<div class=\"x\">word ").repeated(700) << 0;
    QTest::newRow("long line of Chinese") << QByteArray("中").repeated(5000) << 0;
    QTest::newRow("long lines between line ends")
        << (QByteArray(5000, 'y') + "\r\n" + QByteArray(4097, 'z') + "\r" + QByteArray(2048, 'w') + "\n")
        << 3;
    QTest::newRow("empty") << QByteArray() << 0;
  }
  void exactText() {
    QFETCH(QByteArray, text);
    QFETCH(int, lineEnds);
    for (const char* name : {"编辑框2", "编辑框5"}) {
      auto* box = control<TextBox>(name);
      // Setting and reading back must give the same bytes in both multi-line boxes.
      box->setText(gbk(text).view());
      QCOMPARE(utf8Of(box->text()), text);
      // Every line end shows as a break of its own (a hard line break inside a
      // paragraph, or a paragraph's end); pieces of long lines only join.
      int breaks = 0;
      for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        breaks += static_cast<int>(b.text().count(QChar::LineSeparator));
        // The first block has no line end before it, hence position > 0; joins between pieces
        // report kNone.
        if (b.position() > 0 && box->lineEndBefore(b) != TextBox::LineEnd::kNone) ++breaks;
        // QTextBlock::length counts the block's closing separator, hence the + 1.
        QVERIFY(b.length() <= TextBox::kPieceLength + 1);
      }
      QCOMPARE(breaks, lineEnds);
    }
  }

  void editing_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<BoxAction>("action");
    QTest::addColumn<QByteArray>("expected");
    // at(pos) puts the cursor at pos; at(pos, anchor) selects from anchor to pos, both as document
    // positions.
    auto at = [](int pos, int anchor = -1) {
      return [=](TextBox& box) {
        QTextCursor c(box.document());
        c.setPosition(anchor < 0 ? pos : anchor);
        if (anchor >= 0) c.setPosition(pos, QTextCursor::KeepAnchor);
        box.setTextCursor(c);
      };
    };
    // keys places the cursor first and then clicks each key in order.
    auto keys = [](std::function<void(TextBox&)> place, QList<int> k) {
      return BoxAction([=](TextBox& box) {
        place(box);
        for (int key : k) QTest::keyClick(&box, Qt::Key(key));
      });
    };
    // Each line end takes one document position whatever its kind: a0 b1 end2 c3 d4 end5 e6 f7
    // end8 g9 h10.
    const QByteArray mixed("ab\ncd\r\nef\rgh");  // blocks: ab | cd | ef | gh
    // Position 4 lies between c and d; Enter there inserts CR LF, whatever kinds the other ends
    // have.
    QTest::newRow("Enter gives CR LF")
        << mixed << keys(at(4), {Qt::Key_Return}) << QByteArray("ab\nc\r\nd\r\nef\rgh");
    QTest::newRow("Backspace joins, the later end stays")
        << mixed << keys(at(3), {Qt::Key_Backspace}) << QByteArray("abcd\r\nef\rgh");
    QTest::newRow("Delete joins, the later end stays")
        << mixed << keys(at(2), {Qt::Key_Delete}) << QByteArray("abcd\r\nef\rgh");
    QTest::newRow("Delete in an empty line")
        << QByteArray("a\n\r\nb") << keys(at(2), {Qt::Key_Delete}) << QByteArray("a\nb");
    QTest::newRow("Backspace after an empty line")
        << QByteArray("a\n\r\nb") << keys(at(3), {Qt::Key_Backspace}) << QByteArray("a\nb");
    // Positions 1 to 7 cover b, LF, c, d, CR LF and e, so typing x leaves "a" + "x" + "f\rgh".
    QTest::newRow("typing over a selection across lines")
        << mixed << keys(at(7, 1), {Qt::Key_X}) << QByteArray("axf\rgh");
    // Positions 3 to 9 cover c, d, CR LF, e, f and CR, leaving "ab\n" + "gh".
    QTest::newRow("deleting everything from a line start")
        << mixed << keys(at(9, 3), {Qt::Key_Delete}) << QByteArray("ab\ngh");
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
    // Positions 1 to 10 cover "b\ncd\r\nef\rg", which is what the clipboard must hold before the
    // paste puts it back.
    QTest::newRow("cut and paste round-trips") << mixed << BoxAction([=](TextBox& box) {
      at(10, 1)(box);
      box.cut();
      QCOMPARE(QApplication::clipboard()->text().toUtf8(), QByteArray("b\ncd\r\nef\rg"));
      box.paste();
    }) << mixed;
    // A first line of more than kGroupLength ends its paragraph, so the line
    // end after it is a paragraph separator: ... a | ␩ | bb | U+2028 | cc.
    const QByteArray para = QByteArray(TextBox::kGroupLength + 76, 'a') + "\nbb\r\ncc";
    // sep is the document position of the line end after the run of a's, which here is also its
    // byte offset.
    const int sep = TextBox::kGroupLength + 76;
    QTest::newRow("Backspace after a paragraph separator")
        << para << keys(at(sep + 1), {Qt::Key_Backspace}) << QByteArray(para).remove(sep, 1);
    QTest::newRow("Delete before a paragraph separator")
        << para << keys(at(sep), {Qt::Key_Delete}) << QByteArray(para).remove(sep, 1);
    QTest::newRow("Enter after a paragraph separator")
        << para << keys(at(sep + 1), {Qt::Key_Return}) << QByteArray(para).insert(sep + 1, "\r\n");
    // Positions sep - 1 to sep + 3 hold a, the separator, b and b, which are four bytes "a\nbb" in
    // the text.
    QTest::newRow("deleting across a paragraph separator")
        << para << keys(at(sep + 3, sep - 1), {Qt::Key_Delete}) << QByteArray(para).remove(sep - 1, 4);
    // Positions sep + 1 to sep + 4 hold b, b and the CR LF end: three positions, but four bytes
    // "bb\r\n".
    QTest::newRow("deleting a whole line after a paragraph separator")
        << para << keys(at(sep + 4, sep + 1), {Qt::Key_Delete}) << QByteArray(para).remove(sep + 1, 4);
    QTest::newRow("undo after deleting a paragraph separator") << para << BoxAction([=](TextBox& box) {
      at(sep + 2, sep - 2)(box);
      QTest::keyClick(&box, Qt::Key_Delete);
      box.undo();
    }) << para;
    // A line of three piece lengths with no line end is held as three pieces, so the document has
    // block joins at kPieceLength and 2 * kPieceLength.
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
    QTest::newRow("Backspace at a piece start takes one character")
        << longLine << keys(pieceStart, {Qt::Key_Backspace}) << longLine.left(longLine.size() - 1);
    QTest::newRow("Delete at a piece end takes one character")
        << longLine << keys(pieceEnd, {Qt::Key_Delete}) << longLine.left(longLine.size() - 1);
    // From the end of the first piece (byte kPieceLength) one Right moves one character and not
    // onto the join, so y lands after kPieceLength + 1 bytes.
    QTest::newRow("Right steps over a join")
        << longLine << keys(pieceEnd, {Qt::Key_Right, Qt::Key_Y})
        << (longLine.left(TextBox::kPieceLength + 1) + "y" + longLine.mid(TextBox::kPieceLength + 1));
    QTest::newRow("Left steps over a join")
        << longLine << keys(pieceStart, {Qt::Key_Left, Qt::Key_Y})
        << (longLine.left(TextBox::kPieceLength - 1) + "y" + longLine.mid(TextBox::kPieceLength - 1));
    // Enter at the join inserts CR LF at byte kPieceLength, so the join itself adds nothing to the
    // text.
    QTest::newRow("Enter at a join") << longLine << keys(pieceStart, {Qt::Key_Return})
                                     << (longLine.left(TextBox::kPieceLength) + "\r\n" +
                                         longLine.mid(TextBox::kPieceLength));
  }
  void editing() {
    QFETCH(QByteArray, start);
    QFETCH(BoxAction, action);
    QFETCH(QByteArray, expected);
    TextBox* box = source();
    // Focus comes before setText so the key clicks of the action reach this box.
    box->setFocus();
    box->setText(gbk(start).view());
    action(*box);
    QCOMPARE(utf8Of(box->text()), expected);
  }

  void selectionHiddenWithoutFocus() {
    TextBox* box = source();
    box->setText("selected text");
    box->setFocus();
    box->selectAll();
    // Scans the viewport for the Active highlight colour, as a way to tell whether the selection
    // is painted.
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

  // The copy spans a lone CR, a CR LF, a 5000-character line held in pieces and a LF; the
  // clipboard must hold the same bytes, with nothing added at the joins.
  void copyIsExact() {
    TextBox* box = source();
    const QByteArray long1(5000, 'q');
    box->setText(gbk("a\rb\r\n" + long1 + "\nc").view());
    box->selectAll();
    box->copy();
    QCOMPARE(QApplication::clipboard()->text().toUtf8(), QByteArray("a\rb\r\n" + long1 + "\nc"));
  }

  void parseShowsPage_data() {
    QTest::addColumn<QString>("path");  // on the test server; empty: a closed port
    QTest::addColumn<QByteArray>("shown");
    const QByteArray page = "<html>\r\n<title>中文标题</title>\n<p>价格：12元</p>\r</html>";
    QTest::newRow("UTF-8 page with Chinese, line ends as sent")
        << "/respond?h=Content-Type:%20text/html;%20charset=utf-8&body=" +
               QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(page)))
        << page;
    // The server sends a zero byte as %00; the box shows only the text before it.
    QTest::newRow("a zero byte cuts the page") << "/respond?body=before%00after" << QByteArray("before");
    QTest::newRow("an error page is shown like any page")
        << "/respond?status=404&body=not%20here" << QByteArray("not here");
    // The empty path leads to a closed port; the fetch fails quietly, with no message, and leaves
    // the box empty.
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
    // The parse leaves the address box exactly as typed.
    QCOMPARE(boxUtf8("编辑框1"), address.toUtf8());
  }

  // A space is not an empty address, so no message comes up; the parse then ends with an empty
  // box, as a failed fetch does.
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
  void leavingDuringFetch_data() {
    QTest::addColumn<bool>("escape");  // else the close button
    QTest::newRow("Esc") << true;
    QTest::newRow("close button") << false;
  }
  void leavingDuringFetch() {
    QFETCH(bool, escape);
    PageServer server;
    QVERIFY(server.start());
    // The stall path keeps the fetch busy well past the timer below, so the leave request arrives
    // during the command.
    setLine("编辑框1", server.url("/stall?phase=head&seconds=30").toUtf8());
    setLine("编辑框2", "the old page");
    control("编辑框3")->setFocus();
    int paintsDuring = 0;
    bool runningDuring = false;
    bool busyCursor = false;
    bool closedDuring = true;
    QElapsedTimer sinceLeave;
    // click() blocks until the command returns, so this 300 ms timer fires inside the command's
    // own event processing; it samples the state and then asks to leave.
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
      // Sampled right after the request: the window must still be visible, because the close waits
      // until the command has ended.
      closedDuring = !w_->isVisible();
    });
    // Counts paint events on the window during the fetch, showing that it keeps repainting while
    // busy.
    PaintCounter counter(w_.get(), &paintsDuring);
    click("按钮1");
    const qint64 waited = sinceLeave.elapsed();
    QVERIFY(runningDuring);
    QVERIFY(busyCursor);
    QVERIFY(paintsDuring > 0);
    QVERIFY(!closedDuring);  // the close follows the command
    // Measured from the request to leave until click() returns; it must stay under 2 s even though
    // the fetch could go on far longer.
    QVERIFY2(waited < 2000, QByteArray::number(waited));
    QTRY_VERIFY(!w_->isVisible());
    QCOMPARE(boxUtf8("编辑框2"), QByteArray("the old page"));
    // The wait cursor is removed again once the command is over.
    QVERIFY(!QApplication::overrideCursor());
  }

  // Other input made during a command waits for it, and is not lost.
  void inputDuringFetchWaits() {
    PageServer server;
    QVERIFY(server.start());
    // The head and half the body, then a pause.
    setLine("编辑框1", server.url("/stall?phase=during&seconds=1").toUtf8());
    QByteArray typedDuring = "not yet";
    // Keys typed into 编辑框3 during the fetch, read back at once, must not have arrived yet.
    QTimer::singleShot(300, w_.get(), [&] {
      QTest::keyClicks(control("编辑框3"), "xy");
      QTest::keyClick(control("编辑框3"), Qt::Key_F3);
      typedDuring = boxUtf8("编辑框3");
    });
    click("按钮1");
    QCOMPARE(typedDuring, QByteArray());
    // The body that comes from the stall path once the pause is over.
    QCOMPARE(boxUtf8("编辑框2"), QByteArray("0123456789"));
    // QTRY_COMPARE keeps polling the event loop, so the held keys can arrive after the command
    // returns.
    QTRY_COMPARE(boxUtf8("编辑框3"), QByteArray("xy"));
    QVERIFY(w_->isVisible());
  }

  // A pattern that backtracks without end, and a bound short enough to
  // strike: no match, 0 and a message; the marks of the last extract go.
  void boundStrikes() {
    // The limits function takes a size_t and returns the bounds; this one ignores its argument and
    // sets a 100 ms time bound.
    w_->setExtractLimits([](std::size_t) {
      srcpick::RegexLimits limits;
      limits.time = std::chrono::milliseconds(100);
      return limits;
    });
    // The first extract, "a" then "b", matches "ab" once and leaves a mark, so the test can see
    // the bound clear it.
    setLine("编辑框2", "ab;" + pathological());
    setLine("编辑框3", "a");
    setLine("编辑框4", "b");
    click("按钮2");
    QCOMPARE(source()->markCount(), 1);
    // The nested quantifier (a+)+ on runs of 28 a's that end in c, not b, tries exponentially many
    // splits before failing.
    setLine("编辑框3", "(a+)+");
    BoxCatcher boxes;
    click("按钮2");
    QCOMPARE(boxUtf8("编辑框5"), QByteArray());
    QCOMPARE(boxUtf8("编辑框6"), QByteArray("你获取的匹配文本数量为0个。谢谢你的使用！"));
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].title, QString("信息："));
    QCOMPARE(boxes.seen[0].text, QString("匹配用时过长，已停止匹配。"));
    // A bounded-out extract removes the marks left by the previous extract.
    QCOMPARE(source()->markCount(), 0);
    QVERIFY(source()->extraSelections().isEmpty());
  }

  // The bound scales with the page: the same pattern on a small page with
  // the window's own bounds finds its matches.
  void boundLeavesOrdinaryPagesAlone() {
    QByteArray page;
    // 200000 lines, searched under the window's own bounds, since this test does not call
    // setExtractLimits.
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
  // boxes keep their old texts.
  void escapeDuringExtract() {
    w_->setExtractLimits([](std::size_t) {
      srcpick::RegexLimits limits;
      // A 30 s bound means only the Escape can end the match within the 2 s checked below.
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
    // Escape must end the match quickly, not wait for the bound.
    QVERIFY2(sinceEscape.elapsed() < 2000, QByteArray::number(sinceEscape.elapsed()));
    QVERIFY(busyCursor);
    QTRY_VERIFY(!w_->isVisible());
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(boxUtf8("编辑框5"), QByteArray("old match"));
    QCOMPARE(boxUtf8("编辑框6"), QByteArray("old count"));
  }

  // After an extract every match is marked and the first one is selected.
  void marksAfterExtract_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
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
    // A 5000-character line held in pieces comes before the matches, so marks must still map to
    // the right document positions after the joins.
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
    // markCount counts every mark, while markedTexts lists only those on screen; these pages are
    // short enough to be shown whole.
    QCOMPARE(source()->markCount(), matches.size());
    QCOMPARE(markedTexts(), matches);
    const QTextCursor selected = source()->textCursor();
    if (matches.isEmpty()) {
      QVERIFY(!selected.hasSelection());
      QCOMPARE(source()->currentMark(), -1);
      return;
    }
    QCOMPARE(source()->currentMark(), 0);
    // exactText maps the selection's document positions back to the exact text, with its original
    // line ends.
    QCOMPARE(
        utf8Of(srcpick::fromQString(source()->exactText(selected.selectionStart(), selected.selectionEnd()))),
        matches.first());
    QCOMPARE(boxUtf8("编辑框5"), matches.first());
    QCOMPARE(boxUtf8("编辑框2"), page);
  }

  // F3 and Shift+F3 from any control step through the matches and wrap.
  void stepThroughMatches_data() {
    QTest::addColumn<QString>("focus");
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
    // Three matches: F3 goes 1, 2 and wraps to 0; Shift+F3 from 0 wraps to 2, then goes 1 and 0.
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
      // Stepping through the matches leaves the count sentence unchanged.
      QCOMPARE(boxUtf8("编辑框6"), sentence);
    }
    QCOMPARE(boxUtf8("编辑框2"), QByteArray("v=a;\r\nv=b;\r\n中文 v=c;"));
  }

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
    QCOMPARE(source()->markCount(), 20000);
    QList<QByteArray> shown = markedTexts();
    QVERIFY(!shown.isEmpty());
    // 500 is a bound well above what fits on screen and far below the 20000 marks.
    QVERIFY(shown.size() < 500);
    QCOMPARE(shown.first(), QByteArray("id=0;"));
    // Scrolling to the bottom brings the last lines, and their marks, on screen.
    source()->verticalScrollBar()->setValue(source()->verticalScrollBar()->maximum());
    shown = markedTexts();
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.size() < 500);
    QVERIFY(shown.contains("id=19999;"));
    // Shift+F3 from the first match goes to the last one, which is on screen.
    QTest::keyClick(control("编辑框3"), Qt::Key_F3, Qt::ShiftModifier);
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
    // Setting text, even the same text, is a new page and drops the marks.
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
    QCOMPARE(source()->markCount(), 0);
    QVERIFY(source()->extraSelections().isEmpty());
    setLine("编辑框5", "kept");
    // With no marks left, F3 must leave 编辑框5 as it is.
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
    // The server answers with the body "id=3;", which has one match for the old pattern, yet the
    // new page must still have no marks.
    setLine("编辑框1", server.url("/respond?body=id=3;").toUtf8());
    click("按钮1");
    QCOMPARE(boxUtf8("编辑框2"), QByteArray("id=3;"));
    QCOMPARE(source()->markCount(), 0);
    QVERIFY(source()->extraSelections().isEmpty());
  }

  // A page of several megabytes is loaded a part at a time; it reads back
  // byte for byte wherever the parts are cut.
  void bigPageReadsBackExactly_data() {
    QTest::addColumn<QByteArray>("page");
    QByteArray mixed;
    // 3 << 20 is 3 MiB; i % 3 cycles CR LF, LF and CR.
    for (int i = 0; mixed.size() < 3 << 20; ++i) {
      mixed += "<p>行" + QByteArray::number(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    }
    QTest::newRow("many short lines of every kind") << mixed;
    QByteArray crlf;
    while (crlf.size() < 3 << 20) crlf += QByteArray(1023, 'x') + "\r\n";
    QTest::newRow("CR LF at every cut") << crlf;
    QByteArray longLine;
    while (longLine.size() < 5 << 20) longLine += "中文abc\r";
    // 5 MiB of lines that end in CR only, then one LF and 3 MiB of y without any line end.
    longLine += "\n" + QByteArray(3 << 20, 'y');
    QTest::newRow("lines without a line feed, Chinese") << longLine;
  }
  void bigPageReadsBackExactly() {
    QFETCH(QByteArray, page);
    const srcpick::Text text = gbk(page);
    source()->setText(text.view());
    // Compares the whole Text, byte for byte.
    QVERIFY(source()->text() == text);
  }

 private:
  static QByteArray pathological() {
    QByteArray page;
    // 50 runs of 28 a's, each followed by c and a line feed, with a single b only at the very end.
    for (int i = 0; i < 50; ++i) page += QByteArray(28, 'a') + "c\n";
    return page + "b";
  }

  // The exact texts of the marks handed to the painter.
  QList<QByteArray> markedTexts() const {
    QList<QByteArray> out;
    // marksOnScreen yields pairs of document positions, turned into exact text with their line
    // ends.
    for (const auto& [from, to] : source()->marksOnScreen())
      out.append(utf8Of(srcpick::fromQString(source()->exactText(from, to))));
    return out;
  }

  // Event filter that counts paint events; the destructor removes it, so the widget must outlive
  // the counter.
  struct PaintCounter : QObject {
    PaintCounter(QWidget* w, int* paints) : widget(w), count(paints) { w->installEventFilter(this); }
    ~PaintCounter() override { widget->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*count;
      // Returning false passes every event on, so painting goes ahead as usual.
      return false;
    }
    QWidget* widget;
    int* count;
  };
};

// A hand-written main creates the QApplication and sets transport options once before any test
// runs.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Shorter transport bounds for the whole run: a 5000 ms connect timeout and a low-speed time of
  // 10 s.
  srcpick::TransportOptions fast;
  fast.connectTimeoutMs = 5000;
  fast.lowSpeedTimeSeconds = 10;
  srcpick::setTransportOptions(fast);
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
