/*
 * Gets the program ready for its first screen. StartupEnvironment::system() gathers platform
 * services and page factories, and prepareRuntime() turns them into an AppRuntime: the preferences
 * are opened first, the session store is built on them, the session is restored from that store,
 * and the results go into one state scope as overrides, which is why the scope comes last.
 * Separately, releaseAfterFirstPaint() watches application events so that waiting work starts
 * after the window's first paint or a timeout.
 */
#include "app/startup.h"

#include "app/shell/app_shell.h"
#include "core/files/mail_platform.h"
#include "core/format/time_texts.h"
#include "core/providers/retry_policy.h"
#include "core/providers/session_providers.h"
#include "features/accounts/account_edit_screen.h"
#include "features/accounts/accounts_screen.h"
#include "features/accounts/add_account_screen.h"
#include "features/auth/login_screen.h"
#include "features/compose/compose_screen.h"
#include "features/compose/outbox_screen.h"
#include "features/mailbox/list_screen.h"
#include "features/mailbox/search_screen.h"
#include "features/message/message_screen.h"
#include "features/notifications/notification_service.h"
#include "features/settings/devices_screen.h"
#include "features/settings/rule_editor.h"
#include "features/settings/rules_screen.h"
#include "features/settings/settings_screen.h"
#include "features/settings/tag_manager.h"
#include "platform/async/exception_message.h"
#include "platform/async/first_frame.h"
#include "platform/async/run_later.h"
#include "platform/os/date_formatter.h"
#include "platform/os/file_opener.h"

#include <QCoreApplication>
#include <QEvent>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qp {

