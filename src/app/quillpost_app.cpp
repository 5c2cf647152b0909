#include "app/quillpost_app.h"

#include "app/startup.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/events_providers.h"
#include "core/providers/local_state.h"
#include "core/providers/send_failure_alerts.h"
#include "core/providers/session_providers.h"
#include "core/providers/unsaved_work.h"
#include "core/router/route_table.h"
#include "core/theme/quillpost_theme.h"
#include "features/compose/send_failure_notices.h"
#include "features/mailbox/list_queries.h"
#include "features/mailbox/mail_actions.h"
#include "features/notifications/notification_service.h"
#include "platform/ui/fade.h"
#include "platform/ui/messenger.h"
#include "platform/ui/theme_controller.h"

#include <QDebug>
#include <QEvent>
#include <QStackedWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace qp {

namespace {

ui::ThemeMode uiMode(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return ui::ThemeMode::Light;
    case ThemeMode::dark:
      return ui::ThemeMode::Dark;
    case ThemeMode::system:
      break;
  }
  return ui::ThemeMode::System;
}

}  // namespace

QuillpostApp::QuillpostApp(std::shared_ptr<AppRuntime> runtime, os::SystemTheme* systemTheme,
                           QWidget* parent)
    : QWidget(parent), runtime_(std::move(runtime)) {
  setWindowTitle(QStringLiteral("Quillpost"));
  theme_ =
      new ui::ThemeController(QuillpostTheme::light(), QuillpostTheme::dark(), systemTheme, this);
  applyThemeMode();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);
  messenger_ = new ui::Messenger(this, *runtime_->timers);
  // A banner moves the pages down instead of covering their top bars.
  layout->insertWidget(0, messenger_->bannerArea());
  ui::Messenger::setApp(messenger_);

  state::Scope& s = scope();
  auto links = s.read(deepLinksProvider);
  connect(links.get(), &DeepLinkStream::linkReceived, this, &QuillpostApp::onDeepLink);
  cleanUpDownloads();
  connectSendFailureAlerts();
  subscriptions_ += s.listen(
      sessionProvider,
      [this](const SessionState* previous, const SessionState& next) { onSession(previous, next); },
      true);
  // Only the theme mode restyles the window, not every change of the preferences, and only
  // once however many changes one turn brings.
  subscriptions_ += s.listen(prefsProvider, [this](const AppPrefs&) { themeUpdate_.request(); });
  s.read(routerProvider)->attach(pages_);
  watchWindow();
}

bool QuillpostApp::event(QEvent* event) {
  // The host puts this widget into its own window after it was made.
  if (event->type() == QEvent::ParentChange) watchWindow();
  return QWidget::event(event);
}

void QuillpostApp::watchWindow() {
  if (watchedWindow_ == window()) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = window();
  watchedWindow_->installEventFilter(this);
}

