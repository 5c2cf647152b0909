#pragma once

// Signing a Gmail or Outlook account in through the provider's page in the browser: the server
// starts it, a waiting page over the window opens the browser and waits for the account.
//
//   auto connected = qp::runOAuthFlow(this, scope, MailProvider::gmail,
//                                     {.color = u"#8AB4F8"_s, .loginHint = address});
//   std::optional<Account> account = co_await qp::guarded(this, connected);  // none: gave up

#include "core/models/account.h"
#include "core/models/server_event.h"
#include "platform/async/future.h"
#include "platform/async/timer_service.h"
#include "platform/state/state.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QPushButton;

namespace qp {

namespace ui {
class AppBar;
class TextLabel;
class IconView;
class CircularProgress;
}  // namespace ui

struct OAuthFlowOptions {
  std::optional<QString> color;
  std::optional<QString> label;
  std::optional<QString> loginHint;  // never sent when reconnecting
  std::optional<Account> reconnect;
};

// The connected account, or none when the user closed the waiting page; fails with the failure
// of the server's start (no page is shown then).
Future<std::optional<Account>> runOAuthFlow(QWidget* caller, state::Scope& scope,
                                            MailProvider provider, OAuthFlowOptions options = {});

// Only https addresses open, and plain http only on this machine: the address comes from the
// server and goes to the system's browser.
bool isOpenableAuthUrl(const QUrl& url);

class OAuthWaitingScreen final : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    MailProvider provider = MailProvider::gmail;
    QUrl authUrl;
    std::optional<QString> mailbox;
    std::optional<Account> reconnect;
    std::function<Future<QUrl>()> start;  // a new authorisation address
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};
  };

  // Covers the whole of `window` until it closes.
  OAuthWaitingScreen(state::Scope& scope, Inputs inputs, QWidget* window);
  ~OAuthWaitingScreen() override;

  Future<std::optional<Account>> closed() const { return closed_.future(); }

  bool isWaiting() const { return !error_ && !timedOut_; }
  bool isTimedOut() const { return timedOut_; }
  std::optional<QString> error() const { return error_; }
  bool browserFailed() const { return browserFailed_; }
  QUrl authUrl() const { return authUrl_; }
  QString title() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  void render();
  void onEvent(const ServerEventPtr& event);
  void onLink(const QUrl& link);
  void onAccounts(const QList<Account>& accounts);
  bool isReconnected(const Account& account) const;
  Future<void> finishWithId(std::optional<QString> id);
  void finish(const Account& account);
  void close(std::optional<Account> result);
  void startTimer();
  void keepWaiting();
  Future<void> tryAgain();
  Future<void> openBrowser();

  state::Scope& scope_;
  Inputs in_;
  QHash<QString, AccountStatus> before_;
  QUrl authUrl_;
  ScopedTimer timer_;
  std::optional<QString> error_;
  bool timedOut_ = false;
  bool restarting_ = false;
  bool browserFailed_ = false;
  bool finished_ = false;
  bool closedOnce_ = false;
  Promise<std::optional<Account>> closed_;
  QPointer<QWidget> window_;

  ui::AppBar* bar_ = nullptr;
  QWidget* badge_ = nullptr;
  ui::CircularProgress* ring_ = nullptr;
  ui::TextLabel* title_ = nullptr;
  ui::TextLabel* text_ = nullptr;
  QWidget* consent_ = nullptr;
  QWidget* unverified_ = nullptr;
  QWidget* browserWarning_ = nullptr;
  ui::TextLabel* browserWarningText_ = nullptr;
  QPushButton* openAgain_ = nullptr;
  QPushButton* tryAgain_ = nullptr;
  QPushButton* keepWaiting_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QString spokenTitle_;
  state::SubscriptionBag subs_;
};

}  // namespace qp
