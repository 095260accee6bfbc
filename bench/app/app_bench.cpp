// How fast the page source box takes a big page and a key press, under a
// real X server (see run.sh): from the end of a fetch (the UTF-8 body in
// hand) to the text painted in 编辑框2, and one key typed at the end of the
// text, for a 10 MB page of ordinary lines and a 5 MB page that is one line.
// A stock QPlainTextEdit runs the same steps for comparison. Then 按钮2 on the
// 10 MB page (matches marked), and F3 and a scroll step right after it.
//
// With --big URL BYTES (run.sh serves a 100 MB page of BYTES bytes): 按钮1 on that page, from the
// click to the page painted, and 按钮2 on it, with the process's memory
// before, at its peak and once the page is shown; then the first key typed
// into it (which moves the page into the editable document).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/text_box.h"
#include "extract/run.h"
#include "text/codepage.h"

namespace {

// Ordinary HTML lines, LF-ended, some Chinese, until `size` bytes.
std::string linesPage(std::size_t size) {
  std::string page = "<!DOCTYPE html>\n<html><head><title>商品列表</title></head><body>\n";
  for (int i = 0; page.size() < size; ++i) {
    page += "  <li class=\"item\" data-id=\"" + std::to_string(i) + "\"><a href=\"/goods/" +
            std::to_string(i) + ".html\">商品名称 " + std::to_string(i) + "</a> <span>价格：" +
            std::to_string(i % 997) + "元</span></li>\n";
  }
  return page;
}

// Minified HTML: the same items with no line break at all.
std::string oneLinePage(std::size_t size) {
  std::string page = "<!DOCTYPE html><html><head><title>商品列表</title></head><body>";
  for (int i = 0; page.size() < size; ++i) {
    page += "<li class=\"item\" data-id=\"" + std::to_string(i) + "\"><a href=\"/goods/" + std::to_string(i) +
            ".html\">商品名称" + std::to_string(i) + "</a><span>价格：" + std::to_string(i % 997) +
            "元</span></li>";
  }
  return page;
}

// Counts paints of a widget.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* w) : widget_(w) { w->installEventFilter(this); }
  int paints = 0;
  // Runs the event loop until the widget has painted once more.
  void waitForPaint() {
    const int before = paints;
    QElapsedTimer guard;
    guard.start();
    while (paints == before && guard.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == widget_ && e->type() == QEvent::Paint) ++paints;
    return false;
  }

 private:
  QWidget* widget_;
};

struct Figures {
  double paintMs = 0;
  double keyMedianMs = 0;
  double keyMaxMs = 0;
};

// Types `count` keys at the end of the text, each until it is painted.
void typeAtEnd(QPlainTextEdit* box, PaintWatch& watch, Figures& f, int count) {
  // A page shown from its bytes has its own caret (the first key puts it in
  // the document).
  auto* page = qobject_cast<srcpick::TextBox*>(box);
  if (page && page->showsPage()) {
    const int end = static_cast<int>(page->page()->size());
    page->select(end, end);
  } else {
    box->moveCursor(QTextCursor::End);
  }
  watch.waitForPaint();
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    QElapsedTimer t;
    t.start();
    QTest::keyClick(box, Qt::Key_A);
    watch.waitForPaint();
    ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  f.keyMedianMs = ms[ms.size() / 2];
  f.keyMaxMs = ms.back();
}

Figures measureWindow(srcpick::MainWindow& window, const std::string& body) {
  auto* box = window.findChild<srcpick::TextBox*>("编辑框2");
  PaintWatch watch(box->viewport());
  Figures f;
  QElapsedTimer t;
  t.start();
  // What parseCommand does once the fetch has returned.
  window.setBoxText(box, srcpick::utf8ToGbk(body).view());
  watch.waitForPaint();
  f.paintMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  box->setFocus();
  typeAtEnd(box, watch, f, 21);
  window.setBoxText(box, "");
  watch.waitForPaint();
  return f;
}

Figures measureStock(const std::string& body) {
  QPlainTextEdit box;
  box.setGeometry(100, 100, 400, 144);
  box.show();
  if (!QTest::qWaitForWindowExposed(&box)) std::fprintf(stderr, "app_bench: the box is not shown\n");
  PaintWatch watch(box.viewport());
  Figures f;
  QElapsedTimer t;
  t.start();
  const std::u16string wide = srcpick::textToUtf16(srcpick::utf8ToGbk(body).view());
  box.setPlainText(QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())));
  watch.waitForPaint();
  f.paintMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  box.activateWindow();
  box.setFocus();
  typeAtEnd(&box, watch, f, 5);
  return f;
}

