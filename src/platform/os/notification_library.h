#pragma once

// Desktop notifications through our native notification library (quillpost_notify.dll next to
// the program on Windows), loaded by its full path only: a bare name would be searched for in
// the current folder and on PATH.

#include "platform/async/timer_service.h"
#include "platform/os/notification_facility.h"

#include <QLibrary>
#include <QString>

namespace qp::os {

struct NotificationIdentity {
  QString appName;      // "Quillpost"
  QString appId;        // the application user model id
  QString activatorId;  // the GUID through which Windows reaches the program on a click
};

class NotificationLibrary final : public NotificationFacility {
 public:
  // `timers` paces the wait for a launching click that has not arrived yet; without them the
  // launch payload is only what has arrived.
  NotificationLibrary(QString path, NotificationIdentity identity, TimerService* timers = nullptr);
  ~NotificationLibrary() override;

  // Loads the library; a missing file or symbol fails with a text naming it.
  Future<void> initialize(ClickHandler onClick) override;
  Future<std::optional<QString>> launchPayload() override;
  Future<void> show(DesktopNotification notification) override;
  Future<void> cancel(int id) override;
  Future<void> cancelAll() override;

  // The library's file beside the program.
  static QString besideProgram();
  // Takes the click that launched the process, before anything else runs, so Windows finds the
  // activator in time. A failure is logged.
  static void registerActivator(const QString& path, const QString& activatorId);

 private:
  struct Api;
  Future<void> check(int code, const char* operation) const;
  Future<std::optional<QString>> awaitLaunch();

  QString path_;
  NotificationIdentity identity_;
  TimerService* timers_;
  QLibrary library_;
  std::unique_ptr<Api> api_;
};

}  // namespace qp::os
