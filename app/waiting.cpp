#include "app/waiting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <thread>

namespace srcpick {
namespace {

bool isEscape(const QEvent* e) {
  const auto* k = static_cast<const QKeyEvent*>(e);
  return k->key() == Qt::Key_Escape && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

bool HeldInput::eventFilter(QObject* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Esc goes on to the window's shortcut, which closes it. For any other
      // key the focused control claims it, so that no shortcut fires and the
      // key itself arrives next, to be held.
      if (isEscape(event)) return false;
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (isEscape(event)) return false;
      [[fallthrough]];
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
      // Held where it first arrives (the window, or a control for synthetic
      // input), so that delivering it later takes the same way.
      events_.emplace_back(receiver, event->clone());
      return true;
    default:
      return false;
  }
}

void HeldInput::release() {
  for (auto& [receiver, event] : events_) {
    if (receiver) QCoreApplication::postEvent(receiver, event.release());
  }
  events_.clear();
}

void waitForWork(const std::function<void()>& work, HeldInput& held) {
  QEventLoop loop;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  qApp->installEventFilter(&held);
  std::thread worker([&] {
    work();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  qApp->removeEventFilter(&held);
  QApplication::restoreOverrideCursor();
}

}  // namespace srcpick
