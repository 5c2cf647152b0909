#include "platform/os/notification_facility.h"

#include "platform/os/notification_library.h"

#ifndef Q_OS_WIN
#include "platform/os/freedesktop_notifications.h"
#endif

using namespace Qt::StringLiterals;

namespace qp::os {

std::shared_ptr<NotificationFacility> createNotificationFacility() {
#ifdef Q_OS_WIN
  return std::make_shared<NotificationLibrary>(
      NotificationLibrary::besideProgram(),
      NotificationIdentity{u"Quillpost"_s, u"Quillpost.Quillpost.App"_s,
                           u"{6F1C3A52-8B0D-4E7A-9C41-2D5B7E0A9F13}"_s});
#else
  return std::make_shared<FreedesktopNotifications>();
#endif
}

}  // namespace qp::os
