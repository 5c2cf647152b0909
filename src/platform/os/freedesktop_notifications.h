#pragma once

// Desktop notifications through the notification server of the session bus
// (org.freedesktop.Notifications). Every call is asynchronous: a blocking one would deadlock
// against a server living in the same thread.

#include "platform/os/notification_facility.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>

namespace qp::os {

class FreedesktopNotifications final : public QObject, public NotificationFacility {
  Q_OBJECT
 public:
  explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);

  Future<void> initialize(ClickHandler onClick) override;
  Future<std::optional<QString>> launchPayload() override;
  Future<void> show(DesktopNotification notification) override;
  Future<void> cancel(int id) override;
  Future<void> cancelAll() override;

  // The body as the server gets it: the third line below the body, the texts escaped for a
  // server that reads markup.
  static QString bodyText(const DesktopNotification& notification, bool markup);

 private Q_SLOTS:
  void onActionInvoked(uint serverId, const QString& actionKey);
  void onClosed(uint serverId, uint reason);

 private:
  struct Shown {
    uint serverId = 0;
    QString payload;
  };
  struct Queued {
    quint64 turn = 0;
    Future<void> last;  // never fails
  };
  // Runs `step` once the earlier calls of the same id are done.
  Future<void> enqueue(int id, std::function<Future<void>()> step);
  Future<void> close(uint serverId);

  QDBusConnection bus_;
  ClickHandler onClick_;
  bool initialized_ = false;
  bool connected_ = false;
  bool markup_ = false;
  QHash<int, Shown> shown_;              // by our id
  QHash<int, Queued> pending_;  // the ids with calls under way
  quint64 turns_ = 0;
};

}  // namespace qp::os
