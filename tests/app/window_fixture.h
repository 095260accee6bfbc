// What every window test shares: the window made afresh for each test on
// Qt's offscreen platform, its controls by form name, its boxes read and
// written as UTF-8, a catcher for message boxes, the loopback page server,
// and the main function that makes the fetches fail fast.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/text_box.h"
#include "extract/run.h"
#include "http/internal/transport_options.h"
#include "support/test_servers.h"
#include "text/codepage.h"

namespace window_test {

using srcpick::MainWindow;
using srcpick::TextBox;

// Code page 936 from UTF-8 test data, and back for messages.
srcpick::Text gbk(const QByteArray& utf8) {
  return srcpick::utf8ToGbk(std::string_view(utf8.constData(), utf8.size()));
}
QByteArray utf8Of(const srcpick::Text& t) { return QByteArray::fromStdString(srcpick::textToUtf8(t.view())); }

// One message box as the user saw it.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  bool hasOk = false;
  Qt::WindowModality modality = Qt::NonModal;
  bool owned = false;
};

// Records every message box that comes up and dismisses it with OK, the way a
// user would; the commands wait in the box's own loop meanwhile.
class BoxCatcher : public QObject {
 public:
  BoxCatcher() {
    connect(&timer_, &QTimer::timeout, this, &BoxCatcher::poll);
    timer_.start(5);
  }
  QList<SeenBox> seen;

 private:
  void poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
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
  bool start() {
    server_ = srcpick::test::HttpServer::start();
    return server_ != nullptr;
  }
  [[nodiscard]] QString url(const QString& pathAndQuery) const {
    return QString::fromStdString(server_->url(pathAndQuery.toStdString()));
  }

 private:
  std::unique_ptr<srcpick::test::HttpServer> server_;
};

using srcpick::test::closedPort;

// The window under test and the ways a test works it.
class WindowFixture {
 protected:
  // Makes and shows a fresh window; call from the test's init().
  [[nodiscard]] bool openWindow() {
    w_ = std::make_unique<MainWindow>(regex_);
    w_->show();
    return QTest::qWaitForWindowActive(w_.get());
  }
  void closeWindow() { w_.reset(); }

  template <typename T = QWidget>
  T* control(const QString& name) const {
    return w_->findChild<T*>(name);
  }
  TextBox* source() const { return control<TextBox>("编辑框2"); }
  void click(const QString& name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
  void setLine(const QString& name, const QByteArray& utf8) {
    w_->setBoxText(control(name), gbk(utf8).view());
  }
  QByteArray boxUtf8(const QString& name) const { return utf8Of(w_->boxText(control(name))); }

  static QByteArray pathological() {
    QByteArray page;
    // Each line holds the after-text, so no search for it passes a line
    // over, but only before the a's: (a+)+ then tries every split of them.
    for (int i = 0; i < 50; ++i) page += "b" + QByteArray(28, 'a') + "c\n";
    return page + "b";
  }

  // The exact texts of the marks handed to the painter.
  QList<QByteArray> markedTexts() const {
    QList<QByteArray> out;
    for (const auto& [from, to] : source()->marksOnScreen())
      out.append(utf8Of(srcpick::fromQString(source()->exactText(from, to))));
    return out;
  }

  struct PaintCounter : QObject {
    PaintCounter(QWidget* w, int* paints) : widget(w), count(paints) { w->installEventFilter(this); }
    ~PaintCounter() override { widget->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*count;
      return false;
    }
    QWidget* widget;
    int* count;
  };

  srcpick::ExtractEngine regex_;
  std::unique_ptr<MainWindow> w_;
};

// The main function of a window test: fetches give up fast on loopback.
// Settings go to a folder of the test's own, never the user's.
template <typename Test>
int runWindowTest(int argc, char** argv) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("srcpick-test"));
  QCoreApplication::setApplicationName(QStringLiteral("srcpick-test"));
  srcpick::TransportOptions fast;
  fast.connectTimeoutMs = 5000;
  fast.lowSpeedTimeSeconds = 10;
  srcpick::setTransportOptions(fast);
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace window_test
