/*
 * Tracks the system's dark preference in one cached flag that starts as light. On Windows the
 * constructor reads the registry, and an event filter on the application reads it again at a theme
 * change. Elsewhere the constructor subscribes to the portal's signal and then asks for the
 * current value. Later values pass through update(), which signals only when the flag really
 * flips.
 */
#include "platform/os/system_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

#ifdef Q_OS_WIN
#include <QSettings>
#else
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

namespace qp::os {
namespace {

#ifndef Q_OS_WIN
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");

// The portal answers 1 for "prefer dark", possibly wrapped in further variants.
bool portalValueIsDark(QVariant v) {
  while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
    v = v.value<QDBusVariant>().variant();
  // toUInt() gives 0 for a value that is not a number, so an unexpected reply counts as light.
  return v.toUInt() == 1;
}
#endif

}  // namespace

PlatformSystemTheme::PlatformSystemTheme(QObject* parent) : SystemTheme(parent) {
#ifdef Q_OS_WIN
  QSettings personalize(
      QStringLiteral(
          "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
      QSettings::NativeFormat);
  // A missing value reads as 1, so only a stored 0 means dark. The flag is set directly, since
  // nothing can be connected to changed() yet.
  dark_ = personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
#else
  // Subscribed before the first read, so a change made while that read is under way is not missed.
  QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kPortalSettings,
                                        QStringLiteral("SettingChanged"), this,
                                        SLOT(onPortalSettingChanged(QDBusMessage)));
  readPortal();
#endif
}

bool PlatformSystemTheme::eventFilter(QObject* watched, QEvent* event) {
#ifdef Q_OS_WIN
  // A filter on the application object also sees events meant for other objects, hence the check
  // on `watched`.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ThemeChange) {
    QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    update(personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0);
  }
#endif
  return SystemTheme::eventFilter(watched, event);
}

#ifndef Q_OS_WIN
void PlatformSystemTheme::onPortalSettingChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  // The signal fires for other settings too; the size is checked first because the arguments are
  // then indexed.
  if (args.size() == 3 && args[0].toString() == QStringLiteral("org.freedesktop.appearance") &&
      args[1].toString() == QStringLiteral("color-scheme"))
    update(portalValueIsDark(args[2]));
}

void PlatformSystemTheme::readPortal() {
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                     QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  // Asynchronous: no portal (a bare session, tests) simply leaves the light default.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QVariant> reply = *w;
    if (!reply.isError()) update(portalValueIsDark(reply.value()));
    // Deleted later because this runs inside the watcher's own signal.
    w->deleteLater();
  });
}
#endif

void PlatformSystemTheme::update(bool dark) {
  if (dark_ == dark) return;
  dark_ = dark;
  Q_EMIT changed();
}

}  // namespace qp::os
