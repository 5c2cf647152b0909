/*
 * Opens links for the application through the Windows shell. A "launch" call is parsed, its URL is
 * checked and converted to UTF-16, and the shell's result becomes a true or false answer.
 */
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "plugins/common/links.h"
#include "plugins/common/method_call.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

namespace {

// The first call only counts the units, the second fills the string. Invalid UTF-8 makes the count
// 0 and gives an empty string, which Launch refuses, so a damaged URL never reaches the shell.
std::wstring Utf8ToWide(const std::string& text) {
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                        static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), units);
  return wide;
}

// The allow-list is checked here too, whatever the caller checked: ShellExecuteW also runs
// local programs.
bool Launch(const std::string& url) {
  if (!qp::plugins::isLaunchableUrl(url)) return false;
  const std::wstring wide = Utf8ToWide(url);
  if (wide.empty()) return false;
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a number dressed as a handle: above 32 is success, while 2, file not
  // found, gives false.
  return result > 32;
}

void OnMethodCall(QpMessengerRef messenger, const QpMessage* message, void*) {
  const auto call = qp::plugins::parseMethodCall(message->data, message->size);
  std::string answer;
  if (call && call->method == "launch") {
    const auto url = qp::plugins::stringArgument(*call, "url");
    // A missing URL answers false without calling Launch; an unknown method leaves the answer
    // empty.
    answer = qp::plugins::resultMessage(url && Launch(*url));
  }
  QpMessengerSendResponse(messenger, message->response,
                          reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
}

}  // namespace

extern "C" QP_URL_LAUNCHER_API void QpUrlLauncherPluginRegister(QpPluginRegistrarRef registrar) {
  if (registrar == nullptr) return;
  QpMessengerSetCallback(QpPluginRegistrarGetMessenger(registrar), "quillpost/url_launcher",
                         &OnMethodCall, nullptr);
}
