// The client's notifications under wine: the toast library from the program's folder cannot
// start (wine has no toast classes), so the service stays stopped and says why once.
#include "features/notifications/notification_service.h"
#include "helpers/await.h"
#include "log_capture.h"
#include "platform/os/notification_library.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

const os::NotificationIdentity kIdentity{u"Quillpost"_s, u"Quillpost.Quillpost.App"_s,
                                         u"{6F1C3A52-8B0D-4E7A-9C41-2D5B7E0A9F13}"_s};

TEST(ToastsUnderWine, TheServiceStaysStoppedWithItsLogLine) {
  auto library = std::make_shared<os::NotificationLibrary>(
      QString::fromUtf8(QP_NOTIFY_LIBRARY), kIdentity);
  state::Scope scope({localNotificationsProvider.overrideWithValue(
      std::shared_ptr<LocalNotifications>(std::make_shared<PluginLocalNotifications>(library)))});
  test::LogCapture log;
  auto service = scope.read(notificationServiceProvider);
  test::await(service->start());
  EXPECT_FALSE(service->isStarted());
  ASSERT_EQ(log.count(u"Quillpost notifications: 0x"_s), 1) << log.lines().join(u'\n').toStdString();
  EXPECT_EQ(log.count(u"(ToastNotificationManager)"_s), 1);
  // Nothing is shown or withdrawn by a service that did not start.
  test::await(service->showSendFailed(OutboxItem{.id = u"out_1"_s}));
  test::await(service->stop());
  EXPECT_EQ(log.count(u"Quillpost notifications"_s), 1);
}

}  // namespace
}  // namespace qp
