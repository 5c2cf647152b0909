#pragma once

// The notification service of the signed-in session: new mail from the live event stream while
// the window is not in front, the notifications of failed sends, and what a click opens. The
// application object starts it for every signed-in session value and stops it otherwise.
//
//   auto service = scope.read(qp::notificationServiceProvider);
//   service->start().detach();                  // never fails; a failure is logged
//   service->showSendFailed(item).detach();     // from the send-failure notices
//   service->stop().detach();                   // withdraws what this run showed

#include "core/models/message.h"
#include "core/models/outbox.h"
#include "core/models/server_event.h"
#include "core/models/settings.h"
#include "core/providers/session_event_bus.h"
#include "features/notifications/local_notifications.h"
#include "features/notifications/push_channel.h"
#include "features/notifications/push_status.h"
#include "platform/state/state.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace qp {

class NotificationService final : public std::enable_shared_from_this<NotificationService> {
 public:
  explicit NotificationService(state::Scope& scope);

  // Ends any earlier run first; completes when the service runs or has given up.
  Future<void> start();
  // Completes when this run's notifications are withdrawn; never fails.
  Future<void> stop();
  bool isStarted() const { return started_; }

  // The target of a clicked notification: "outbox:<id>" opens the outbox, anything else is a
  // message id. Nothing while signed out.
  void open(const QString& payload);
  void openMessage(const QString& messageId);

  // Waits for a start under way; completes once shown, or once there is nothing to show it on.
  Future<void> showSendFailed(OutboxItem item);
  Future<void> dismissSendFailed(QString outboxItemId);

  // Chooses a push distributor (the mobile platform only).
  Future<void> setUpPush(std::optional<QString> distributor = std::nullopt);

 private:
  Future<void> shutDown(bool unregisterPush);
  void onEvent(const ServerEventPtr& event);
  void onSettings(const Settings* previous, const Settings* current);
  bool enabled();
  bool shouldNotify(const MessageSummary& message);
  static bool isDone(const MessageSummary& message);
  Future<void> showMessage(MessageSummary message);
  void dismiss(int id);
  NotificationPlatform platform();
  std::shared_ptr<LocalNotifications> local();
  Future<void> startPush(std::uint64_t run);
  Future<void> uploadEndpoint(PushEndpointInfo endpoint);
  Future<void> onPushMessage(QByteArray bytes);
  PushStatus updatePush(const PushStatus::Changes& changes);

  QPointer<state::Scope> scope_;
  // Ends the connections and the waits of the service with it.
  std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
  bool started_ = false;
  // Settles once the latest start runs or has given up.
  Future<void> startDone_ = ready();
  // Every start and stop takes a new run: a start that waited finds out whether it is still
  // the current one, so two starts close together never both subscribe.
  std::uint64_t run_ = 0;
  std::shared_ptr<SessionEventBus> events_;
  QMetaObject::Connection eventConnection_;
  state::Subscription settings_;
  bool permissionAsked_ = false;
  QSet<int> shown_;  // new-mail notifications of this run
  bool launchHandled_ = false;
};

// What the desktop offers; push runs only on the mobile platform.
inline const state::Provider<NotificationPlatform> notificationPlatformProvider{
    "notificationPlatformProvider", [](state::Ref&) { return NotificationPlatform::desktop; }};

std::shared_ptr<LocalNotifications> buildLocalNotifications(state::Ref& ref);
inline const state::Provider<std::shared_ptr<LocalNotifications>> localNotificationsProvider{
    "localNotificationsProvider", buildLocalNotifications};

inline const state::Provider<std::shared_ptr<PushChannel>> pushChannelProvider{
    "pushChannelProvider",
    [](state::Ref&) -> std::shared_ptr<PushChannel> {
      return std::make_shared<UnifiedPushChannel>();
    }};

// Whether the window is in front (shown, active and holding the input focus), as the host last
// reported it from the real window.
struct WindowForeground {
  bool resumed = false;
};
inline const state::Provider<std::shared_ptr<WindowForeground>> windowForegroundProvider{
    "windowForegroundProvider",
    [](state::Ref&) { return std::make_shared<WindowForeground>(); }};

// Asked at the moment a notification could be shown.
std::function<bool()> buildAppFocused(state::Ref& ref);
inline const state::Provider<std::function<bool()>> appFocusedProvider{"appFocusedProvider",
                                                                        buildAppFocused};

std::shared_ptr<NotificationService> buildNotificationService(state::Ref& ref);
// Lives as long as the scope and is never rebuilt.
inline const state::Provider<std::shared_ptr<NotificationService>> notificationServiceProvider{
    "notificationServiceProvider", buildNotificationService};

}  // namespace qp
