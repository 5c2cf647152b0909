/*
 * Opens links for the application by starting xdg-open as a separate process. A "launch" call is
 * parsed, its URL is checked against the allowed kinds, and the answer says whether the process
 * started.
 */
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

#include "plugins/common/links.h"
#include "plugins/common/method_call.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

namespace {

// Checked here whatever the caller checked: xdg-open also opens local files and programs.
bool launch(const std::string& url) {
  if (!qp::plugins::isLaunchableUrl(url)) return false;
  // The URL is one argument of its own and no shell reads it. True means xdg-open started, not
  // that it managed to open the link.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)});
}

void onMethodCall(QpMessengerRef messenger, const QpMessage* message, void*) {
  const auto call = qp::plugins::parseMethodCall(message->data, message->size);
  std::string answer;
  if (call && call->method == "launch") {
    const auto url = qp::plugins::stringArgument(*call, "url");
    // A missing URL answers false; other methods leave the answer empty.
    answer = qp::plugins::resultMessage(url && launch(*url));
  }
  QpMessengerSendResponse(messenger, message->response,
                          reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
}

}  // namespace

extern "C" QP_URL_LAUNCHER_API void QpUrlLauncherPluginRegister(QpPluginRegistrarRef registrar) {
  if (registrar == nullptr) return;
  QpMessengerSetCallback(QpPluginRegistrarGetMessenger(registrar), "quillpost/url_launcher",
                         &onMethodCall, nullptr);
}