// Runs `step` and waits until `box` has painted; milliseconds.
template <typename Step>
double untilPainted(QWidget* box, Step step) {
  PaintWatch watch(box);
  QCoreApplication::processEvents();
  QElapsedTimer t;
  t.start();
  step();
  watch.waitForPaint();
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// 按钮2 on the 10 MB page: from the click to both result boxes written and
// the matches marked; then F3 and one scroll step, each until painted.
void measureExtract(srcpick::MainWindow& window, const std::string& body) {
  auto* box = window.findChild<srcpick::TextBox*>("编辑框2");
  window.setBoxText(box, srcpick::utf8ToGbk(body).view());
  window.findChild<QLineEdit*>("编辑框3")->setText("data-id=\"");
  window.findChild<QLineEdit*>("编辑框4")->setText("\"");
  QCoreApplication::processEvents();
  double written = 0;
  const double extract = untilPainted(box->viewport(), [&] {
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(window.findChild<QPushButton*>("按钮2"), Qt::LeftButton);
    written = static_cast<double>(t.nsecsElapsed()) / 1e6;
  });
  std::printf("%-34s %9.0f ms   (%s, %d marked)\n", "按钮2 on the 10 MB page, to written", written,
              qPrintable(window.findChild<QLineEdit*>("编辑框6")->text()), box->markCount());
  std::printf("%-34s %9.0f ms\n", "按钮2 on the 10 MB page, to painted", extract);
  QWidget* focus = window.findChild<QLineEdit*>("编辑框3");
  std::vector<double> keys, scrolls;
  for (int i = 0; i < 11; ++i) {
    keys.push_back(untilPainted(box->viewport(), [&] { QTest::keyClick(focus, Qt::Key_F3); }));
    scrolls.push_back(untilPainted(box->viewport(), [&] {
      box->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }));
  }
  std::sort(keys.begin(), keys.end());
  std::sort(scrolls.begin(), scrolls.end());
  std::printf("%-34s %9.2f ms (median), %.2f ms (max)\n", "F3 after it, to painted", keys[keys.size() / 2],
              keys.back());
  std::printf("%-34s %9.2f ms (median), %.2f ms (max)\n", "a scroll step, to painted",
              scrolls[scrolls.size() / 2], scrolls.back());
}

// A field of /proc/self/status in MB.
double statusMb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// 按钮1 and 按钮2 on a big page served at `url`.
int measureBig(const char* url, double pageBytes) {
  srcpick::ExtractEngine regex;
  srcpick::MainWindow window(regex);
  window.show();
  if (!QTest::qWaitForWindowActive(&window)) std::fprintf(stderr, "app_bench: the window is not active\n");
  auto* box = window.findChild<srcpick::TextBox*>("编辑框2");
  window.findChild<QLineEdit*>("编辑框1")->setText(QString::fromUtf8(url));
  QCoreApplication::processEvents();
  const double before = statusMb("VmRSS");
  const double shown = untilPainted(
      box->viewport(), [&] { QTest::mouseClick(window.findChild<QPushButton*>("按钮1"), Qt::LeftButton); });
  const double pageMb = pageBytes / (1 << 20);
  const double peakLoading = statusMb("VmHWM");
  const double afterShown = statusMb("VmRSS");
  std::printf("%-34s %9.0f ms   (%.0f MB page)\n", "按钮1 on the big page, to painted", shown, pageMb);
  std::printf(
      "memory: %.0f MB before, %.0f MB at the peak, %.0f MB once shown (%.2fx, %.2fx of the page's growth)\n",
      before, peakLoading, afterShown, (peakLoading - before) / pageMb, (afterShown - before) / pageMb);
  window.findChild<QLineEdit*>("编辑框3")->setText("id=");
  window.findChild<QLineEdit*>("编辑框4")->setText(";");
  QCoreApplication::processEvents();
  const double extract = untilPainted(
      box->viewport(), [&] { QTest::mouseClick(window.findChild<QPushButton*>("按钮2"), Qt::LeftButton); });
  std::printf("%-34s %9.0f ms   (%s)\n", "按钮2 on the big page, to painted", extract,
              qPrintable(window.findChild<QLineEdit*>("编辑框6")->text()));
  std::printf("memory: %.0f MB at the peak after the extract (%.2fx of the page's growth)\n",
              statusMb("VmHWM"), (statusMb("VmHWM") - before) / pageMb);
  // The first edit puts the page into the editable document: its price.
  box->setFocus();
  const double firstKey = untilPainted(box->viewport(), [&] { QTest::keyClick(box, Qt::Key_A); });
  std::printf("%-34s %9.0f ms\n", "first key typed into the big page", firstKey);
  std::printf("memory: %.0f MB at the peak after it (%.2fx of the page's growth)\n", statusMb("VmHWM"),
              (statusMb("VmHWM") - before) / pageMb);
  return 0;
}

void print(const char* what, const Figures& f) {
  std::printf("%-34s %9.0f ms %11.2f ms %9.2f ms\n", what, f.paintMs, f.keyMedianMs, f.keyMaxMs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
  if (argc > 3 && std::string(argv[1]) == "--big") return measureBig(argv[2], std::stod(argv[3]));
  const std::string lines = linesPage(10u << 20);
  const std::string oneLine = oneLinePage(5u << 20);
  std::printf("pages: %zu bytes of lines, %zu bytes on one line\n\n", lines.size(), oneLine.size());
  std::printf("%-34s %12s %14s %12s\n", "", "to painted", "key (median)", "key (max)");

  srcpick::ExtractEngine regex;
  srcpick::MainWindow window(regex);
  window.show();
  if (!QTest::qWaitForWindowActive(&window)) std::fprintf(stderr, "app_bench: the window is not active\n");
  print("编辑框2, 10 MB of lines", measureWindow(window, lines));
  print("编辑框2, 5 MB on one line", measureWindow(window, oneLine));
  measureExtract(window, lines);
  window.hide();

  if (argc > 1 && std::string(argv[1]) == "--stock") {
    print("stock QPlainTextEdit, 10 MB lines", measureStock(lines));
    print("stock QPlainTextEdit, 5 MB line", measureStock(oneLine));
  }
  return 0;
}
