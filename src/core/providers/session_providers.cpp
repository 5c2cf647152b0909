/*
 * Builds the session store, the HTTP client and the API clients, and runs the session from sign-in
 * to its end. A sign-in goes through authenticate, which stores the session before the state says
 * signed in. An end comes from logout or from expire, and both finish in forget, which clears the
 * local data and sets the signed-out state. The member ending_ holds the end under way, so that
 * the two do not run it twice. The coroutines hold self across their waits, because the controller
 * could otherwise go while an answer is pending.
 */
#include "core/providers/session_providers.h"

#include "core/api/http_quillpost_api.h"
#include "core/api/time_zone.h"
#include "core/providers/failure_text.h"
#include "core/providers/unsaved_work.h"
#include "core/storage/downloads.h"
#include "platform/async/settled.h"
#include "platform/os/secure_storage.h"

#include <utility>

#include <QDebug>
#include <QNetworkAccessManager>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

void logFailure(const QString& what, std::exception_ptr error) {
  qDebug().noquote() << u"Quillpost: "_s + what + u" ("_s + failureText(error) + u')';
}

}  // namespace

std::shared_ptr<SessionStore> buildSessionStore(state::Ref& ref) {
  auto prefs = ref.watch(sharedPreferencesProvider);
  return std::make_shared<SecureSessionStore>(prefs, os::createSecureStorage(), [prefs] {
    return protectPreferencesFile(prefs->filePath());
  });
}

std::shared_ptr<QNetworkAccessManager> buildHttpClient(state::Ref& ref) {
  auto client = std::make_shared<QNetworkAccessManager>();
  // The callback holds its own reference, so the client still exists when its caches are cleared.
  ref.onDispose([client] {
    client->clearConnectionCache();
    client->clearAccessCache();
  });
  return client;
}

ApiFactory buildApiFactory(state::Ref& ref) {
  auto client = ref.watch(httpClientProvider);
  // Borrowed from the scope and copied into the factory and its clients, so the scope must outlive
  // their use of it.
  TimerService* timers = &ref.scope().timers();
  return [client, timers](const QUrl& serverUrl, ApiClientOptions options) {
    HttpApiOptions http;
    http.onUnauthorized = std::move(options.onUnauthorized);
    http.timeZone = deviceTimeZone;
    http.timers = timers;
    return std::shared_ptr<QuillpostApi>(std::make_shared<HttpQuillpostApi>(
        client, serverUrl, std::move(options.token), std::move(http)));
  };
}

// The result points into the state passed in, so the caller must keep that state for as long as it
// uses the session.
const StoredSession& requireSession(const SessionState& state) {
  if (const auto* session = state.session()) return *session;
  throw StateError("Not logged in");
}

QuillpostApi& requireApi(const std::shared_ptr<QuillpostApi>& api) {
  if (!api) throw StateError("Not logged in");
  return *api;
}

std::shared_ptr<QuillpostApi> buildSessionApi(state::Ref& ref) {
  // Kept as a named copy, because the session below is a reference into it.
  const SessionState state = ref.watch(sessionProvider);
  const StoredSession& session = requireSession(state);
  auto factory = ref.watch(apiFactoryProvider);
  return factory(session.serverUrl,
                 {.token = session.token,
                  .onUnauthorized = SessionController::expiryFor(ref.scope(), session)});
}

// ---- SessionController --------------------------------------------------------------------

SessionState SessionController::build(state::Ref& ref) {
  store_ = ref.watch(sessionStoreProvider);
  // A restored session skips the server here; should its token be refused later, the unauthorized
  // callback ends it.
  if (auto restored = ref.watch(initialSessionProvider)) return LoggedIn{*restored};
  return LoggedOut{store_->lastServerUrl(), false};
}

Future<void> SessionController::login(QUrl serverUrl, QString username, QString password) {
  return authenticate(std::move(serverUrl), [username, password](QuillpostApi& api) {
    return api.login(username, password, defaultDeviceName(), DevicePlatform::windows);
  });
}

Future<void> SessionController::setup(QUrl serverUrl, QString username, QString password) {
  return authenticate(std::move(serverUrl), [username, password](QuillpostApi& api) {
    return api.setup(username, password, defaultDeviceName(), DevicePlatform::windows);
  });
}

Future<void> SessionController::registerUser(QUrl serverUrl, QString username, QString password) {
  return authenticate(std::move(serverUrl), [username, password](QuillpostApi& api) {
    return api.registerUser(username, password, defaultDeviceName(), DevicePlatform::windows);
  });
}

