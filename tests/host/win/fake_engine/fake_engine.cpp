// A stand-in for the engine: it records what the host and the plug-ins ask of it in the file
// named by QP_FAKE_ENGINE_LOG and behaves as the environment asks (QP_FAKE_ENGINE_FAIL,
// QP_FAKE_DPI).
#include "fake_engine/fake_engine.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

struct QpView {
  HWND window = nullptr;
};

// Lives on the stack of QpFakeEngineInvoke for a single call, so a handler must respond before it
// returns; a later response would write to a dead object.
struct QpMessageResponseHandle {
  std::string answer;
  bool answered = false;
};

// Handlers are keyed by channel name, and setting a channel again replaces both its handler and
// its user pointer.
struct QpMessenger {
  std::map<std::string, std::pair<QpMessageHandler, void*>> handlers;
};

struct QpPluginRegistrar {
  QpEngine* engine = nullptr;
  QpMessenger* messenger = nullptr;
};

// The registrars point back to this engine and its messenger, so the engine must keep its address
// while they are in use. The map owns them and frees them with the engine.
struct QpEngine {
  QpMessenger messenger;
  std::map<std::string, std::unique_ptr<QpPluginRegistrar>> registrars;
  QpNextFrameCallback frameCallback = nullptr;
  void* frameUser = nullptr;
  QpView* view = nullptr;
};

