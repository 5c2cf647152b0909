/*
 * Checks an address against the allowed schemes, hands it on in fully encoded form and turns the
 * outcome into a future bool. Refused addresses settle as false before anything is started. The
 * system launcher uses the Windows shell or an opener program, the channel launcher sends a JSON
 * message to the host, and the fake only records.
 */
#include "platform/os/url_launcher.h"

#include "platform/os/launchable_url.h"

#ifdef Q_OS_WIN
#include "platform/os/shell_open_win.h"
#else
#include "platform/os/desktop_opener.h"
#endif

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <string>

namespace qp::os {

bool UrlLauncher::isAllowed(const QUrl& url) {
  return url.isValid() && isLaunchableUrl(url.toString(QUrl::FullyEncoded).toStdString());
}

SystemUrlLauncher::SystemUrlLauncher(TimerService& timers, QString program, int patienceMs)
    : timers_(&timers), program_(std::move(program)), patienceMs_(patienceMs) {}

Future<bool> SystemUrlLauncher::launch(const QUrl& url) {
  if (!isAllowed(url)) return ready(false);
  const QString address = url.toString(QUrl::FullyEncoded);
#ifdef Q_OS_WIN
  const std::wstring native = address.toStdWString();
  // Codes up to 32 are errors: 31 (no associated application) gives false, 33 gives true.
  return ready(win::shellOpen(native.c_str()) > 32);
#else
  auto running = runDesktopOpener(*timers_, program_, {address}, patienceMs_);
  return running.then([](const OpenerEnd& end) {
    return end.kind == OpenerEnd::Kind::stillRunning ||
           (end.kind == OpenerEnd::Kind::exited && end.exitCode == 0);
  });
#endif
}

Future<bool> ChannelUrlLauncher::launch(const QUrl& url) {
  if (!isAllowed(url) || !call_) return ready(false);
  const QJsonObject args{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}};
  const QJsonObject message{{QStringLiteral("method"), QStringLiteral("launch")},
                            {QStringLiteral("args"), args}};
  // A throw from the call itself is caught below and a failed answer by onError, so both become
  // false.
  try {
    Future<QByteArray> answer =
        call_(QString::fromLatin1(kChannel), QJsonDocument(message).toJson(QJsonDocument::Compact));
    return answer
        .then([](const QByteArray& reply) {
          // Bytes that are not a JSON object parse to an empty one, whose missing result is no
          // bool; {"result":1} is false too.
          const QJsonValue result = QJsonDocument::fromJson(reply).object().value(u"result");
          return result.isBool() && result.toBool();
        })
        .onError([](std::exception_ptr) { return false; });
  } catch (...) {
    return ready(false);
  }
}

std::shared_ptr<UrlLauncher> createUrlLauncher(TimerService& timers) {
#ifdef Q_OS_WIN
  if (hostChannels()) return std::make_shared<ChannelUrlLauncher>(hostChannels());
#endif
  return std::make_shared<SystemUrlLauncher>(timers);
}

Future<bool> FakeUrlLauncher::launch(const QUrl& url) {
  if (!isAllowed(url)) return ready(false);
  // Recorded before the failure branch, so a launch that fails is listed as well.
  launched.append(url);
  if (throws) {
    Promise<bool> failed;
    failed.reject(std::make_exception_ptr(std::runtime_error("no handler")));
    return failed.future();
  }
  return ready(result);
}

}  // namespace qp::os
