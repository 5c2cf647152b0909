/*
 * Runs one notification session at a time: start subscribes to server events and settings, and
 * stop or the next start tears that down again. Events become shown or withdrawn notifications
 * after checks on the settings, the window focus and the message's own state; clicks come back
 * through open and turn into routes. On Android a push channel is registered as well, whose
 * callbacks write the push status and hand payloads on for delivery. The coroutines share
 * started_, run_ and scope_, and these can change during a wait, so code that resumes has to test
 * them again before relying on them.
 */
#include "features/notifications/notification_service.h"

#include "core/providers/derived_providers.h"
#include "core/providers/events_providers.h"
#include "core/providers/session_providers.h"
#include "core/providers/settings_controller.h"
#include "core/router/route_table.h"
#include "core/router/routes.h"
#include "core/theme/colors.h"
#include "features/notifications/notification_ids.h"
#include "features/notifications/push_payload.h"
#include "platform/async/exception_message.h"
#include "platform/router/router.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// Preference key that mirrors the setting, so that enabled() has an answer while the settings hold
// no value yet.
const QString kEnabledKey = u"notifications.enabled"_s;

void logFailure(std::exception_ptr error) {
  qDebug().noquote() << u"Quillpost notifications: " + exceptionMessage(error);
}

// Every call into the facility and the push channel: a failure is a log line, never more.
Future<void> guard(Future<void> operation) {
  return operation.onError([](std::exception_ptr error) { logFailure(error); });
}

// An empty result means the call failed. Where T is itself optional the two levels differ: the
// outer one empty is a failure, the inner one empty is a successful call that had nothing to
// report.
template <class T>
Future<std::optional<T>> guard(Future<T> operation) {
  return operation.then([](const T& value) { return std::optional<T>(value); })
      .onError([](std::exception_ptr error) {
        logFailure(error);
        return std::optional<T>();
      });
}

// Logs like guard but keeps the outcome, because start has to give up when the facility cannot be
// initialised.
Future<bool> succeeds(Future<void> operation) {
  return operation.then([] { return true; }).onError([](std::exception_ptr error) {
    logFailure(error);
    return false;
  });
}

// Trimming serves the test only: "  " becomes the placeholder, while " Hi " is returned with its
// blanks.
QString subjectOrPlaceholder(const QString& subject) {
  return subject.trimmed().isEmpty() ? u"(no subject)"_s : subject;
}

}  // namespace

NotificationService::NotificationService(state::Scope& scope) : scope_(&scope) {}

std::shared_ptr<LocalNotifications> NotificationService::local() {
  return scope_->read(localNotificationsProvider);
}

NotificationPlatform NotificationService::platform() {
  return scope_->read(notificationPlatformProvider);
}

Future<void> NotificationService::start() {
  // Compared with run_ after the waits: if this start took 3 and a stop then raised run_ to 4, the
  // start resumes, sees 3 != 4 and leaves without subscribing.
  const std::uint64_t run = ++run_;
  // Settled however this run ends, also when its context goes.
  struct Settles {
    Promise<void> done;
    ~Settles() { done.resolve(); }
  } settles;
  // Published ahead of the waits below, so a showSendFailed that comes in during them queues
  // behind this run instead of finding the service stopped.
  startDone_ = settles.done.future();
  auto yielding = ready();
  co_await guarded(context_.get(), yielding);
  // A restart passes false and so keeps the push registration; stop passes true and gives it up.
  auto shuttingDown = shutDown(false);
  co_await guarded(context_.get(), shuttingDown);
  if (run != run_ || !scope_) co_return;  // a later start or a stop took over
  if (platform() == NotificationPlatform::unsupported) co_return;

  // Set before the facility is awaited: a stop during that wait then sees a started service and
  // still withdraws its notifications.
  started_ = true;
  auto notifications = local();
  const std::weak_ptr<NotificationService> weak = weak_from_this();
  auto initializing = succeeds(notifications->initialize([weak](const QString& payload) {
    // Still the handler after a stop: a click on a notification left on screen is ignored
    // there, since nobody is signed in.
    if (auto self = weak.lock()) self->open(payload);
  }));
  const bool initialized = co_await guarded(context_.get(), initializing);
  // This test has to come before started_ is cleared below, or an overtaken start could switch off
  // the run that replaced it.
  if (run != run_ || !scope_) co_return;
  if (!initialized) {
    started_ = false;
    co_return;
  }

  // Reading the bus can throw. The service then returns to not started, and the caller's future
  // still completes normally.
  try {
    events_ = scope_->read(sessionEventsProvider);
  } catch (...) {
    logFailure(std::current_exception());
    started_ = false;
    co_return;
  }
  // The connection is bound to context_, which the service owns, so the captured this is not used
  // after the service is gone. Events of another origin than the server raise no notification.
  eventConnection_ = QObject::connect(events_.get(), &SessionEventBus::eventPublished, context_.get(),
                             [this](const ServerEventPtr& event, EventOrigin origin) {
                               if (origin == EventOrigin::server) onEvent(event);
                             });
  // onSettings receives null for a missing previous value as well as for a state without a current
  // one, and treats the two differently.
  settings_ = scope_->listen(
      settingsProvider,
      [this](const state::AsyncValue<Settings>* previous, const state::AsyncValue<Settings>& now) {
        onSettings(previous ? previous->current() : nullptr, now.current());
      },
      true, [](std::exception_ptr) {});

  // The click that launched the process is opened by the first run only: it stays available
  // for the whole process, and a later sign-in must not open it again.
  if (!launchHandled_) {
    auto asking = guard(notifications->launchMessageId());
    const std::optional<std::optional<QString>> launch = co_await guarded(context_.get(), asking);
    if (run != run_ || !started_) co_return;
    // Set after the run check, so an overtaken start leaves the launch click to its successor. A
    // query that failed counts as handled too.
    launchHandled_ = true;
    if (launch && *launch) open(**launch);
  }
  // Push setup is awaited as part of the start, so on this platform startDone_ settles only after
  // it, and failed sends reported meanwhile wait that long.
  if (platform() == NotificationPlatform::android) {
    auto pushing = startPush(run);
    co_await guarded(context_.get(), pushing);
  }
}

