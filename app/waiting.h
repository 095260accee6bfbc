// Waiting for a command's work without freezing the window.
//
// A command's long step (a fetch, a match over a big page) runs on a worker
// thread while the UI thread waits in an event loop. The window keeps
// painting, a close request (the close button, Alt+F4, Esc) is delivered at
// once so that the command can give up, and every other input is held back
// and delivered in order once the wait is over, as if the window had been
// busy: nothing typed or clicked meanwhile is lost, and none of it acts in
// the middle of a command. The busy cursor shows meanwhile.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace srcpick {

// User input held back during a wait.
class HeldInput : public QObject {
 public:
  // Delivers what was held to the objects it was meant for, in order, once
  // control is back in the main event loop.
  void release();
  // Forgets what was held (the window is closing).
  void drop() { events_.clear(); }
  [[nodiscard]] bool empty() const { return events_.empty(); }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> events_;
};

// Runs `work` on a worker thread and returns when it has ended. Meanwhile the
// UI thread paints, runs timers and takes close requests and Esc; any other
// input goes into `held`. `work` must not touch widgets, and must not throw.
void waitForWork(const std::function<void()>& work, HeldInput& held);

}  // namespace srcpick
