#pragma once

// What the entry point prepares before the first screen: the stores, the restored session and
// the one state scope.
//
//   auto env = qp::StartupEnvironment::system();
//   auto preparing = qp::prepareRuntime(env);
//   std::shared_ptr<qp::AppRuntime> runtime = co_await preparing;
//   auto* app = new qp::QuillpostApp(runtime);

#include "core/router/route_table.h"
#include "core/storage/downloads.h"
#include "core/storage/preferences_store.h"
#include "core/storage/session_store.h"
#include "platform/async/future.h"
#include "platform/async/timer_service.h"
#include "platform/os/app_folders.h"
#include "platform/os/notification_facility.h"
#include "platform/os/secure_storage.h"
#include "platform/state/state.h"

#include <QStringList>
#include <QWidget>
#include <chrono>
#include <QUrl>
#include <memory>

namespace qp {

// The start of the background push handler: the argument itself, never a text containing it.
bool isBackgroundStart(const QStringList& arguments);

struct StartupEnvironment {
  os::AppFolders folders;
  std::shared_ptr<os::SecureStorage> secureStorage;
  std::shared_ptr<TimerService> timers;
  RoutePages pages;
  std::shared_ptr<os::NotificationFacility> notifications;  // none: the platform's own

  // The machine's own folders, secure store, timers and notifications, with every page there is.
  static StartupEnvironment system();
};

// Lives as long as the process.
struct AppRuntime {
  std::shared_ptr<TimerService> timers;
  std::shared_ptr<PreferencesStore> preferences;
  std::shared_ptr<SessionStore> sessionStore;
  std::shared_ptr<Downloads> downloads;
  std::unique_ptr<state::Scope> scope;
};

// Opens the preferences, restores the session (a failure is logged and the user starts signed
// out) and creates the scope. Fails only when the preferences cannot be opened.
Future<std::shared_ptr<AppRuntime>> prepareRuntime(StartupEnvironment env);

// The standard controls and dialogs speak German where the system does; the program's own
// texts stay English.
void installControlTexts();

// The link in a deep-link message of the host ({"link": "…"} or {"result": "…"}); an empty URL
// when there is none or it is not a valid URL.
QUrl deepLinkOf(const QByteArray& message, const char* key);

// Opens the gate of the work that waits for the first frame (platform/async/first_frame.h, held
// before `window` was built) once `window` has painted and that frame is out, or once
// `fallback` has passed without a paint (a window started hidden). Lives as a child of `window`.
void releaseAfterFirstPaint(QWidget* window, TimerService& timers,
                            std::chrono::milliseconds fallback = std::chrono::milliseconds(500));

// The pages of the route table that exist in this build.
RoutePages applicationPages();

}  // namespace qp