// Holds engine and view as members, so one delete releases both. The engine's view pointer refers
// to the sibling member, which is why the object is created on the heap and handled by pointer.
struct QpViewController {
  QpEngine engine;
  QpView view;
};

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The path is read again for each line, so a test can switch logging on or off between two
// windows. Binary mode keeps "\n" as one byte; text mode would write "\r\n" and break searches for
// a whole line such as "destroy\n".
void Log(const std::string& line) {
  const std::string path = Environment("QP_FAKE_ENGINE_LOG");
  if (path.empty()) return;
  if (FILE* file = std::fopen(path.c_str(), "ab")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // The bytes must be unsigned here, since a negative char would index before the digit table.
  // Byte 0xC3 gives 12 and 3, written as "c3".
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex;
}

std::string Narrow(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  // With a length of -1 the count includes the terminator, so "app" yields 4 and the string is
  // made 3 long. A failed conversion yields 0 and thus an empty string.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

// The static flag registers the class once per process, however many controllers a test creates.
// The window starts under HWND_MESSAGE, which keeps it off the screen until it is given another
// parent.
HWND CreateViewWindow(int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QpFakeEngineView";
    RegisterClassW(&windowClass);
    registered = true;
  }
  return CreateWindowExW(0, L"QpFakeEngineView", L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                         HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

extern "C" {

QP_ENGINE_API QpViewControllerRef QpViewControllerCreate(int width, int height,
                                                         const QpEngineProjectDesc* project) {
  Log("controller " + std::to_string(width) + " " + std::to_string(height));
  Log("app " + Narrow(project->app_library_path));
  Log("assets " + Narrow(project->assets_path));
  Log("icu " + Narrow(project->icu_data_path));
  for (int i = 0; i < project->argc; ++i) Log("arg " + Hex(project->argv[i]));
  // Tested after the project has been logged, so a refused start still leaves its paths and
  // arguments in the log.
  if (!Environment("QP_FAKE_ENGINE_FAIL").empty()) {
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
    Log("failed");
    return nullptr;
  }
  // The caller owns the result and gives it back through QpViewControllerDestroy.
  auto* controller = new QpViewController;
  controller->view.window = CreateViewWindow(width, height);
  controller->engine.view = &controller->view;
  return controller;
}

QP_ENGINE_API void QpViewControllerDestroy(QpViewControllerRef controller) {
  Log("destroy");
  // The window goes first, so the controller is still alive while messages sent by its destruction
  // are handled.
  if (controller->view.window != nullptr) DestroyWindow(controller->view.window);
  delete controller;
}

QP_ENGINE_API QpEngineRef QpViewControllerGetEngine(QpViewControllerRef controller) {
  return &controller->engine;
}

// Null tells the caller that the view's window could not be created, although the controller
// itself exists.
QP_ENGINE_API QpViewRef QpViewControllerGetView(QpViewControllerRef controller) {
  return controller->view.window != nullptr ? &controller->view : nullptr;
}

QP_ENGINE_API void QpViewControllerForceRedraw(QpViewControllerRef) {
  Log("redraw");
}

// There is one slot, so a second registration replaces the first. The callback runs when
// QP_FAKE_DRAW_FRAME arrives, not from here.
QP_ENGINE_API void QpEngineSetNextFrameCallback(QpEngineRef engine, QpNextFrameCallback callback,
                                                void* user) {
  Log("next-frame-callback");
  engine->frameCallback = callback;
  engine->frameUser = user;
}

QP_ENGINE_API void QpEngineReloadSystemFonts(QpEngineRef) {
  Log("reload-fonts");
}

QP_ENGINE_API void QpEngineResyncOutputStreams(void) {
  Log("resync-streams");
}

QP_ENGINE_API QpPluginRegistrarRef QpEngineGetPluginRegistrar(QpEngineRef engine,
                                                              const char* name) {
  Log(std::string("registrar ") + name);
  // Indexing the map adds an empty slot for a new name, which the next line fills. Asking again
  // with the same name returns the same registrar.
  auto& registrar = engine->registrars[name];
  if (!registrar) registrar.reset(new QpPluginRegistrar{engine, &engine->messenger});
  return registrar.get();
}

QP_ENGINE_API QpMessengerRef QpPluginRegistrarGetMessenger(QpPluginRegistrarRef registrar) {
  return registrar->messenger;
}

QP_ENGINE_API HWND QpPluginRegistrarGetTopLevelWindow(QpPluginRegistrarRef registrar) {
  HWND view = registrar->engine->view->window;
  // Looked up on each call by walking up the parents, so the answer follows the view when it is
  // moved into another window.
  return view != nullptr ? GetAncestor(view, GA_ROOT) : nullptr;
}

QP_ENGINE_API void QpMessengerSetCallback(QpMessengerRef messenger, const char* channel,
                                          QpMessageHandler handler, void* user) {
  Log(std::string("callback ") + channel);
  messenger->handlers[channel] = {handler, user};
}

// The message is only logged, and success is reported without any receiver.
QP_ENGINE_API bool QpMessengerSend(QpMessengerRef, const char* channel, const uint8_t* data,
                                   size_t size) {
  Log(std::string("send ") + channel + " " +
      std::string(reinterpret_cast<const char*>(data), size));
  return true;
}

QP_ENGINE_API void QpMessengerSendResponse(QpMessengerRef, const QpMessageResponseHandle* response,
                                           const uint8_t* data, size_t size) {
  // The interface passes the handle as const, yet it is the object in which QpFakeEngineInvoke
  // waits for the answer. The bytes are copied, so the sender may free its buffer afterwards.
  auto* handle = const_cast<QpMessageResponseHandle*>(response);
  handle->answer.assign(reinterpret_cast<const char*>(data), size);
  handle->answered = true;
}

// True means the message is used up and *result holds the value to return. On false *result is
// left untouched and the caller goes on with its own handling.
QP_ENGINE_API bool QpViewControllerHandleTopLevelWindowProc(QpViewControllerRef controller, HWND,
                                                            UINT message, WPARAM wparam, LPARAM,
                                                            LRESULT* result) {
  if (message == QP_FAKE_DRAW_FRAME) {
    Log("frame");
    QpNextFrameCallback callback = controller->engine.frameCallback;
    // Cleared before the call, so the callback can register itself for the following frame without
    // that being wiped. A further draw message with nothing registered calls nothing.
    controller->engine.frameCallback = nullptr;
    if (callback != nullptr) callback(controller->engine.frameUser);
    *result = 0;
    return true;
  }
  if (message == QP_FAKE_END_RUN) {
    Log("end " + std::to_string(wparam));
    // The wparam becomes the exit code carried by WM_QUIT, which ends the message loop of this
    // thread.
    PostQuitMessage(static_cast<int>(wparam));
    *result = 0;
    return true;
  }
  return false;
}

QP_ENGINE_API HWND QpViewGetHwnd(QpViewRef view) {
  return view->window;
}

// The same value is given for every monitor and read afresh each time: "120" gives 120, an unset
// or empty variable 96.
QP_ENGINE_API UINT QpGetDpiForMonitor(HMONITOR) {
  const std::string dpi = Environment("QP_FAKE_DPI");
  return dpi.empty() ? 96 : static_cast<UINT>(std::atoi(dpi.c_str()));
}

// The handler runs inside this call. A result of 0 means either that the channel has no handler or
// that the answer was empty, and in the first case out is not written.
QP_ENGINE_API size_t QpFakeEngineInvoke(QpEngineRef engine, const char* channel,
                                        const char* message, char* out, size_t cap) {
  auto handler = engine->messenger.handlers.find(channel);
  if (handler == engine->messenger.handlers.end()) return 0;
  QpMessageResponseHandle response;
  const std::string text = message;
  QpMessage call{channel, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &response};
  handler->second.first(&engine->messenger, &call, handler->second.second);
  const size_t length = response.answer.size();
  // A 10-byte answer with cap 4 puts 3 bytes and a terminator in out and returns 10, so a result
  // of cap or more tells the caller the text was cut. With cap 0 out is not touched.
  if (cap > 0) {
    const size_t copied = length < cap - 1 ? length : cap - 1;
    response.answer.copy(out, copied);
    out[copied] = '\0';
  }
  return length;
}

}  // extern "C"
