#pragma once

// The root of the shared state: the stores the entry point supplies, the one HTTP client, the
// factory of API clients, the session and the session's API client.
//
//   qp::state::Scope scope({qp::sharedPreferencesProvider.overrideWithValue(prefs),
//                           qp::sessionStoreProvider.overrideWithValue(store),
//                           qp::initialSessionProvider.overrideWithValue(restored)},
//                          qp::retryPolicy, &timers);
//   co_await scope.notifier(qp::sessionProvider)->login(url, user, password);
//   auto api = scope.read(qp::apiProvider);   // throws "Not logged in" while signed out

#include "core/api/quillpost_api.h"
#include "core/providers/session_state.h"
#include "core/storage/json_cache.h"
#include "core/storage/preferences_store.h"
#include "core/storage/session_store.h"
#include "platform/state/state.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qp {

struct ApiClientOptions {
  std::optional<QString> token;
  // Called when a client holding a token is told "unauthorized".
  std::function<void()> onUnauthorized;
};

// Makes an API client on the shared HTTP client for a server address.
using ApiFactory =
    std::function<std::shared_ptr<QuillpostApi>(const QUrl& serverUrl, ApiClientOptions options)>;

// The opened preferences store; the entry point supplies it.
inline const state::Provider<std::shared_ptr<PreferencesStore>> sharedPreferencesProvider{
    "sharedPreferencesProvider"};

std::shared_ptr<SessionStore> buildSessionStore(state::Ref& ref);
// The entry point supplies the store it opened; this default is a secure store over the
// preferences.
inline const state::Provider<std::shared_ptr<SessionStore>> sessionStoreProvider{
    "sessionStoreProvider", buildSessionStore};

// The session restored at start; none unless the entry point supplies one.
inline const state::Provider<std::optional<StoredSession>> initialSessionProvider{
    "initialSessionProvider", [](state::Ref&) { return std::optional<StoredSession>(); }};

inline const state::Provider<std::shared_ptr<JsonCache>> jsonCacheProvider{
    "jsonCacheProvider", [](state::Ref& ref) {
      return std::make_shared<JsonCache>(ref.watch(sharedPreferencesProvider));
    }};

std::shared_ptr<QNetworkAccessManager> buildHttpClient(state::Ref& ref);
// The one HTTP client of the application, shared by every API client of the scope.
inline const state::Provider<std::shared_ptr<QNetworkAccessManager>> httpClientProvider{
    "httpClientProvider", buildHttpClient};

ApiFactory buildApiFactory(state::Ref& ref);
inline const state::Provider<ApiFactory> apiFactoryProvider{"apiFactoryProvider", buildApiFactory};

// Signs in, sets up a server, registers, signs out and ends an expired session.
class SessionController final : public state::Notifier<SessionState> {
 public:
  SessionState build(state::Ref& ref) override;

  // Each completes once the user is signed in; a failure of the server or of the session store
  // reaches the caller and leaves the state as it was.
  Future<void> login(QUrl serverUrl, QString username, QString password);
  Future<void> setup(QUrl serverUrl, QString username, QString password);
  Future<void> registerUser(QUrl serverUrl, QString username, QString password);

  // Never fails because of the server. While the session is already ending, it waits for that
  // end instead of starting another. Unsaved work of open screens is kept first; when the user
  // chooses to stay there, the session goes on.
  Future<void> logout();
  // Returns at once; the state becomes signed out and expired shortly after. Refusals that
  // arrive while the session is ending change nothing.
  void expire();
  // The unauthorized callback of the clients made for `session`: it ends that session only, so
  // a late refusal of an earlier session never signs out the next user.
  static std::function<void()> expiryFor(state::Scope& scope, const StoredSession& session);

 private:
  using AuthCall = std::function<Future<AuthResult>(QuillpostApi&)>;
  Future<void> authenticate(QUrl serverUrl, AuthCall call);
  Future<void> signOut();
  Future<void> forget(bool expired);
  void expireIfCurrent(const StoredSession& session);

  std::shared_ptr<SessionStore> store_;
  // The end of the session under way, until the state is signed out: every unauthorized answer
  // of a revoked session arrives at about the same time, and its clean-up runs once.
  std::optional<Future<void>> ending_;
  bool keeping_ = false;
  bool expiredWhileKeeping_ = false;
};

inline const state::NotifierProvider<SessionController> sessionProvider{"sessionProvider"};

std::shared_ptr<QuillpostApi> buildSessionApi(state::Ref& ref);
// The API client of the signed-in session; building it while signed out fails with
// "Not logged in".
inline const state::Provider<std::shared_ptr<QuillpostApi>> apiProvider{"apiProvider",
                                                                        buildSessionApi};

// The signed-in session, or a StateError "Not logged in".
const StoredSession& requireSession(const SessionState& state);
// The client a controller took from its build; a StateError "Not logged in" when that build
// could not get one (a controller built while signed out).
QuillpostApi& requireApi(const std::shared_ptr<QuillpostApi>& api);

}  // namespace qp