Future<void> NotificationService::stop() {
  // Raised before anything is awaited, so a start that is still waiting finds itself overtaken
  // when it resumes.
  ++run_;
  auto shuttingDown = shutDown(true);
  co_await guarded(context_.get(), shuttingDown);
}

Future<void> NotificationService::shutDown(bool unregisterPush) {
  // Remembered because started_ is cleared at once, before the first wait. A service that was not
  // running has nothing to withdraw or unregister and ends after the local cleanup.
  const bool wasStarted = started_;
  started_ = false;
  // Events that are already on their way meet a stopped service and are ignored.
  QObject::disconnect(eventConnection_);
  events_.reset();
  settings_.close();
  shown_.clear();
  permissionAsked_ = false;
  if (!wasStarted || !scope_) co_return;
  // This reaches failed-send notifications too, whose ids are not kept in shown_.
  auto withdrawing = guard(local()->cancelAll());
  co_await guarded(context_.get(), withdrawing);
  if (unregisterPush && scope_ && platform() == NotificationPlatform::android) {
    auto unregistering = guard(scope_->read(pushChannelProvider)->unregister());
    co_await guarded(context_.get(), unregistering);
    // The scope may have gone during the wait, hence the second test. A fresh PushStatus drops the
    // distributor and error of the ended registration.
    if (scope_) scope_->notifier(pushStatusProvider)->set(PushStatus{});
  }
}

void NotificationService::onSettings(const Settings* previous, const Settings* current) {
  if (current == nullptr || !started_) return;
  const bool on = current->notificationsEnabled;
  // Written for each settings value that arrives while started, which keeps the mirror that
  // enabled() falls back on up to date.
  guard(scope_->read(sharedPreferencesProvider)->setBool(kEnabledKey, on)).detach();
  if (!on) {
    // Only the change from on to off withdraws notifications. A first value that is already off
    // has a null previous and leaves the screen alone.
    if (previous != nullptr && previous->notificationsEnabled) {
      guard(local()->cancelAll()).detach();
      shown_.clear();
    }
    return;
  }
  // Asked once in a run, at the first value with notifications on. Switching off and on again does
  // not ask anew; shutDown resets the flag for the next run.
  if (!permissionAsked_) {
    permissionAsked_ = true;
    guard(local()->requestPermission()).detach();
  }
}

// The loaded setting wins, then the mirrored preference; if neither exists the answer is no, so
// nothing is shown before a choice is known.
bool NotificationService::enabled() {
  const auto settings = scope_->peek(settingsProvider);
  if (settings && settings->current()) return settings->current()->notificationsEnabled;
  return scope_->read(sharedPreferencesProvider)->getBool(kEnabledKey).value_or(false);
}

