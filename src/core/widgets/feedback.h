#pragma once

#include "platform/async/future.h"
#include "platform/state/providers.h"

#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

class QWidget;

namespace qp {

namespace state {
class Scope;
}

// Asks in a dialog; true only when the user pressed the confirm button. Cancel, Escape and a
// tap outside all answer false. A destructive confirm button takes the error colours.
Future<bool> confirm(QWidget* context, const QString& title, const QString& message,
                     const QString& confirmLabel, bool destructive = false);

// Replaces the snack bar on screen with `message` for 4 seconds.
void showSnack(QWidget* context, const QString& message);
void showErrorSnack(QWidget* context, std::exception_ptr error);

// Hands an address to the system; answers whether that worked. Only web, mail and phone
// addresses are handed on.
using OpenExternalLink = std::function<Future<bool>(const QUrl&)>;
extern const state::Provider<OpenExternalLink> openExternalLinkProvider;

// Opens `url` through openExternalLinkProvider; when that fails and `context` is still shown,
// says "Could not open <address>". Never fails.
Future<void> openLink(QWidget* context, state::Scope& ref, const QUrl& url);

// Fixed addresses of the documentation and of provider help pages.
struct QuillpostLinks {
  static const QUrl& docs();
  static const QUrl& googleAppPasswords();
  static const QUrl& microsoftSetup();
  static const QUrl& pushSetup();
};

}  // namespace qp
