/*
 * Asks the user to confirm, shows short messages and opens links outside the app, with a few fixed
 * help addresses at the end. Opening a link reads the launcher from the scope, turns launch
 * failures into a plain false and reports that through the same snack function that error messages
 * use. The answers arrive as futures, so callers continue in a callback instead of waiting.
 */
#include "core/widgets/feedback.h"

#include "core/format/describe_error.h"
#include "platform/os/url_launcher.h"
#include "platform/state/scope.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"

#include <QPointer>
#include <QWidget>
#include <QtDebug>

#include <memory>

using namespace std::chrono_literals;

namespace qp {
namespace {

using ui::kCancel;
using ui::kConfirm;

// Any failure of the launch itself counts as "could not open".
Future<bool> launchSafely(const OpenExternalLink& open, const QUrl& url) {
  // Covers both ways to fail: a throw before there is a future, caught below, and a future that
  // ends in an error, mapped by onError. An empty function also answers false.
  try {
    Future<bool> answer = open ? open(url) : ready(false);
    return answer.onError([](std::exception_ptr) { return false; });
  } catch (...) {
    return ready(false);
  }
}

}  // namespace

const state::Provider<OpenExternalLink> openExternalLinkProvider{
    "openExternalLinkProvider", [](state::Ref& ref) -> OpenExternalLink {
      std::shared_ptr<os::UrlLauncher> launcher = os::createUrlLauncher(ref.scope().timers());
      // The returned function shares ownership of the launcher, which therefore lives as long as a
      // copy of the function does.
      return [launcher](const QUrl& url) { return launcher->launch(url); };
    }};

Future<bool> confirm(QWidget* context, const QString& title, const QString& message,
                     const QString& confirmLabel, bool destructive) {
  ui::DialogSpec spec;
  spec.title = title;
  spec.message = message;
  spec.maxMessageWidth = 420;
  spec.buttons = {
      {QStringLiteral("Cancel"), ui::ButtonVariant::Text, kCancel},
      {confirmLabel, destructive ? ui::ButtonVariant::Destructive : ui::ButtonVariant::Filled,
       kConfirm},
  };
  const ui::OverlayHandle dialog = ui::showDialog(context, std::move(spec));
  // Only the confirm button's result counts as yes; a dialog closed with another result answers
  // false.
  return dialog.closed().then([](int result) { return result == kConfirm; });
}

void showSnack(QWidget* context, const QString& message) {
  ui::Messenger* messenger = ui::Messenger::of(context);
  // Without a messenger for this widget the message goes to the debug log and the caller is not
  // told.
  if (!messenger) {
    qDebug() << "Quillpost ui: no snack bar host for" << message;
    return;
  }
  ui::SnackSpec spec;
  spec.text = message;
  spec.duration = 4s;
  messenger->replaceSnack(std::move(spec));
}

void showErrorSnack(QWidget* context, std::exception_ptr error) {
  showSnack(context, describeError(error));
}

Future<void> openLink(QWidget* context, state::Scope& ref, const QUrl& url) {
  const OpenExternalLink open = ref.read(openExternalLinkProvider);
  const Future<bool> answer = launchSafely(open, url);
  // The page may be destroyed before the answer comes; QPointer then turns null, where a raw
  // pointer would dangle. The callback also stays silent if the page is hidden by then. It does
  // not touch the scope, which is read before the launch.
  QPointer<QWidget> page(context);
  return answer.then([page, url](bool opened) {
    if (opened || !page || !page->isVisible()) return;
    showSnack(page, QStringLiteral("Could not open ") + url.toString());
  });
}

const QUrl& QuillpostLinks::docs() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The functions below work the same way.
  static const QUrl url(QStringLiteral("https://quillpost.org/docs/"));
  return url;
}

const QUrl& QuillpostLinks::googleAppPasswords() {
  static const QUrl url(QStringLiteral("https://myaccount.google.com/apppasswords"));
  return url;
}

const QUrl& QuillpostLinks::microsoftSetup() {
  static const QUrl url(
      QStringLiteral("https://quillpost.org/docs/setup-guide#6-outlook-and-microsoft-365"));
  return url;
}

const QUrl& QuillpostLinks::pushSetup() {
  static const QUrl url(QStringLiteral(
      "https://quillpost.org/docs/setup-guide#8-push-notifications-on-android-optional"));
  return url;
}

}  // namespace qp