// Decides both ways: a done message gets no notification, and an update that makes it done
// withdraws the one it has. An unread message moved out of the inbox is done, as is one that is
// snoozed right now.
bool NotificationService::isDone(const MessageSummary& message) {
  return message.isRead || message.location != Location::inbox ||
         message.isSnoozedAt(Timestamp::now());
}

bool NotificationService::shouldNotify(const MessageSummary& message) {
  if (!started_ || !enabled() || isDone(message)) return false;
  // An empty function counts as not in front, so the notification is shown.
  const auto inFront = scope_->read(appFocusedProvider);
  return !(inFront && inFront());
}

void NotificationService::onEvent(const ServerEventPtr& event) {
  if (!started_ || !scope_) return;
  if (const auto* created = event->as<MessageCreatedEvent>()) {
    if (shouldNotify(created->message)) showMessage(created->message).detach();
  } else if (const auto* updated = event->as<MessageUpdatedEvent>()) {
    // A message that is still new keeps its notification as it was shown.
    if (isDone(updated->message)) dismiss(notificationIdFor(updated->message.id));
  } else if (const auto* deleted = event->as<MessageDeletedEvent>()) {
    // The notification id is computed from the message id, so the id alone is enough to find what
    // was shown.
    dismiss(notificationIdFor(deleted->id));
  }
}

Future<void> NotificationService::showMessage(MessageSummary message) {
  const std::optional<Account> account = scope_->read(accountByIdProvider(message.accountId));
  const int id = notificationIdFor(message.id);
  // Recorded before the facility answers, so an update or delete that arrives while the
  // notification is still being shown can withdraw it.
  shown_.insert(id);
  return guard(local()->show(MailNotification{
      .id = id,
      .messageId = message.id,
      .sender = message.from ? message.from->displayName() : u"(no sender)"_s,
      .subject = subjectOrPlaceholder(message.subject),
      .accountLabel = account ? std::optional(account->label) : std::nullopt,
      .accentColor = account ? std::optional(parseHexColor(account->color)) : std::nullopt}));
}

void NotificationService::dismiss(int id) {
  // Only what this run showed: a notification of an earlier run stays.
  if (!shown_.remove(id)) return;
  guard(local()->cancel(id)).detach();
}

Future<void> NotificationService::showSendFailed(OutboxItem item) {
  // Calls itself again once the start has settled, and waits once more if yet another start is
  // under way by then. The item is copied and the service held weakly, so a waiting notice does
  // not keep the service alive.
  if (!startDone_.isSettled()) {
    const std::weak_ptr<NotificationService> weak = weak_from_this();
    return startDone_.then([weak, item]() -> Future<void> {
      if (auto self = weak.lock()) return self->showSendFailed(item);
      return ready();
    });
  }
  if (!started_ || !scope_) return ready();
  const std::optional<Account> account = scope_->read(accountByIdProvider(item.accountId));
  const QString reason =
      item.error && !item.error->isEmpty() ? *item.error : u"The message could not be sent."_s;
  return guard(local()->showSendFailed(SendFailedNotification{
      .id = notificationIdFor(item.id),
      .outboxItemId = item.id,
      .subject = subjectOrPlaceholder(item.subject),
      .reason = reason,
      .accountLabel = account ? std::optional(account->label) : std::nullopt}));
}

Future<void> NotificationService::dismissSendFailed(QString outboxItemId) {
  if (!started_ || !scope_) return ready();
  // Cancels directly instead of through dismiss, which would ignore the id because showSendFailed
  // does not enter it in shown_.
  return guard(local()->cancel(notificationIdFor(outboxItemId)));
}

void NotificationService::open(const QString& payload) {
  if (!scope_ || !scope_->read(sessionProvider).isLoggedIn()) return;
  // The id behind the prefix is not used: "outbox:42" opens the outbox as a whole, while "m1"
  // opens the message with that id.
  if (payload.startsWith(u"outbox:")) {
    scope_->read(routerProvider)->push(Routes::outbox).detach();
    return;
  }
  openMessage(payload);
}

void NotificationService::openMessage(const QString& messageId) {
  // Tested here as well as in open, because this method is public and can be reached without it.
  if (!scope_ || !scope_->read(sessionProvider).isLoggedIn()) return;
  scope_->read(routerProvider)->push(Routes::message(messageId)).detach();
}

// ---- push (the mobile platform) -------------------------------------------------------------

PushStatus NotificationService::updatePush(const PushStatus::Changes& changes) {
  // Works on the status as it stands at the call. Nullable fields travel as functions, so that a
  // change can name an empty value, such as clearing the error, as distinct from leaving the field
  // out.
  return scope_->notifier(pushStatusProvider)->update([&changes](const PushStatus& status) {
    return status.copyWith(changes);
  });
}

