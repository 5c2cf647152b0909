/*
 * Carries out the host's start-up steps with Win32 calls, mostly by passing them on. createWindow
 * must come before runMessageLoop, which uses the window without a null check.
 */
#include "win32/win32_platform.h"

#include <objbase.h>

#include "plugins/deep_links/deep_links_plugin.h"
#include "win32/console.h"
#include "win32/text_conversion.h"

namespace qp::host {

namespace {

// With flags 0 invalid bytes are replaced instead of making the conversion fail, so a damaged
// title still gives a window.
std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
  return wide;
}

}  // namespace

bool Win32HostPlatform::handOverToRunningInstance() {
  return QpDeepLinksHandOver();
}

void Win32HostPlatform::attachConsole() {
  AttachConsoleForOutput();
}

void Win32HostPlatform::enterComApartment() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void Win32HostPlatform::leaveComApartment() {
  CoUninitialize();
}

std::vector<std::string> Win32HostPlatform::commandLineArguments() {
  return CommandLineArguments();
}

bool Win32HostPlatform::createWindow(const EngineProject& project, const WindowRequest& request) {
  // The window object is kept even when Create fails, until it is replaced or destroyWindow is
  // called.
  window_ = std::make_unique<EngineWindow>(ResolveEngineProject(project, ProgramFolder()));
  return window_->Create(Utf8ToWide(request.title), request.origin, request.size);
}

int Win32HostPlatform::runMessageLoop() {
  window_->SetQuitWhenClosed(true);
  MSG message{};
  BOOL got = FALSE;
  // GetMessageW gives 0 for WM_QUIT but -1 for an error, so a plain truth test would keep looping
  // on errors.
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (got < 0) return 1;
  return static_cast<int>(message.wParam);
}

}  // namespace qp::host
