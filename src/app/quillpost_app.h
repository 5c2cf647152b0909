#pragma once

// The root of the client's window. It lives as long as the application: it follows deep links,
// the window's lifecycle and every change of the session, owns the application's messenger
// and shows the router's pages in the theme of the local preferences.

#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;

namespace qp {

struct AppRuntime;
class SendFailureNotices;
class SessionState;

namespace os {
class SystemTheme;
}
namespace ui {
class Messenger;
class ThemeController;
}  // namespace ui

// The window's lifecycle as the host reports it.
enum class AppLifecycle { resumed, inactive, hidden };

class QuillpostApp final : public QWidget {
  Q_OBJECT
 public:
  QuillpostApp(std::shared_ptr<AppRuntime> runtime, os::SystemTheme* systemTheme,
               QWidget* parent = nullptr);
  ~QuillpostApp() override;

  state::Scope& scope() const;
  ui::Messenger* messenger() const { return messenger_; }
  ui::ThemeController* themeController() const { return theme_; }

  // Fed by the host with every lifecycle state, the current one first.
  void lifecycleChanged(AppLifecycle state);
  // Ends the program once a refused close has kept what was unsaved; without one the window is
  // closed again.
  void setEndRun(std::function<void()> endRun) { endRun_ = std::move(endRun); }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  bool closeRefused();
  void onSession(const SessionState* previous, const SessionState& next);
  void onHide();
  void onResume();
  void onDeepLink(const QUrl& link);
  void refreshAccountsQuietly();
  void applyThemeMode();
  void cleanUpDownloads();
  void connectSendFailureAlerts();

  std::shared_ptr<AppRuntime> runtime_;
  QStackedWidget* pages_ = nullptr;
  ui::Messenger* messenger_ = nullptr;
  ui::ThemeController* theme_ = nullptr;
  bool seenResumed_ = false;
  QPointer<QWidget> watchedWindow_;
  bool keepingForClose_ = false;
  std::function<void()> endRun_;
  AppLifecycle lifecycle_ = AppLifecycle::hidden;
  ui::UpdateMerger themeUpdate_{this, [this] { applyThemeMode(); }};
  // The send-failure notices of the signed-in session and their feed of outbox values.
  std::shared_ptr<SendFailureNotices> sendFailures_;
  state::Subscription sendFailureFeed_;
  state::SubscriptionBag subscriptions_;
};

}  // namespace qp
