// The window as it opens: captions drawn with real glyphs, frame, size and
// place, the thirteen controls, the background picture and the icon.
#include <QFile>
#include <QGlyphRun>
#include <QLabel>
#include <QScreen>
#include <QTextLayout>

#include "window_fixture.h"

using namespace window_test;

// Each slot runs on a window that init opens and cleanup closes; QtTest calls them around every
// test function, so edits made by one test are not seen by the next.
class WindowStartTest : public QObject, WindowFixture {
  Q_OBJECT

 private slots:
  // A failing QVERIFY inside init counts as a failure of the coming test function, so that test's
  // body is not run on a missing window.
  void init() { QVERIFY(openWindow()); }
  void cleanup() { closeWindow(); }

  // Every caption is drawn with real glyphs. The captions' font, or one Qt
  // falls back to for it, must have each character: without a CJK font Qt
  // draws glyph 0, an empty box, for every one of them.
  void captionsHaveGlyphs() {
    // findChildren searches recursively, so nested widgets are checked too; only labels and push
    // buttons yield a caption, and every other widget is skipped at the empty check.
    for (QWidget* c : w_->findChildren<QWidget*>()) {
      QString caption;
      if (auto* l = qobject_cast<QLabel*>(c)) caption = l->text();
      if (auto* b = qobject_cast<QPushButton*>(c)) caption = b->text();
      if (caption.isEmpty()) continue;
      // A one-line layout in the control's own font resolves the same font and fallback chain Qt
      // uses for that font, so a glyph index of 0 here means an empty box on screen.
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
      // caption.size() counts UTF-16 units, so for "地址：" exactly three glyphs must come out; a
      // character that was merged or dropped changes the count.
      QCOMPARE(glyphs, caption.size());  // one glyph a character: none dropped
    }
  }

  void windowFrame() {
    QCOMPARE(w_->windowTitle(), QString("开发人员工具【解析源码】"));
    // frameGeometry includes the window frame, so 420 by 324 is the outer size and not the client
    // area.
    QCOMPARE(w_->frameGeometry().size(), QSize(420, 324));
    QCOMPARE(w_->minimumSize(), w_->maximumSize());  // fixed
    const QRect screen = w_->screen()->geometry();
    // Centring uses integer division: on a 1920 by 1080 screen the frame's top-left must be (750,
    // 378), that is (1920 - 420) / 2 and (1080 - 324) / 2, plus the screen's origin.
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

  // Each row gives an object name, its geometry relative to the window, the exact class name and
  // the expected caption; editing boxes expect empty text because they start blank.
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
    // Counting all children with that name, rather than using findChild, catches a duplicate name
    // that would otherwise hide behind the first match.
    const QList<QWidget*> found = w_->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* c = found.first();
    QCOMPARE(c->geometry(), geometry);
    // className reports the most derived class that has Q_OBJECT, so srcpick::TextBox shows up
    // under its own name only if it declares the macro.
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
      QCOMPARE(shot.pixelColor(l->width() - 1, l->height() - 1),
               QApplication::palette().color(QPalette::Button));
    } else if (auto* b = qobject_cast<QPushButton*>(c)) {
      QCOMPARE(b->text(), text);
      QVERIFY(!b->isDefault());
      QVERIFY(!b->autoDefault());
    } else {
      // Editing boxes are read through the window's boxText and turned into UTF-8, so an empty
      // QString row compares equal to an empty QByteArray.
      QCOMPARE(utf8Of(w_->boxText(c)), text.toUtf8());
      QVERIFY(c->focusPolicy() & Qt::TabFocus);
    }
  }

  void backgroundIsTiledPicture() {
    // The ":" prefix loads the picture from Qt's resource system, not from the disk.
    const QImage picture(":/assets/background.jpg");
    QCOMPARE(picture.size(), QSize(1280, 1024));
    QVERIFY(!picture.allGray());
    // Converting the grab to the picture's own format makes the raw QRgb values from pixel()
    // directly comparable.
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
    // u16 reads a little-endian 16-bit value; the uchar casts keep bytes above 0x7f from being
    // sign-extended.
    auto u16 = [&](int at) { return int(uchar(data[at])) | int(uchar(data[at + 1])) << 8; };
    // ICO header: a reserved word of 0, type 1 for an icon, and the image count.
    QCOMPARE(u16(0), 0);
    QCOMPARE(u16(2), 1);
    QCOMPARE(u16(4), 10);
    QList<QPair<int, int>> entries;
    for (int i = 0; i < 10; ++i) {
      // Directory entries are 16 bytes each and follow the 6-byte header; byte 0 is the width (0
      // standing for 256) and bytes 6 and 7 are bits per pixel, so entry 9 starts at 6 + 144 =
      // 150.
      const int e = 6 + 16 * i;
      const int size = uchar(data[e]) == 0 ? 256 : uchar(data[e]);
      entries.append({size, u16(e + 6)});
    }
    const QList<QPair<int, int>> expected = {{16, 4},  {16, 8}, {16, 32}, {32, 4},  {32, 8},
                                             {32, 32}, {48, 4}, {48, 8},  {48, 32}, {128, 32}};
    QCOMPARE(entries, expected);
  }
};

int main(int argc, char** argv) { return runWindowTest<WindowStartTest>(argc, argv); }

#include "window_start_test.moc"
