#include "app/start_up.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/main_window.h"
#include "app/message_box.h"
#include "extract/run.h"
#include "text/codepage.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

ExtractEngine* theRegexObject = nullptr;

}  // namespace

ExtractEngine* regexObject() { return theRegexObject; }

void exitRoutine() {
  ExtractEngine* object = std::exchange(theRegexObject, nullptr);
  if (!object) return;
  object->destroy();
  delete object;
}

bool signalsStartUp(std::string_view executableName) {
  return compareText(toLowerCase(rightText(executableName, 4)), ".tmp") == 0;
}

std::string startUpSignalName() { return "/" + textToUtf8(toFullWidth("Malto-RK")); }

void startUpHookFor(std::string_view executableName) {
  if (!signalsStartUp(executableName)) return;
  const std::string name = startUpSignalName();
  const int fd = ::shm_open(name.c_str(), O_RDWR, 0);  // never creates; close-on-exec
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view != MAP_FAILED) {
      // Three bytes, or the whole object when it is smaller: bytes past its
      // end are not part of it (and past its last page they fault). The view
      // is left mapped on purpose.
      std::memset(view, 0, std::min<std::size_t>(3, size));
    }
  }
  ::close(fd);
}

void startUpHook() { startUpHookFor(executableName().view()); }

int runProgram(int argc, char** argv, const ProgramHooks& hooks) {
  // The UI thread's platform comes first (the window system stands where OLE
  // was initialised).
  QApplication app(argc, argv);
  // Where a setting the user changes is kept (QSettings).
  QCoreApplication::setOrganizationName(QStringLiteral("srcpick"));
  QCoreApplication::setApplicationName(QStringLiteral("srcpick"));

  // Built before the window, so the extract command never finds it missing.
  theRegexObject = new ExtractEngine();
  static const bool registered = std::atexit(exitRoutine) == 0;
  static_cast<void>(registered);

  startUpHook();

  std::unique_ptr<MainWindow> window;
  try {
    window =
        hooks.makeWindow ? hooks.makeWindow(*theRegexObject) : std::make_unique<MainWindow>(*theRegexObject);
    if (window) {
      app.setWindowIcon(window->windowIcon());
      window->show();
      if (!window->windowHandle() || !window->windowHandle()->handle()) window.reset();
    }
  } catch (const std::exception&) {
    window.reset();
  }
  if (!window) {
    showMessage(utf8ToGbk("加载启动窗口失败"));
    std::_Exit(-1);
  }
  if (hooks.shown) hooks.shown(*window);
  return app.exec();
}

}  // namespace srcpick
