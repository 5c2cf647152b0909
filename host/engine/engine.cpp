#include "engine/engine.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QVBoxLayout>

#include <cstdio>
#include <iostream>

namespace qp::engine {

namespace {

// QApplication keeps argc and argv: they must outlive it. Only the program name goes in, so
// Qt never eats an argument ("-platform", "-style", "-reverse" …) meant for the library.
int g_qtArgc = 1;
char g_qtProgram[] = "quillpost";
char* g_qtArgv[] = {g_qtProgram, nullptr};
std::unique_ptr<QApplication> g_application;
int g_controllers = 0;

// Qt's own statics are gone by the time a static QApplication would be destroyed.
void releaseApplicationWhenUnused() {
  if (g_controllers == 0) g_application.reset();
}

bool ensureApplication() {
  if (QCoreApplication::instance() != nullptr) return qobject_cast<QApplication*>(qApp) != nullptr;
  g_application = std::make_unique<QApplication>(g_qtArgc, g_qtArgv);
  return true;
}

QString pathText(const QpPathChar* path) {
#ifdef _WIN32
  return path != nullptr ? QString::fromWCharArray(path) : QString();
#else
  return path != nullptr ? QString::fromLocal8Bit(path) : QString();
#endif
}

QpAppEntryPoint loadEntryPoint(const QpEngineProjectDesc& project) {
  const QString path = pathText(project.app_library_path);
  // Only a full path: a bare name would be searched for in the current folder and elsewhere.
  if (path.isEmpty() || !QFileInfo(path).isAbsolute()) {
    qWarning().noquote().nospace()
        << "Quillpost: could not load the application library (not a full path: " << path << ")";
    return nullptr;
  }
  // QLibrary would go on to try other names ("libapp.so") for a missing file.
  if (!QFileInfo(path).isFile()) {
    qWarning().noquote().nospace()
        << "Quillpost: could not load the application library (no file " << path << ")";
    return nullptr;
  }
  // Deliberately never unloaded: Qt code unloaded at exit invites static-destructor crashes.
  auto* library = new QLibrary(path);
  if (!library->load()) {
    qWarning().noquote().nospace()
        << "Quillpost: could not load the application library (" << library->errorString() << ")";
    return nullptr;
  }
  const char* name =
      project.entry_point != nullptr ? project.entry_point : QP_APP_DEFAULT_ENTRY_POINT;
  auto entry = reinterpret_cast<QpAppEntryPoint>(library->resolve(name));
  if (entry == nullptr) {
    qWarning().noquote().nospace() << "Quillpost: could not find the application entry point ("
                                   << library->errorString() << ")";
  }
  return entry;
}

void endRun(QpEngine& engine, int code) {
  engine.endRequested = true;
  engine.endCode = code;
#ifdef _WIN32
  // The host runs the message loop; its quit message carries the code.
  PostQuitMessage(code);
#else
  QCoreApplication::exit(code);
#endif
}

void startLibrary(QpEngine& engine) {
  const int code =
      engine.entryPoint(&engine.host, static_cast<int>(engine.argv.size()) - 1, engine.argv.data());
  if (code != 0) endRun(engine, code);
}

}  // namespace

void postToLoop(std::function<void()> work) {
  QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

void scheduleFirstFrame(QpEngine& engine) {
  if (!engine.hasRoot || engine.frameCallback == nullptr || engine.frameScheduled) return;
  engine.frameScheduled = true;
  // Posted after the root's polish and layout events, so it runs once they are done.
  postToLoop([&engine, alive = std::weak_ptr<bool>(engine.alive)] {
    if (alive.expired() || engine.frameCallback == nullptr) return;
    QpNextFrameCallback callback = engine.frameCallback;
    engine.frameCallback = nullptr;
    callback(engine.frameUser);
  });
}

void requestEnd(QpEngine& engine, int code) {
  endRun(engine, code);
}

QpViewControllerRef createController(int width, int height, const QpEngineProjectDesc& project) {
  if (!ensureApplication()) return nullptr;
#ifdef _WIN32
  // Before the library can use ICU (its date formats need the data).
  loadIcuData(pathText(project.icu_data_path));
#endif
  QpAppEntryPoint entry = loadEntryPoint(project);
  if (entry == nullptr) {
    releaseApplicationWhenUnused();
    return nullptr;
  }

  auto* controller = new QpViewController;
  ++g_controllers;
  QpEngine& engine = controller->engine;
  engine.view = &controller->view;
  engine.entryPoint = entry;
  for (int i = 0; i < project.argc; ++i) engine.arguments.emplace_back(project.argv[i]);
  for (const std::string& argument : engine.arguments) engine.argv.push_back(argument.c_str());
  engine.argv.push_back(nullptr);

  auto* window = new QWidget;
  window->setAttribute(Qt::WA_NativeWindow);
  window->resize(width, height);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  controller->view.window = window;
  installAppHost(engine);

  // The host registers its plug-ins after this returns; the library starts after that.
  postToLoop([&engine, alive = std::weak_ptr<bool>(engine.alive)] {
    if (!alive.expired()) startLibrary(engine);
  });
  return controller;
}

void destroyController(QpViewControllerRef controller) {
  delete controller->view.window.data();
  delete controller;
  --g_controllers;
  releaseApplicationWhenUnused();
}

}  // namespace qp::engine

QpEngine::QpEngine() : messenger(&qp::engine::postToLoop) {}

extern "C" {

QP_ENGINE_API QpViewControllerRef QpViewControllerCreate(int width, int height,
                                                         const QpEngineProjectDesc* project) {
  QpViewControllerRef controller =
      project != nullptr ? qp::engine::createController(width, height, *project) : nullptr;
  if (controller == nullptr) {
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
  }
  return controller;
}

QP_ENGINE_API void QpViewControllerDestroy(QpViewControllerRef controller) {
  if (controller != nullptr) qp::engine::destroyController(controller);
}

QP_ENGINE_API QpEngineRef QpViewControllerGetEngine(QpViewControllerRef controller) {
  return controller != nullptr ? &controller->engine : nullptr;
}

QP_ENGINE_API QpViewRef QpViewControllerGetView(QpViewControllerRef controller) {
  return controller != nullptr && controller->view.window ? &controller->view : nullptr;
}

QP_ENGINE_API void QpViewControllerForceRedraw(QpViewControllerRef controller) {
  if (controller != nullptr && controller->view.window) controller->view.window->update();
}

QP_ENGINE_API void QpEngineSetNextFrameCallback(QpEngineRef engine, QpNextFrameCallback callback,
                                                void* user) {
  engine->frameCallback = callback;
  engine->frameUser = user;
  engine->frameScheduled = false;
  qp::engine::scheduleFirstFrame(*engine);
}

// Qt follows the system's font changes itself on Linux; on Windows it learns of them through
// the message that the host's window received.
QP_ENGINE_API void QpEngineReloadSystemFonts(QpEngineRef engine) {
#ifdef _WIN32
  if (engine->view != nullptr && engine->view->window) {
    PostMessageW(QpViewGetHwnd(engine->view), WM_FONTCHANGE, 0, 0);
  }
#else
  static_cast<void>(engine);
#endif
}

QP_ENGINE_API void QpEngineResyncOutputStreams(void) {
  std::ios::sync_with_stdio();
  qputenv("QT_FORCE_STDERR_LOGGING", "1");
}

QP_ENGINE_API QpPluginRegistrarRef QpEngineGetPluginRegistrar(QpEngineRef engine,
                                                              const char* plugin_name) {
  auto& registrar = engine->registrars[plugin_name];
  if (!registrar) registrar.reset(new QpPluginRegistrar{engine, plugin_name});
  return registrar.get();
}

QP_ENGINE_API QpMessengerRef QpPluginRegistrarGetMessenger(QpPluginRegistrarRef registrar) {
  return &registrar->engine->messenger;
}

QP_ENGINE_API void QpMessengerSetCallback(QpMessengerRef messenger, const char* channel,
                                          QpMessageHandler handler, void* user) {
  messenger->impl.setNativeHandler(channel, handler, user);
}

QP_ENGINE_API bool QpMessengerSend(QpMessengerRef messenger, const char* channel,
                                   const uint8_t* data, size_t size) {
  messenger->impl.sendToApp(channel, qp::engine::Bytes(data, data + size));
  return true;
}

QP_ENGINE_API void QpMessengerSendResponse(QpMessengerRef messenger,
                                           const QpMessageResponseHandle* response,
                                           const uint8_t* data, size_t size) {
  messenger->impl.respond(
      response, data != nullptr ? qp::engine::Bytes(data, data + size) : qp::engine::Bytes());
}

#ifndef _WIN32
QP_ENGINE_API void QpViewSetTitle(QpViewRef view, const char* title_utf8) {
  if (view->window) view->window->setWindowTitle(QString::fromUtf8(title_utf8));
}

QP_ENGINE_API void QpViewMove(QpViewRef view, int x, int y) {
  if (view->window) view->window->move(x, y);
}

QP_ENGINE_API void QpViewShow(QpViewRef view) {
  if (view->window) view->window->showNormal();
}

QP_ENGINE_API int QpEngineRunLoop(QpEngineRef engine) {
  if (engine->endRequested) return engine->endCode;
  QApplication::setQuitOnLastWindowClosed(true);
  return QApplication::exec();
}
#endif

}  // extern "C"
