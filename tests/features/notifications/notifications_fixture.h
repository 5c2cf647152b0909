#pragma once

// A signed-in scope against the fake server whose notification service reaches a given
// notification facility, with the window's foreground in the test's hand and stand-ins for the
// pages a click opens.

#include "features/notifications/notification_service.h"
#include "message_list_fixture.h"
#include "platform/os/notification_facility.h"

#include <memory>

namespace qp::test {

class NotificationsFixture : public MessageListFixture {
 protected:
  void SetUp() override;

  // The scope with the service's facility, signed in to the fake server with one account
  // ("Work", #4A6FA5) and the service started; spins until it runs.
  void startSignedIn(std::shared_ptr<os::NotificationFacility> facility);
  NotificationService& service() { return *scope().read(notificationServiceProvider); }
  // Starts the service as the application object does, and spins until it runs.
  void startService();
  // The event as the server sends it; spins until the client has handled it.
  void messageEvent(const char* type, const Json& message);
  static Json newMail(const QString& id, const Json& overrides = Json::object());
  QString location();

  bool inFront = false;
};

}  // namespace qp::test
