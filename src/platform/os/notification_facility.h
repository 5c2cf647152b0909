#pragma once

// The operating system's desktop notifications: shown and withdrawn under our own ids, with a
// payload that a click hands back.
//
//   auto facility = qp::os::createNotificationFacility();
//   co_await facility->initialize([](const QString& payload) { open(payload); });
//   co_await facility->show({.id = 7, .title = u"Ada"_s, .body = u"Lunch?"_s,
//                            .payload = u"m1"_s});
//   co_await facility->cancel(7);

#include "platform/async/future.h"
#include "platform/async/timer_service.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qp::os {

struct DesktopNotification {
  int id = 0;
  QString title;  // plain text
  QString body;
  std::optional<QString> thirdLine;
  QString payload;
  bool newMail = true;  // a new message, else a failed send

  friend bool operator==(const DesktopNotification&, const DesktopNotification&) = default;
};

// Every operation fails with a std::runtime_error whose text says what went wrong.
class NotificationFacility {
 public:
  using ClickHandler = std::function<void(const QString& payload)>;

  virtual ~NotificationFacility() = default;
  // Reaches the platform and starts taking clicks (each reaches `onClick`, on the UI thread).
  virtual Future<void> initialize(ClickHandler onClick) = 0;
  // The payload of the click that launched this process; none for an ordinary start.
  virtual Future<std::optional<QString>> launchPayload() = 0;
  // A notification shown under the same id is replaced.
  virtual Future<void> show(DesktopNotification notification) = 0;
  virtual Future<void> cancel(int id) = 0;
  // Withdraws every notification of this program.
  virtual Future<void> cancelAll() = 0;
};

// The platform's own: the notification server on the session bus on Linux, the toast library
// next to the program on Windows.
// `timers` pace what waits (Windows: the click that launched the process).
std::shared_ptr<NotificationFacility> createNotificationFacility(TimerService* timers = nullptr);

// At the start of the program, never in a background start: lets Windows hand over the click
// that launched the process. Nothing to do elsewhere.
void prepareNotificationActivation();

}  // namespace qp::os