Future<void> NotificationService::startPush(std::uint64_t run) {
  // Starts from a fresh status, so no distributor or error of an earlier run shows while
  // connecting.
  scope_->notifier(pushStatusProvider)->set(PushStatus{.state = PushState::connecting});
  // The handlers go to the channel and hold the service weakly: they do not extend its life, and
  // once it is gone they complete without doing anything.
  const std::weak_ptr<NotificationService> weak = weak_from_this();
  PushHandlers handlers;
  handlers.onNewEndpoint = [weak](PushEndpointInfo endpoint) {
    auto self = weak.lock();
    return self ? self->uploadEndpoint(std::move(endpoint)) : ready();
  };
  handlers.onMessage = [weak](QByteArray bytes) {
    auto self = weak.lock();
    return self ? self->onPushMessage(std::move(bytes)) : ready();
  };
  handlers.onUnregistered = [weak] {
    auto self = weak.lock();
    if (self && self->scope_)
      self->updatePush({.state = PushState::noDistributor,
                        .distributor = [] { return std::optional<QString>(); }});
  };
  handlers.onRegistrationFailed = [weak](const QString& reason) {
    auto self = weak.lock();
    if (!self || !self->scope_) return;
    // Turns the channel's reason codes into text for the user; "network" gives the first sentence,
    // and a code not listed here gives the general refusal at the end.
    const QString text =
        reason == u"network"          ? u"The push app could not reach its server. Check ntfy."_s
        : reason == u"actionRequired" ? u"Open the push app (e.g. ntfy) to finish its setup."_s
        : reason == u"vapidRequired"  ? u"The push app needs a newer Quillpost server."_s
        : reason == u"noKeys" ? u"The push app is too old for encrypted pushes. Update it."_s
                              : u"The push app refused the registration."_s;
    self->updatePush({.state = PushState::failed,
                      .error = [text] { return std::optional<QString>(text); }});
  };
  auto initializing = guard(scope_->read(pushChannelProvider)->initialize(std::move(handlers)));
  const std::optional<bool> initialized = co_await guarded(context_.get(), initializing);
  if (!scope_) co_return;
  if (!initialized) {
    scope_->notifier(pushStatusProvider)
        ->set(PushStatus{.state = PushState::failed,
                         .error = u"UnifiedPush is not available on this device."_s});
    co_return;
  }
  // The handlers are in place by now, but the registration itself is left to the current run.
  if (run != run_ || !started_) co_return;
  auto settingUp = setUpPush();
  co_await guarded(context_.get(), settingUp);
}

// Called without a distributor it tries the default one; if none can be chosen, it publishes the
// installed ones and ends, and a later call with the picked name resumes from there. Both ways
// then fetch the server's key and register. The endpoint is not returned here but arrives through
// onNewEndpoint, which is why success leaves the state at connecting.
Future<void> NotificationService::setUpPush(std::optional<QString> distributor) {
  if (!scope_ || !started_ || platform() != NotificationPlatform::android) co_return;
  updatePush({.state = PushState::connecting, .error = [] { return std::optional<QString>(); }});
  auto channel = scope_->read(pushChannelProvider);
  std::exception_ptr failure;
  try {
    std::optional<QString> used = distributor;
    if (!distributor) {
      auto choosing = channel->useDefaultDistributor();
      const bool chosen = co_await guarded(context_.get(), choosing);
      if (!chosen) {
        auto listing = channel->distributors();
        const QStringList installed = co_await guarded(context_.get(), listing);
        // Replaces the whole status, so an earlier error goes too. An empty list means there is no
        // push app to choose from.
        scope_->notifier(pushStatusProvider)
            ->set(PushStatus{.state = installed.isEmpty() ? PushState::noDistributor
                                                          : PushState::chooseDistributor,
                             .distributors = installed});
        co_return;
      }
      auto reading = channel->distributor();
      used = co_await guarded(context_.get(), reading);
    } else {
      auto saving = channel->saveDistributor(*distributor);
      co_await guarded(context_.get(), saving);
    }
    auto fetching = scope_->read(apiProvider)->getVapidPublicKey();
    const QString key = co_await guarded(context_.get(), fetching);
    auto registering = channel->registerApp(key);
    co_await guarded(context_.get(), registering);
    // A refusal held in the preferences is shown in place of connecting, so the user sees its text
    // while no new endpoint has been handled.
    const std::optional<QString> refusal =
        scope_->read(sharedPreferencesProvider)->getString(kPushRefusalKey);
    scope_->notifier(pushStatusProvider)->update([&](const PushStatus& status) {
      // The endpoint handler can run during the waits above. If it has already set registered,
      // writing connecting here would hide that result, so only the distributor is filled in.
      if (status.state != PushState::connecting)  // an endpoint was handled meanwhile
        return status.copyWith({.distributor = [used] { return used; }});
      return status.copyWith({.state = refusal ? PushState::refused : PushState::connecting,
                              .distributor = [used] { return used; },
                              .error = [refusal] { return refusal; }});
    });
  } catch (...) {
    failure = std::current_exception();
  }
  // Handled outside the catch block, with one test for a scope that went away during the waits.
  if (!failure || !scope_) co_return;
  qDebug().noquote() << u"Quillpost push: setup failed (" + exceptionMessage(failure) + u")";
  updatePush({.state = PushState::failed, .error = [] {
                return std::optional(u"Could not set up push notifications. Try again later."_s);
              }});
}

