// The program's start-up and shutdown with a way out: runs runProgram and,
// once the window is shown, closes it the way argv[1] names:
//   esc      Esc pressed in the focused control
//   close    the window's close request (the close button, Alt+F4)
//   nowindow the window cannot be made (the message box is answered)
// With argv[2] an address, the parse button is pressed first, and the window
// is closed 300 ms after the fetch began. With argv[2] "--removed" the
// program removes its own file before it starts.
// After the exit routine has run, prints "destroyed" when regexObject is gone.
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/main_window.h"
#include "app/start_up.h"

namespace {

// Registered before runProgram registers the exit routine, so it runs after it.
void reportAfterExit() {
  std::printf("%s\n", srcpick::regexObject() == nullptr ? "destroyed" : "alive");
  std::fflush(stdout);
}

// Answers the message box of a failed start and prints its text.
void answerBoxes() {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::printf("message: %s\n", box->text().toUtf8().constData());
      std::fflush(stdout);
      box->done(0);
    }
  });
  timer->start(10);
}

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "esc";
  std::atexit(reportAfterExit);
  srcpick::ProgramHooks hooks;
  if (std::strcmp(how, "nowindow") == 0) {
    hooks.makeWindow = [](srcpick::ExtractEngine&) {
      answerBoxes();
      return std::unique_ptr<srcpick::MainWindow>();
    };
  }
  const char* address = argc > 2 && std::strcmp(argv[2], "--removed") != 0 ? argv[2] : nullptr;
  if (argc > 2 && std::strcmp(argv[2], "--removed") == 0) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::read_symlink("/proc/self/exe"), ignored);
  }
  hooks.shown = [how, address](srcpick::MainWindow& window) {
    QTimer::singleShot(0, &window, [how, address, &window] {
      // Keys reach only the active window.
      if (!QTest::qWaitForWindowActive(&window)) {
        std::fprintf(stderr, "start_up_probe: the window never became active\n");
        std::_Exit(3);
      }
      const auto leave = [how, &window] {
        if (std::strcmp(how, "close") == 0) {
          window.close();
        } else {
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
      };
      if (!address) {
        leave();
        return;
      }
      window.findChild<QLineEdit*>("编辑框1")->setText(QString::fromUtf8(address));
      QTimer::singleShot(300, &window, leave);
      window.findChild<QPushButton*>("按钮1")->click();
    });
  };
  return srcpick::runProgram(argc, argv, hooks);
}
