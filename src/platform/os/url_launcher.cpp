#include "platform/os/url_launcher.h"

#include "platform/os/launchable_url.h"

#include <QDesktopServices>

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
