/*
 * Passes the command line of a second launch to the running instance by WM_COPYDATA and forwards
 * the quillpost links in it to the application library. QpDeepLinksHandOver uses a named mutex to
 * learn whether an instance runs, then looks for its message-only window and sends to it.
 * QpDeepLinksPluginRegister creates that window in the first instance, whose window procedure
 * checks the data, publishes the links and raises the main window. The procedure and the method
 * callback share g_state, so the messenger is set before the window exists.
 */
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "plugins/common/links.h"
#include "plugins/common/method_call.h"
#include "plugins/deep_links/deep_links_plugin.h"

namespace {

constexpr const wchar_t* kMutexName = L"Local\\Quillpost.Quillpost.App.instance";
constexpr const wchar_t* kWindowClass = L"QuillpostDeepLinks";
constexpr ULONG_PTR kHandOverTag = 0x51504C4B;  // marks our own WM_COPYDATA
// Comes to 65,536 bytes, as wchar_t has two bytes on Windows.
constexpr DWORD kMaxCommandLineBytes = 32768 * sizeof(wchar_t);
constexpr int kWindowWaitSteps = 100;  // 5 s in 50 ms steps while the first instance starts
constexpr DWORD kWindowWaitStepMs = 50;
constexpr UINT kSendTimeoutMs = 5000;

struct PluginState {
  QpPluginRegistrarRef registrar = nullptr;
  QpMessengerRef messenger = nullptr;
  HWND window = nullptr;
};
PluginState g_state;

// Converts in two passes, the first to learn the size. An unpaired surrogate makes the conversion
// fail and gives "", which the link filter later drops.
std::string WideToUtf8(const wchar_t* text, int units) {
  if (units <= 0) return {};
  const int bytes =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(), bytes, nullptr,
                      nullptr);
  return utf8;
}

// Arguments after the program path; an argument that does not convert is "".
std::vector<std::string> SplitArguments(const std::wstring& commandLine) {
  int count = 0;
  wchar_t** parts = CommandLineToArgvW(commandLine.c_str(), &count);
  if (parts == nullptr) return {};
  std::vector<std::string> arguments;
  // Starts at 1 because part 0 is the program path.
  for (int i = 1; i < count; ++i) {
    arguments.push_back(WideToUtf8(parts[i], static_cast<int>(wcsnlen(parts[i], 32767))));
  }
  // CommandLineToArgvW returns one block for the array and its strings, so a single LocalFree
  // releases both.
  LocalFree(parts);
  return arguments;
}

void BringMainWindowToFront() {
  HWND main = g_state.registrar ? QpPluginRegistrarGetTopLevelWindow(g_state.registrar) : nullptr;
  if (main == nullptr) return;
  // SetForegroundWindow does not restore a minimised window, so that comes first.
  if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
  SetForegroundWindow(main);
}

void PublishLinks(const std::wstring& commandLine) {
  for (const std::string& link : qp::plugins::quillpostLinks(SplitArguments(commandLine))) {
    const std::string event = qp::plugins::linkEvent(link);
    QpMessengerSend(g_state.messenger, "quillpost/deep_links/events",
                    reinterpret_cast<const uint8_t*>(event.data()), event.size());
  }
}

// Only a hand-over of ours, with a whole UTF-16 command line of bounded size, is read.
LRESULT OnCopyData(const COPYDATASTRUCT* data) {
  // The size must be even: 7 bytes would end in half a UTF-16 unit and are refused.
  if (data == nullptr || data->dwData != kHandOverTag || data->lpData == nullptr ||
      data->cbData > kMaxCommandLineBytes || data->cbData % sizeof(wchar_t) != 0) {
    return FALSE;
  }
  std::wstring commandLine(static_cast<const wchar_t*>(data->lpData),
                           data->cbData / sizeof(wchar_t));
  // Cuts at the first NUL. The sender includes its terminator, so "abc" arrives as 4 units and
  // shrinks to 3.
  commandLine.resize(wcsnlen(commandLine.c_str(), commandLine.size()));
  PublishLinks(commandLine);
  BringMainWindowToFront();
  return TRUE;
}

LRESULT CALLBACK HandOverWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
  return DefWindowProcW(window, message, wparam, lparam);
}

void CreateHandOverWindow() {
  // A repeated registration keeps the existing window.
  if (g_state.window != nullptr) return;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &HandOverWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassW(&windowClass);
  // A parent of HWND_MESSAGE makes the window invisible and message-only; WaitForRunningInstance
  // searches under the same parent and class. Its messages arrive on the thread that creates it,
  // which must pump them.
  g_state.window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   windowClass.hInstance, nullptr);
}

void AnswerInitialLink(QpMessengerRef messenger, const QpMessage* message) {
  const std::vector<std::string> links =
      qp::plugins::quillpostLinks(SplitArguments(GetCommandLineW()));
  // Without a link the result is JSON null. With several, only the first one is returned.
  const nlohmann::json link = links.empty() ? nlohmann::json() : nlohmann::json(links.front());
  const std::string answer = qp::plugins::resultMessage(link);
  QpMessengerSendResponse(messenger, message->response,
                          reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
}

void OnMethodCall(QpMessengerRef messenger, const QpMessage* message, void*) {
  const auto call = qp::plugins::parseMethodCall(message->data, message->size);
  if (call && call->method == "getInitialLink") {
    AnswerInitialLink(messenger, message);
    return;
  }
  // Unknown or malformed calls get an empty response instead of none.
  QpMessengerSendResponse(messenger, message->response, nullptr, 0);
}

// The mutex exists before the window does, so a launch close behind the first may have to wait.
// Null after 100 tries means that no window appeared.
HWND WaitForRunningInstance() {
  for (int step = 0; step < kWindowWaitSteps; ++step) {
    if (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, nullptr)) return window;
    Sleep(kWindowWaitStepMs);
  }
  return nullptr;
}

}  // namespace

extern "C" {

QP_DEEP_LINKS_API void QpDeepLinksPluginRegister(QpPluginRegistrarRef registrar) {
  if (registrar == nullptr) return;
  g_state.registrar = registrar;
  g_state.messenger = QpPluginRegistrarGetMessenger(registrar);
  QpMessengerSetCallback(g_state.messenger, "quillpost/deep_links", &OnMethodCall, nullptr);
  // Comes last, because a hand-over can arrive once the window exists and needs the messenger and
  // registrar.
  CreateHandOverWindow();
}

QP_DEEP_LINKS_API bool QpDeepLinksHandOver(void) {
  // Held for the life of the process: it is what tells later launches that one runs.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  // CreateMutexW also returns a handle when the mutex already exists, so only the last error tells
  // the cases apart. It must be read before another call can overwrite it.
  if (mutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return false;
  HWND running = WaitForRunningInstance();
  if (running == nullptr) return false;
  // Windows restricts which process may take the foreground. This launch passes its own right on,
  // so the running instance can raise its window.
  AllowSetForegroundWindow(ASFW_ANY);
  const wchar_t* commandLine = GetCommandLineW();
  COPYDATASTRUCT data{};
  data.dwData = kHandOverTag;
  // Counts bytes with the terminator: a command line of 5 characters gives 12.
  data.cbData = static_cast<DWORD>((wcslen(commandLine) + 1) * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(commandLine);
  DWORD_PTR answer = FALSE;
  // The call waits for the answer, so data and the command line stay valid while the receiver
  // reads them. A hung receiver ends the wait early.
  const LRESULT sent = SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer);
  // Zero from the send means failure or a timeout, while answer holds what OnCopyData returned.
  // Both must be good before this launch may end.
  return sent != 0 && answer == TRUE;
}

}  // extern "C"
