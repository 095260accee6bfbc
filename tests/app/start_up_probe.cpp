// The program's start-up and shutdown with a way out: runs runProgram and,
// once the window is shown, closes it the way argv[1] names:
//   esc      Esc pressed in the focused control
//   close    the window's close request (the close button, Alt+F4)
//   nowindow the window cannot be made (the message box is answered)
// After the exit routine has run, prints "destroyed" when regexObject is gone.
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    hooks.makeWindow = [](srcpick::RegexObject&) {
      answerBoxes();
      return std::unique_ptr<srcpick::MainWindow>();
    };
  }
  hooks.shown = [how](srcpick::MainWindow& window) {
    QTimer::singleShot(0, &window, [how, &window] {
      if (std::strcmp(how, "close") == 0) {
        window.close();
      } else {
        // Keys reach only the active window.
        if (!QTest::qWaitForWindowActive(&window)) {
          std::fprintf(stderr, "start_up_probe: the window never became active\n");
          std::_Exit(3);
        }
        QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
      }
    });
  };
  return srcpick::runProgram(argc, argv, hooks);
}
