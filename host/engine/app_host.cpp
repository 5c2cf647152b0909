// The table of calls the application library gets from the engine.
#include <QApplication>
#include <QEvent>
#include <QLayout>

#include "engine/engine.h"

namespace qp::engine {

// Defined in engine.cpp. It stores the code before leaving the loop, so off Windows an end
// requested before QpEngineRunLoop is still answered there.
void requestEnd(QpEngine& engine, int code);

namespace {

// The context is the engine address that installAppHost put in the table; it is not checked for
// null.
QpEngine& engineOf(void* context) {
  return *static_cast<QpEngine*>(context);
}

// Turns the window's show, hide, activation and minimise events into lifecycle changes.
class LifecycleWatcher final : public QObject {
 public:
  // The window owns the watcher as its child, while the engine is only referenced: the weak
  // pointer tells whether that reference may still be used.
  LifecycleWatcher(QpEngine& engine, QWidget* window)
      : QObject(window), engine_(engine), alive_(engine.alive) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
      case QEvent::WindowStateChange:
        // Several of these events can arrive for one change; updateLifecycle drops the repeats.
        // The event itself is always passed on.
        if (!alive_.expired()) updateLifecycle(engine_);
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QpEngine& engine_;
  std::weak_ptr<bool> alive_;
};

// The layout makes the root a child of the window, which then deletes it. hasRoot must be set
// before scheduleFirstFrame, which returns at once without it.
void setRootWidget(void* context, void* widget) {
  QpEngine& engine = engineOf(context);
  QWidget* window = engine.view->window;
  auto* root = static_cast<QWidget*>(widget);
  if (window == nullptr || root == nullptr) return;
  window->layout()->addWidget(root);
  engine.hasRoot = true;
  scheduleFirstFrame(engine);
}

void invoke(void* context, const char* channel, const uint8_t* data, size_t size,
            QpAppReplyHandler reply, void* user) {
  engineOf(context).messenger.impl.invokeNative(channel, Bytes(data, data + size), reply, user);
}

void setEventHandler(void* context, const char* channel, QpAppEventHandler handler, void* user) {
  engineOf(context).messenger.impl.setAppHandler(channel, handler, user);
}

// The handler hears the current state at once, and that state is stored first, so updateLifecycle
// later reports only differences. A null handler ends the reports.
void setLifecycleHandler(void* context, QpAppLifecycleHandler handler, void* user) {
  QpEngine& engine = engineOf(context);
  engine.lifecycleHandler = handler;
  engine.lifecycleUser = user;
  engine.lifecycleState = currentLifecycleState(engine);
  if (handler != nullptr) handler(user, engine.lifecycleState);
}

void endRun(void* context, int code) {
  requestEnd(engineOf(context), code);
}

}  // namespace

#ifndef _WIN32
int currentLifecycleState(const QpEngine& engine) {
  const QWidget* window = engine.view->window;
  // Tested before activation, so a minimised window counts as hidden even if it is still active.
  if (window == nullptr || !window->isVisible() || window->isMinimized()) {
    return QP_LIFECYCLE_HIDDEN;
  }
  return window->isActiveWindow() ? QP_LIFECYCLE_RESUMED : QP_LIFECYCLE_INACTIVE;
}
#endif

void updateLifecycle(QpEngine& engine) {
  const int state = currentLifecycleState(engine);
  if (state == engine.lifecycleState) return;
  // Stored before the call, so a handler that leads back here with the state unchanged is not
  // called again.
  engine.lifecycleState = state;
  if (engine.lifecycleHandler != nullptr) engine.lifecycleHandler(engine.lifecycleUser, state);
}

// Needs engine.view and its window already set, as createController does; the library's entry
// point runs on a later turn, with the table filled.
void installAppHost(QpEngine& engine) {
  engine.host.struct_size = sizeof(QpAppHost);
  engine.host.context = &engine;
  engine.host.set_root_widget = &setRootWidget;
  engine.host.invoke = &invoke;
  engine.host.set_event_handler = &setEventHandler;
  engine.host.set_lifecycle_handler = &setLifecycleHandler;
  engine.host.request_end = &endRun;
#ifndef _WIN32
  // On Windows the host's window messages drive it instead.
  new LifecycleWatcher(engine, engine.view->window);
#endif
}

}  // namespace qp::engine
