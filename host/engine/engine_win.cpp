// The engine's Windows-only calls: embedding in the host's window, the lifecycle from the
// host's messages, monitor DPI and the ICU data file.
#ifdef _WIN32

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <QWindow>

#include <shellscalingapi.h>
#include <unicode/udata.h>

#include "engine/engine.h"

namespace qp::engine {

namespace {

// Qt must learn about the foreign parent, or focus and activation go wrong.
void embedInHost(QpEngine& engine, HWND host) {
  engine.topLevel = host;
  QWidget* window = engine.view->window;
  if (window == nullptr || window->windowHandle() == nullptr) return;
  // The host has already made the view its child with SetParent. Qt changes a window's styles
  // (caption and frame off, WS_CHILD on) only when it sees the parent change itself, so the
  // view goes back to the desktop first; otherwise it keeps a frame of its own inside the host.
  const HWND view = reinterpret_cast<HWND>(window->winId());
  if (GetAncestor(view, GA_PARENT) == host) SetParent(view, nullptr);
  window->windowHandle()->setParent(QWindow::fromWinId(reinterpret_cast<WId>(host)));
  RECT client{};
  GetClientRect(host, &client);
  MoveWindow(view, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
  window->show();  // a child of a hidden window: seen once the host shows itself
}

bool isLifecycleMessage(UINT message) {
  return message == WM_ACTIVATE || message == WM_SIZE || message == WM_SHOWWINDOW;
}

}  // namespace

int currentLifecycleState(const QpEngine& engine) {
  HWND host = engine.topLevel;
  if (host == nullptr || !IsWindowVisible(host) || IsIconic(host)) return QP_LIFECYCLE_HIDDEN;
  return GetForegroundWindow() == host ? QP_LIFECYCLE_RESUMED : QP_LIFECYCLE_INACTIVE;
}

// The process keeps the mapped data for ICU's whole life.
void loadIcuData(const QString& path) {
  static QByteArray data;
  QFile file(path);
  if (!data.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
  data = file.readAll();
  UErrorCode status = U_ZERO_ERROR;
  udata_setCommonData(data.constData(), &status);
  if (U_FAILURE(status))
    qWarning("Quillpost: could not use the ICU data (%s)", u_errorName(status));
}

}  // namespace qp::engine

extern "C" {

QP_ENGINE_API bool QpViewControllerHandleTopLevelWindowProc(QpViewControllerRef controller,
                                                            HWND hwnd, UINT message, WPARAM wparam,
                                                            LPARAM lparam, LRESULT* result) {
  static_cast<void>(wparam);
  static_cast<void>(lparam);
  QpEngine& engine = controller->engine;
  if (engine.topLevel == nullptr) qp::engine::embedInHost(engine, hwnd);
  if (message == WM_CLOSE && engine.view->window) {
    // The library may keep the window open to save first what closing would lose; it ends the
    // run itself once that is done.
    QCloseEvent close;
    QCoreApplication::sendEvent(engine.view->window, &close);
    if (!close.isAccepted()) {
      *result = 0;
      return true;
    }
  }
  if (qp::engine::isLifecycleMessage(message)) {
    // After the host has handled it, when the window's state is final.
    std::weak_ptr<bool> alive = engine.alive;
    qp::engine::postToLoop([&engine, alive] {
      if (!alive.expired()) qp::engine::updateLifecycle(engine);
    });
  }
  return false;
}

QP_ENGINE_API HWND QpViewGetHwnd(QpViewRef view) {
  return view->window ? reinterpret_cast<HWND>(view->window->winId()) : nullptr;
}

QP_ENGINE_API UINT QpGetDpiForMonitor(HMONITOR monitor) {
  UINT x = 96;
  UINT y = 96;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) return 96;
  return x;
}

QP_ENGINE_API HWND QpPluginRegistrarGetTopLevelWindow(QpPluginRegistrarRef registrar) {
  QpEngine* engine = registrar->engine;
  if (engine->topLevel != nullptr) return engine->topLevel;
  HWND view = engine->view != nullptr ? QpViewGetHwnd(engine->view) : nullptr;
  return view != nullptr ? GetAncestor(view, GA_ROOT) : nullptr;
}

}  // extern "C"

#endif  // _WIN32
