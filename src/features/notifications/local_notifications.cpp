/*
 * Maps new-mail and failed-send notifications onto one record type that the shared desktop
 * facility shows. The payload links a later click to its target: new mail carries the bare message
 * id, a failed send the "outbox:" form. Clicks in the running process come back through the
 * handler slot that initialize fills, while launchMessageId asks the facility for the click that
 * started the process.
 */
#include "features/notifications/local_notifications.h"

using namespace Qt::StringLiterals;

namespace qp {

QString MailNotification::toString() const {
  return u"MailNotification(" + QString::number(id) + u", " + sender + u": " + subject + u")";
}

QString SendFailedNotification::toString() const {
  return u"SendFailedNotification(" + QString::number(id) + u", " + subject + u": " + reason +
         u")";
}

PluginLocalNotifications::PluginLocalNotifications(
    std::shared_ptr<os::NotificationFacility> facility)
    : facility_(std::move(facility)) {}

Future<void> PluginLocalNotifications::initialize(ClickHandler onClick) {
  *onClick_ = std::move(onClick);
  if (!initialized_) {
    // Clicks reach whichever handler was given last.
    initialized_ = facility_->initialize([handler = onClick_](const QString& payload) {
      // The lambda owns a share of the handler slot, not this object, so a click that arrives
      // after this object is gone still finds a valid slot. An empty payload names no target and
      // is dropped.
      if (!payload.isEmpty() && *handler) (*handler)(payload);
    });
  }
  return *initialized_;
}

Future<std::optional<QString>> PluginLocalNotifications::launchMessageId() {
  auto asking = facility_->launchPayload();
  return asking.then([](const std::optional<QString>& payload) -> std::optional<QString> {
    // An empty payload counts as none, so callers test a single case.
    if (!payload || payload->isEmpty()) return std::nullopt;
    return payload;
  });
}

Future<bool> PluginLocalNotifications::requestPermission() {
  return ready(true);
}

Future<void> PluginLocalNotifications::show(MailNotification n) {
  return facility_->show(os::DesktopNotification{.id = n.id,
                                                 .title = n.sender,
                                                 .body = n.subject,
                                                 .thirdLine = n.accountLabel,
                                                 .payload = n.messageId,
                                                 .newMail = true});
}

Future<void> PluginLocalNotifications::showSendFailed(SendFailedNotification n) {
  // With subject "Hello" and outbox item "7" the title reads Couldn’t send “Hello” and the payload
  // is "outbox:7".
  return facility_->show(os::DesktopNotification{.id = n.id,
                                                 .title = u"Couldn’t send “" + n.subject + u"”",
                                                 .body = n.reason,
                                                 .thirdLine = n.accountLabel,
                                                 .payload = n.payload(),
                                                 .newMail = false});
}

Future<void> PluginLocalNotifications::showSummary(int) {
  return ready();
}

Future<void> PluginLocalNotifications::cancel(int id) {
  return facility_->cancel(id);
}

Future<void> PluginLocalNotifications::cancelAll() {
  return facility_->cancelAll();
}

}  // namespace qp
