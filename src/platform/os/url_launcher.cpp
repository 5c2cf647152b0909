#include "platform/os/url_launcher.h"

#include "platform/os/launchable_url.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace qp::os {

bool UrlLauncher::isAllowed(const QUrl& url) {
  return url.isValid() && isLaunchableUrl(url.toString(QUrl::FullyEncoded).toStdString());
}

Future<bool> SystemUrlLauncher::launch(const QUrl& url) {
  if (!isAllowed(url)) return ready(false);
  try {
    return ready(QDesktopServices::openUrl(url));
  } catch (...) {
    return ready(false);
  }
}

Future<bool> ChannelUrlLauncher::launch(const QUrl& url) {
  if (!isAllowed(url) || !call_) return ready(false);
  const QJsonObject args{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}};
  const QJsonObject message{{QStringLiteral("method"), QStringLiteral("launch")},
                            {QStringLiteral("args"), args}};
  try {
    Future<QByteArray> answer =
        call_(QString::fromLatin1(kChannel), QJsonDocument(message).toJson(QJsonDocument::Compact));
    return answer
        .then([](const QByteArray& reply) {
          const QJsonValue result = QJsonDocument::fromJson(reply).object().value(u"result");
          return result.isBool() && result.toBool();
        })
        .onError([](std::exception_ptr) { return false; });
  } catch (...) {
    return ready(false);
  }
}

std::shared_ptr<UrlLauncher> createUrlLauncher() {
#ifdef Q_OS_WIN
  if (hostChannels()) return std::make_shared<ChannelUrlLauncher>(hostChannels());
#endif
  return std::make_shared<SystemUrlLauncher>();
}

Future<bool> FakeUrlLauncher::launch(const QUrl& url) {
  if (!isAllowed(url)) return ready(false);
  launched.append(url);
  if (throws) {
    Promise<bool> failed;
    failed.reject(std::make_exception_ptr(std::runtime_error("no handler")));
    return failed.future();
  }
  return ready(result);
}

}  // namespace qp::os