namespace {

// ICU builds its date data on first use; doing it now keeps the first list from waiting. Only
// the language the dates are written in: the other one's data would load for nothing.
void loadDateFormats() {
  const QString language = dateLocale();
  for (const char16_t* skeleton : {u"Hm", u"jm", u"E", u"MMMd", u"yMMMd", u"yMMMEd"})
    os::DateFormatter::bestPattern(QStringView(skeleton), language);
}

Future<std::optional<StoredSession>> restoreSession(std::shared_ptr<SessionStore> store) {
  // Declared outside the try so the log line after the handler can still read the exception; the
  // exception_ptr keeps it alive.
  std::exception_ptr failure;
  try {
    // Both the call and the await stand inside the try, so a load that throws at once ends like
    // one that fails later: logged, with no session.
    auto loading = store->load();
    std::optional<StoredSession> session = co_await loading;
    co_return session;
  } catch (...) {
    failure = std::current_exception();
  }
  qDebug().noquote() << u"Quillpost: could not restore the session (" + exceptionMessage(failure) + u")";
  co_return std::nullopt;
}

// Watches every widget's paint while the window's first frame is due: the window itself may be
// covered by opaque children and never get a paint of its own.
class FirstPaintWatch final : public QObject {
 public:
  // A child of the window, so it goes with the window if neither a paint nor the fallback comes
  // first; Qt then drops the event filter by itself.
  FirstPaintWatch(QWidget* window, TimerService& timers, std::chrono::milliseconds fallback)
      : QObject(window), window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
    fallback_ = timers.singleShot(fallback, this, [this] { release(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sees events of the whole application, so the top-level windows are compared: a
    // paint of a nested child counts, one in a separate dialog does not. painted_ is needed
    // because the filter stays installed until release() runs on a later turn, and further paints
    // may arrive before that.
    if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_->window()) {
      painted_ = true;
      // The backing store is flushed when the paint returns; the work runs on a later turn.
      runLater(this, [this] { release(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Reached from a paint or from the fallback timer. The timer is cancelled so that a paint does
  // not lead here a second time through the fallback, and deleteLater() is used because a callback
  // of this very object is still running.
  void release() {
    fallback_.cancel();
    QCoreApplication::instance()->removeEventFilter(this);
    firstFrameShown();
    deleteLater();
  }

  QWidget* window_;
  bool painted_ = false;
  ScopedTimer fallback_;
};

}  // namespace

void releaseAfterFirstPaint(QWidget* window, TimerService& timers,
                            std::chrono::milliseconds fallback) {
  new FirstPaintWatch(window, timers, fallback);
}

QUrl deepLinkOf(const QByteArray& message, const char* key) {
  // Bad input needs no check of its own: text that is no JSON gives a null document, whose object
  // is empty, whose missing value reads as an empty string, which makes an empty URL.
  const auto json = QJsonDocument::fromJson(message);
  return QUrl(json.object().value(QLatin1StringView(key)).toString(), QUrl::StrictMode);
}

bool isBackgroundStart(const QStringList& arguments) {
  return arguments.contains(QStringLiteral("--unifiedpush-bg"));
}

StartupEnvironment StartupEnvironment::system() {
  // The facility below gets a plain pointer, so this service has to be held elsewhere: the
  // environment does so, and later AppRuntime::timers.
  auto timers = std::make_shared<QtTimerService>();
  auto notifications = os::createNotificationFacility(timers.get());
  auto st = os::createSecureStorage();
  // Filled by position, so the order must follow the fields of StartupEnvironment.
  return {os::systemAppFolders(), st, timers, applicationPages(),
          notifications};
}

void installControlTexts() {
  if (QLocale::system().language() != QLocale::German) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

// Each factory makes a new screen from the scope and takes from the route just what its page
// needs, if anything.
RoutePages applicationPages() {
  RoutePages pages;
  pages.login = [](state::Scope& scope, const nav::RouteState&) { return new LoginScreen(scope); };
  pages.shell = [](state::Scope& scope) { return new AppShell(scope); };
  pages.list = [](state::Scope& scope, const nav::RouteState&, const MessageQuery& query) {
    return new MessageListScreen(scope, query);
  };
  pages.search = [](state::Scope& scope, const nav::RouteState& state) {
    return new SearchScreen(scope, SearchScreen::qOf(state));
  };
  pages.message = [](state::Scope& scope, const nav::RouteState& state) {
    return new MessageScreen(scope, state.params.value(QStringLiteral("id")));
  };
  pages.compose = [](state::Scope& scope, const ComposeArgs& args) {
    return new ComposeScreen(scope, args);
  };
  pages.outbox = [](state::Scope& scope, const nav::RouteState&) { return new OutboxScreen(scope); };
  pages.accounts = [](state::Scope& scope, const nav::RouteState&) {
    return new AccountsScreen(scope);
  };
  pages.addAccount = [](state::Scope& scope, const nav::RouteState&) {
    return new AddAccountScreen(scope);
  };
  pages.editAccount = [](state::Scope& scope, const nav::RouteState& state) {
    return new AccountEditScreen(scope, state.params.value(QStringLiteral("id")));
  };
  pages.settings = [](state::Scope& scope, const nav::RouteState&) {
    return new SettingsScreen(scope);
  };
  pages.devices = [](state::Scope& scope, const nav::RouteState&) {
    return new DevicesScreen(scope);
  };
  pages.rules = [](state::Scope& scope, const nav::RouteState&) { return new RulesScreen(scope); };
  pages.ruleEditor = [](state::Scope& scope, const nav::RouteState& state) {
    // The pointer form of any_cast gives null instead of throwing when the route carries no Rule;
    // the editor then gets nullopt.
    const Rule* rule = std::any_cast<Rule>(&state.extra);
    return new RuleEditorScreen(scope, rule ? std::optional<Rule>(*rule) : std::nullopt);
  };
  pages.tagManager = [](state::Scope& scope, const nav::RouteState&) {
    return new TagManagerScreen(scope);
  };
  return pages;
}

// Takes env by value because the coroutine still reads it after its suspensions.
Future<std::shared_ptr<AppRuntime>> prepareRuntime(StartupEnvironment env) {
  loadDateFormats();
  const QString prefsFile = preferencesFilePath(env.folders);
  auto opening = PreferencesStore::open(prefsFile);
  auto runtime = std::make_shared<AppRuntime>();
  runtime->timers = env.timers;
  runtime->preferences = co_await opening;
  // Needs the opened preferences, so it cannot move above the await. The callback captures the
  // path by value, as the store outlives this coroutine's locals.
  runtime->sessionStore = std::make_shared<SecureSessionStore>(
      runtime->preferences, env.secureStorage,
      [prefsFile] { return protectPreferencesFile(prefsFile); });
  auto restoring = restoreSession(runtime->sessionStore);
  const std::optional<StoredSession> restored = co_await restoring;
  runtime->downloads = std::make_shared<Downloads>(env.folders, os::createFileOpener(env.timers));
  std::vector<state::Override> overrides{
      sharedPreferencesProvider.overrideWithValue(runtime->preferences),
      sessionStoreProvider.overrideWithValue(runtime->sessionStore),
      initialSessionProvider.overrideWithValue(restored),
      downloadsProvider.overrideWithValue(std::shared_ptr<const Downloads>(runtime->downloads)),
      routePagesProvider.overrideWithValue(
          std::make_shared<const RoutePages>(std::move(env.pages)))};
  if (env.notifications) {
    overrides.push_back(localNotificationsProvider.overrideWithValue(
        std::shared_ptr<LocalNotifications>(
            std::make_shared<PluginLocalNotifications>(env.notifications))));
  }
  // The scope gets a plain pointer to the timers. AppRuntime declares timers before scope, so
  // destruction in reverse order ends the scope first; keep that order.
  runtime->scope = std::make_unique<state::Scope>(std::move(overrides), retryPolicy,
                                                  runtime->timers.get());
  co_return runtime;
}

}  // namespace qp
