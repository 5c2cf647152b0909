/*
 * Chooses the notification implementation at compile time: the native library on Windows, the
 * session bus elsewhere. On Windows the same activator id goes into the early registration and
 * into the facility's identity, and the two must agree for a click to find the program.
 */
#include "platform/os/notification_facility.h"

#include "platform/os/notification_library.h"

#ifndef Q_OS_WIN
#include "platform/os/freedesktop_notifications.h"
#endif

using namespace Qt::StringLiterals;

namespace qp::os {

namespace {

// Identifies the activator through which Windows starts or reaches the program on a click.
const QString kActivatorId = u"{6F1C3A52-8B0D-4E7A-9C41-2D5B7E0A9F13}"_s;

}  // namespace

void prepareNotificationActivation() {
#ifdef Q_OS_WIN
  // Works without a facility object, so it can run before createNotificationFacility.
  NotificationLibrary::registerActivator(NotificationLibrary::besideProgram(), kActivatorId);
#endif
}

std::shared_ptr<NotificationFacility> createNotificationFacility(TimerService* timers) {
#ifdef Q_OS_WIN
  return std::make_shared<NotificationLibrary>(
      NotificationLibrary::besideProgram(),
      NotificationIdentity{u"Quillpost"_s, u"Quillpost.Quillpost.App"_s, kActivatorId}, timers);
#else
  Q_UNUSED(timers);
  return std::make_shared<FreedesktopNotifications>();
#endif
}

}  // namespace qp::os