Future<void> NotificationService::uploadEndpoint(PushEndpointInfo endpoint) {
  if (!started_ || !scope_) co_return;
  std::exception_ptr failure;
  try {
    auto uploading = uploadPushEndpoint(scope_->read(apiProvider), endpoint,
                                        scope_->read(sharedPreferencesProvider));
    co_await guarded(context_.get(), uploading);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!scope_) co_return;
  if (failure) {
    qDebug().noquote() << u"Quillpost push: endpoint upload failed (" +
                              exceptionMessage(failure) + u")";
    // A text here means the server turned the registration down, and the state becomes refused.
    // Other failures, such as a broken connection, have none and become failed with the general
    // text.
    const std::optional<QString> refusal = pushRefusalMessage(failure);
    const QString text = refusal.value_or(
        u"Your Quillpost server did not accept the push registration. It is retried on the next "
        u"start."_s);
    updatePush({.state = refusal ? PushState::refused : PushState::failed,
                .error = [text] { return std::optional(text); }});
    co_return;
  }
  auto reading = guard(scope_->read(pushChannelProvider)->distributor());
  const std::optional<std::optional<QString>> read = co_await guarded(context_.get(), reading);
  if (!scope_) co_return;
  // Read after the wait, so it includes a distributor that setUpPush stored meanwhile. It stands
  // in when the channel's answer failed or was empty, which keeps a known name from being erased.
  const std::optional<QString> held = scope_->read(pushStatusProvider).distributor;
  const std::optional<QString> distributor = read && *read ? *read : held;
  updatePush({.state = PushState::registered,
              .distributor = [distributor] { return distributor; },
              .error = [] { return std::optional<QString>(); }});
}

Future<void> NotificationService::onPushMessage(QByteArray bytes) {
  if (!started_ || !scope_) return ready();
  const auto inFront = scope_->read(appFocusedProvider);
  // Parsed here only for the decision below; the raw bytes are what is passed on. With the window
  // in front, just new mail is held back, and other payloads still go to delivery.
  const auto payload = parsePushPayload(bytes);
  // In front, the live event stream decides about new mail.
  if (inFront && inFront() && payload && std::holds_alternative<NewMailPush>(*payload))
    return ready();
  // The lookup can be called after this method has returned, so it tracks the scope itself and
  // answers with no account once that is gone.
  QPointer<state::Scope> scope = scope_;
  const AccountLookup lookup = [scope](const QString& id) -> std::optional<Account> {
    return scope ? scope->read(accountByIdProvider(id)) : std::nullopt;
  };
  return deliverPushPayload(std::move(bytes), local(), lookup, enabled());
}

// ---- holders --------------------------------------------------------------------------------

std::shared_ptr<LocalNotifications> buildLocalNotifications(state::Ref&) {
  return std::make_shared<PluginLocalNotifications>(os::createNotificationFacility());
}

// The returned function shares the WindowForeground object and reads its flag at each call, so a
// focus change is seen without building this provider again.
std::function<bool()> buildAppFocused(state::Ref& ref) {
  auto foreground = ref.watch(windowForegroundProvider);
  return [foreground] { return foreground->resumed; };
}

std::shared_ptr<NotificationService> buildNotificationService(state::Ref& ref) {
  // The service gets the scope, not the ref, and reads its providers through it when needed.
  // Building it therefore watches nothing that could cause a rebuild and lose the running session.
  return std::make_shared<NotificationService>(ref.scope());
}

}  // namespace qp