// Runs one of the three sign-in calls and turns its answer into a stored session. A failure of the
// call itself leaves through the first co_await, before anything is stored or shown.
Future<void> SessionController::authenticate(QUrl serverUrl, AuthCall call) {
  auto self = this->self<SessionController>();
  auto factory = ref().read(apiFactoryProvider);
  // No token exists yet, and no unauthorized callback is given, so a refused password cannot end a
  // session.
  auto api = factory(serverUrl, {});
  auto answer = call(*api);
  const AuthResult result = co_await answer;
  const StoredSession session{serverUrl, result.token, result.user};
  auto saving = self->store_->save(session);
  const Settled<void> saved = co_await settled(saving);
  if (saved.error) {
    logFailure(u"could not keep the session"_s, saved.error);
    // A session nobody can use again must not stay among the user's devices, nor a part of it
    // here.
    auto signedInApi = factory(serverUrl, {.token = result.token});
    // Needs the client made with the new token, as the first one has none. A failure here or in
    // the clear below is logged and does not hide the error of the store, which the caller gets in
    // the end.
    auto ending = signedInApi->logout();
    try {
      co_await ending;
    } catch (...) {
      logFailure(u"logout request failed"_s, std::current_exception());
    }
    auto clearing = self->store_->clear();
    try {
      co_await clearing;
    } catch (...) {
      logFailure(u"could not clear local data"_s, std::current_exception());
    }
    throw SessionNotKeptError(failureText(saved.error).toStdString());
  }
  self->setState(LoggedIn{session});
}

Future<void> SessionController::logout() {
  // A second call during the end gets the same future, so the user is not asked twice about
  // unsaved work.
  if (!ending_) ending_ = signOut();
  return *ending_;
}

Future<void> SessionController::signOut() {
  auto self = this->self<SessionController>();
  // What the open screens hold is kept while the session still holds; the user may choose to
  // stay signed in instead.
  keeping_ = true;
  auto keeping = ref().read(unsavedWorkProvider)->keepAll();
  const bool kept = co_await keeping;
  self->keeping_ = false;
  // Read and reset in one step, so a refusal noted during this sign-out cannot end a later
  // session.
  const bool expired = std::exchange(self->expiredWhileKeeping_, false);
  if (!kept) {
    // Must come before expire, which does nothing while an end is set.
    self->ending_.reset();
    // Staying signed in is no choice once the server has ended the session meanwhile.
    if (expired) self->expire();
    co_return;
  }
  // The server is told while the token is still at hand. A failed request is logged and the
  // sign-out goes on, so a user without a connection can still leave.
  if (const StoredSession* session = self->state().session()) {
    auto factory = self->ref().read(apiFactoryProvider);
    auto api = factory(session->serverUrl, {.token = session->token});
    auto request = api->logout();
    try {
      co_await request;
    } catch (...) {
      logFailure(u"logout request failed"_s, std::current_exception());
    }
  }
  // Passes false even when a refusal arrived during the keeping: the user asked for this end, so
  // it does not show as expired.
  auto forgetting = self->forget(false);
  co_await forgetting;
}

void SessionController::expire() {
  // A sign-out still keeping the open screens' work goes on as a sign-out; should the user
  // choose to stay, the session ends as expired then.
  if (keeping_) {
    expiredWhileKeeping_ = true;
    return;
  }
  if (!ending_) ending_ = forget(true);
}

void SessionController::expireIfCurrent(const StoredSession& session) {
  const StoredSession* current = state().session();
  if (current && *current == session) expire();
}

std::function<void()> SessionController::expiryFor(state::Scope& scope,
                                                   const StoredSession& session) {
  // The session is copied and the scope held weakly, because an API client may call this after the
  // scope has gone.
  return [scope = QPointer<state::Scope>(&scope), session] {
    if (!scope) return;
    if (auto controller = scope->notifier(sessionProvider)) controller->expireIfCurrent(session);
  };
}

// Clears the store and the cache, then changes the state, then clears the cache once more. Each
// step catches its own failure, so the state becomes signed out even when the clearing fails.
Future<void> SessionController::forget(bool expired) {
  auto self = this->self<SessionController>();
  // Taken before the first wait and held to the end, so the second clear reaches the same cache
  // after the state has changed.
  auto cache = ref().read(jsonCacheProvider);
  // Both are cleared even when the first fails, so nothing of this user stays behind.
  try {
    auto clearing = self->store_->clear();
    co_await clearing;
  } catch (...) {
    logFailure(u"could not clear local data"_s, std::current_exception());
  }
  try {
    auto clearing = cache->clear();
    co_await clearing;
  } catch (...) {
    logFailure(u"could not clear local data"_s, std::current_exception());
  }
  // Left set, it would make a later logout return this old end and a later expire do nothing. It
  // goes before the state changes, so whoever follows the state finds no end under way.
  self->ending_.reset();
  self->setState(LoggedOut{self->store_->lastServerUrl(), expired});
  // A page that landed while the first clear ran was still current and may have cached the
  // old user's inbox; the session's holders are gone now, so a second clear is final.
  try {
    auto clearing = cache->clear();
    co_await clearing;
  } catch (...) {
    logFailure(u"could not clear local data"_s, std::current_exception());
  }
}

}  // namespace qp
