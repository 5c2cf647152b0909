#pragma once

#include <QLibrary>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/messenger.h"
#include "engine/quillpost_app.h"
#include "engine/quillpost_engine.h"

struct QpMessenger {
  explicit QpMessenger(qp::engine::Post post) : impl(this, std::move(post)) {}
  qp::engine::Messenger impl;
};

struct QpPluginRegistrar {
  QpEngine* engine = nullptr;
  std::string name;
};

struct QpView {
  QPointer<QWidget> window;
};

// One run of the application library inside one view.
struct QpEngine {
  QpEngine();

  QpView* view = nullptr;
  QpMessenger messenger;
  std::map<std::string, std::unique_ptr<QpPluginRegistrar>> registrars;
  QpAppHost host{};
  QpAppEntryPoint entryPoint = nullptr;
  std::vector<std::string> arguments;
  std::vector<const char*> argv;

  QpNextFrameCallback frameCallback = nullptr;
  void* frameUser = nullptr;
  bool hasRoot = false;
  bool frameScheduled = false;

  QpAppLifecycleHandler lifecycleHandler = nullptr;
  void* lifecycleUser = nullptr;
  int lifecycleState = QP_LIFECYCLE_HIDDEN;

#ifdef _WIN32
  HWND topLevel = nullptr;  // the host's window, known from its first message
#endif
  bool endRequested = false;
  int endCode = 0;

  // Queued work checks this before it touches the engine.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

struct QpViewController {
  QpEngine engine;
  QpView view;
};

namespace qp::engine {

// Runs `work` on a later turn of the event loop.
void postToLoop(std::function<void()> work);
// Calls the next-frame callback once the root has been laid out.
void scheduleFirstFrame(QpEngine& engine);
void updateLifecycle(QpEngine& engine);
void installAppHost(QpEngine& engine);
// The lifecycle state the window is in now.
int currentLifecycleState(const QpEngine& engine);
#ifdef _WIN32
void loadIcuData(const QString& path);
#endif

}  // namespace qp::engine
