#pragma once

// The program's one way to the desktop's notifications: the notification of a new message and of
// a failed send, withdrawn by id or all at once, and the click that launched the process.
//
//   auto local = std::make_shared<qp::PluginLocalNotifications>(qp::os::createNotificationFacility());
//   co_await local->initialize([](const QString& payload) { open(payload); });
//   co_await local->show(qp::MailNotification{.id = 7, .messageId = u"m1"_s, ...});

#include "platform/async/future.h"
#include "platform/os/notification_facility.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qp {

struct MailNotification {
  int id = 0;
  QString messageId;  // the payload of a click
  QString sender;     // the title line
  QString subject;    // the body line
  std::optional<QString> accountLabel;
  std::optional<QColor> accentColor;  // the account's colour; toasts do not show it

  QString toString() const;
  friend bool operator==(const MailNotification&, const MailNotification&) = default;
};

struct SendFailedNotification {
  int id = 0;
  QString outboxItemId;
  QString subject;
  QString reason;
  std::optional<QString> accountLabel;

  QString payload() const { return QStringLiteral("outbox:") + outboxItemId; }
  QString toString() const;
  friend bool operator==(const SendFailedNotification&, const SendFailedNotification&) = default;
};

class LocalNotifications {
 public:
  using ClickHandler = std::function<void(const QString& payload)>;

  virtual ~LocalNotifications() = default;
  // Fails when the desktop's notifications cannot be reached.
  virtual Future<void> initialize(ClickHandler onClick) = 0;
  // The payload of the notification whose click launched this process.
  virtual Future<std::optional<QString>> launchMessageId() = 0;
  virtual Future<bool> requestPermission() = 0;
  virtual Future<void> show(MailNotification notification) = 0;
  virtual Future<void> showSendFailed(SendFailedNotification notification) = 0;
  virtual Future<void> showSummary(int count) = 0;
  virtual Future<void> cancel(int id) = 0;
  virtual Future<void> cancelAll() = 0;
};

class PluginLocalNotifications final : public LocalNotifications {
 public:
  explicit PluginLocalNotifications(std::shared_ptr<os::NotificationFacility> facility);

  // Only the first call initialises the facility; every later one answers that same outcome
  // and only replaces the click handler.
  Future<void> initialize(ClickHandler onClick) override;
  Future<std::optional<QString>> launchMessageId() override;
  // Nothing is asked on the desktop.
  Future<bool> requestPermission() override;
  Future<void> show(MailNotification notification) override;
  Future<void> showSendFailed(SendFailedNotification notification) override;
  // Desktop notifications have no summary.
  Future<void> showSummary(int count) override;
  Future<void> cancel(int id) override;
  Future<void> cancelAll() override;

 private:
  std::shared_ptr<os::NotificationFacility> facility_;
  std::optional<Future<void>> initialized_;
  std::shared_ptr<ClickHandler> onClick_ = std::make_shared<ClickHandler>();
};

}  // namespace qp