bool QuillpostApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Close && closeRefused()) {
    event->ignore();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool QuillpostApp::closeRefused() {
  auto work = scope().read(unsavedWorkProvider);
  if (keepingForClose_) return true;
  if (!work->any()) return false;
  // What a compose screen holds is saved first; the program ends once nothing is left to lose.
  keepingForClose_ = true;
  work->keepAll()
      .then(this,
            [this](bool kept) {
              keepingForClose_ = false;
              if (!kept) return;
              if (endRun_)
                endRun_();
              else if (watchedWindow_)
                watchedWindow_->close();
            })
      .detach();
  return true;
}

QuillpostApp::~QuillpostApp() {
  subscriptions_.clear();
  sendFailureFeed_.close();
  if (sendFailures_) sendFailures_->dispose();
  sendFailures_.reset();
  if (ui::Messenger::app() == messenger_) ui::Messenger::setApp(nullptr);
  // The pages read the scope: they go before it does.
  delete pages_;
  delete messenger_;
}

state::Scope& QuillpostApp::scope() const {
  return *runtime_->scope;
}

void QuillpostApp::applyThemeMode() {
  const auto mode = uiMode(scope().read(prefsProvider).themeMode);
  if (mode == theme_->mode()) return;
  // The old look fades out over the new one.
  ui::crossFade(this, std::chrono::milliseconds(200));
  theme_->setMode(mode);
}

void QuillpostApp::cleanUpDownloads() {
  if (runtime_->downloads) runtime_->downloads->cleanUpDownloads().detach();
}

void QuillpostApp::connectSendFailureAlerts() {
  // The compose feature reaches the notification service only through this seam.
  auto alerts = scope().read(sendFailureAlertsProvider);
  const QPointer<state::Scope> scope = &this->scope();
  alerts->windowInFront = [scope] { return !scope || scope->read(appFocusedProvider)(); };
  alerts->show = [scope](const OutboxItem& item) {
    return scope ? scope->read(notificationServiceProvider)->showSendFailed(item) : ready();
  };
  alerts->dismiss = [scope](const QString& id) {
    if (scope) scope->read(notificationServiceProvider)->dismissSendFailed(id).detach();
  };
}

void QuillpostApp::onSession(const SessionState* previous, const SessionState& next) {
  // The service runs exactly while someone is signed in; neither call is waited for.
  auto notifications = scope().read(notificationServiceProvider);
  if (next.isLoggedIn())
    notifications->start().detach();
  else
    notifications->stop().detach();
  // Each signed-in session gets notices of its own, fed every outbox value from the current one.
  sendFailureFeed_.close();
  if (sendFailures_) sendFailures_->dispose();
  sendFailures_.reset();
  if (previous) {
    // Every session value is a change (states have no equality): start the next one clean.
    if (messenger_) messenger_->clearAll();
    scope().invalidate(undoControllerProvider);
    scope().invalidate(inboxAccountFilterProvider);
    if (previous->isLoggedIn()) cleanUpDownloads();
  }
  if (next.isLoggedIn()) {
    sendFailures_ = std::make_shared<SendFailureNotices>(
        scope(), [messenger = QPointer<ui::Messenger>(messenger_)] { return messenger.data(); });
    sendFailureFeed_ = followOutbox(scope(), sendFailures_);
  }
}

void QuillpostApp::lifecycleChanged(AppLifecycle state) {
  const AppLifecycle before = lifecycle_;
  lifecycle_ = state;
  // The host reads it from the real window; new mail is announced only while it is not in front.
  scope().read(windowForegroundProvider)->resumed = state == AppLifecycle::resumed;
  // The first time the window is active is the start, not a return.
  if (!seenResumed_) {
    seenResumed_ = state == AppLifecycle::resumed;
    return;
  }
  if (state == before) return;
  if (state == AppLifecycle::hidden) onHide();
  if (state == AppLifecycle::resumed) onResume();
}

void QuillpostApp::onHide() {
  if (!scope().read(sessionProvider).isLoggedIn()) return;
  try {
    scope().read(eventsClientProvider)->backgrounded();
  } catch (const std::exception& e) {
    qDebug().noquote() << u"Quillpost: could not reach the event stream (" +
                              QString::fromUtf8(e.what()) + u")";
  }
}

void QuillpostApp::onResume() {
  if (!scope().read(sessionProvider).isLoggedIn()) return;
  try {
    scope().read(eventsClientProvider)->foregrounded();
  } catch (const std::exception& e) {
    qDebug().noquote() << u"Quillpost: could not reach the event stream (" +
                              QString::fromUtf8(e.what()) + u")";
  }
  refreshAccountsQuietly();
}

void QuillpostApp::refreshAccountsQuietly() {
  // A controller that this read builds loads by itself, and one whose first load is under way
  // answers soon: a refresh on top would ask the server twice.
  const auto before = scope().peek(accountsProvider);
  auto accounts = scope().notifier(accountsProvider);
  const bool firstLoadUnderWay = before && before->isLoading() && !before->hasValue();
  if (before && !firstLoadUnderWay) accounts->refreshQuietly();
}

void QuillpostApp::onDeepLink(const QUrl& link) {
  if (link.scheme() != u"quillpost" || link.host() != u"oauth-complete") return;
  if (!scope().read(sessionProvider).isLoggedIn()) return;
  refreshAccountsQuietly();
  const QUrlQuery query(link);
  if (!messenger_) return;
  const QString text = query.hasQueryItem(QStringLiteral("error"))
                           ? u"Could not connect the account (" +
                                 query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded) +
                                 u")"
                           : QStringLiteral("Account connected");
  messenger_->showSnack(ui::SnackSpec{.text = text});
}

}  // namespace qp
