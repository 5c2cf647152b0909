/*
 * Records what callers show and cancel, and mirrors the screen in a map keyed by notification id.
 * Futures come back already settled unless a flag makes a call fail or holds the initialisation. A
 * test sets the flags or `launch` before the call they affect and reads the counters and lists
 * afterwards; click() runs the handler that initialize() stored.
 */
#pragma once

// A notification facility that keeps what would be on screen, and can fail, hold its
// initialisation or report a launching click.

#include "platform/os/notification_facility.h"

#include <QList>
#include <QMap>

#include <stdexcept>

namespace qp::test {

class FakeFacility final : public os::NotificationFacility {
 public:
  Future<void> initialize(ClickHandler onClick) override {
    ++initializations;
    onClick_ = std::move(onClick);
    // Checked before holdInit, so a failure wins when both flags are set; the handler is stored
    // either way.
    if (failInit) return failed<void>(std::make_exception_ptr(std::runtime_error("no server")));
    if (holdInit) {
      heldInit = Promise<void>();
      return heldInit->future();
    }
    return ready();
  }
  Future<std::optional<QString>> launchPayload() override {
    ++launchQueries;
    return ready(launch);
  }
  Future<void> show(os::DesktopNotification notification) override {
    if (failShow) return failed<void>(std::make_exception_ptr(std::runtime_error("refused")));
    shows.append(notification);
    // A second show with the same id replaces the entry here, while `shows` keeps both.
    onScreen.insert(notification.id, notification);
    return ready();
  }
  Future<void> cancel(int id) override {
    cancelled.append(id);
    onScreen.remove(id);
    return ready();
  }
  Future<void> cancelAll() override {
    ++cancelAlls;
    onScreen.clear();
    return ready();
  }

  // A user's click on a notification with this payload.
  void click(const QString& payload) {
    if (onClick_) onClick_(payload);
  }
  QStringList titlesOnScreen() const {
    QStringList titles;
    // QMap iterates by ascending key, so the titles come in id order, not in the order shown.
    for (const auto& n : onScreen) titles << n.title;
    return titles;
  }

  bool failInit = false;
  bool failShow = false;
  bool holdInit = false;
  std::optional<Promise<void>> heldInit;
  std::optional<QString> launch;
  int initializations = 0;
  int launchQueries = 0;
  QList<os::DesktopNotification> shows;
  QMap<int, os::DesktopNotification> onScreen;
  QList<int> cancelled;
  int cancelAlls = 0;

 private:
  ClickHandler onClick_;
};

}  // namespace qp::test
