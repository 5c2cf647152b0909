/*
 * Sets up and takes down the surroundings of a provider test: a fake server, stores in memory and
 * in a temporary folder, and one state scope. SetUp leaves the scope out, so a test can first
 * script the server, seed the stores or fill the extra overrides, and then call makeScope. Signing
 * in, sending events and moving time all work on that scope and need it to exist.
 */
#include "providers_fixture.h"

#include "core/providers/events_providers.h"
#include "core/providers/retry_policy.h"
#include "helpers/drain.h"

namespace qp::test {

void ProvidersFixture::SetUp() {
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(server.start());
  installHolderRoutes(server);
  events = std::make_unique<FakeEvents>(server);
  addUser(QStringLiteral("ada"));
  prefs = await(PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))));
  secure = std::make_shared<os::MemorySecureStorage>();
  store = std::make_shared<SecureSessionStore>(prefs, secure, [] { return ready(); });
  cache = std::make_shared<JsonCache>(prefs);
}

void ProvidersFixture::TearDown() {
  // Listeners and the probe go first, since both hang on the scope that endScope destroys.
  subs_.clear();
  network.reset();
  endScope();
}

void ProvidersFixture::endScope() {
  if (!scope_) return;
  // The client has to be read while the scope still lives. The first drain lets the aborted
  // requests finish against a living scope, the second runs what its destruction queued.
  abortReplies(*scope_->read(httpClientProvider));
  drainQueuedWork();
  scope_.reset();
  drainQueuedWork();
}

QString ProvidersFixture::addUser(const QString& username) {
  const QString id = QStringLiteral("usr_") + username;
  server.store().users.push_back({{"id", id.toStdString()},
                                  {"username", username.toStdString()},
                                  {"createdAt", "2024-01-01T00:00:00.000Z"},
                                  {"password", kPassword}});
  return id;
}

StoredSession ProvidersFixture::knownSession(const QString& username) {
  const QString id = QStringLiteral("usr_") + username;
  // The id is formed as in addUser, so the token belongs to the user added under that name.
  const QString token = server.store().openSession(id, Json::object());
  // The number is the same instant as the createdAt text in addUser, 2024-01-01 at midnight UTC.
  return StoredSession{server.serverUrl(), token,
                       User{id, username, Timestamp::fromMSecsSinceEpoch(1704067200000)}};
}

void ProvidersFixture::makeScope(std::optional<StoredSession> restored) {
  subs_.clear();
  network.reset();
  // Ending the previous scope here lets one test call makeScope repeatedly, as an app restart
  // would.
  endScope();
  std::vector<state::Override> overrides{sharedPreferencesProvider.overrideWithValue(prefs),
                                         sessionStoreProvider.overrideWithValue(store),
                                         initialSessionProvider.overrideWithValue(restored)};
  overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
  scope_ = std::make_unique<state::Scope>(std::move(overrides), retryPolicy, &timers);
  network = std::make_unique<NetworkProbe>(*scope_->read(httpClientProvider));
}

void ProvidersFixture::signIn(const QString& username) {
  // Connections of earlier sign-ins stay counted, so a second sign-in starts at 1 and waits for 2.
  // Listening to the events client is what brings the stream up.
  const int before = events->connections();
  auto login = session().login(server.serverUrl(), username, QString::fromLatin1(kPassword));
  await(login);
  keep(eventsClientProvider);
  ASSERT_TRUE(events->waitForConnections(before + 1));
}

void ProvidersFixture::advance(int ms) {
  timers.advance(std::chrono::milliseconds(ms));
}

bool ProvidersFixture::waitForRequests(const char* method, const char* pattern, int count) {
  return spinUntil([&] { return requestsTo(method, pattern) >= count; });
}

void ProvidersFixture::sendEvent(const Json& frame) {
  events->sendEvent(frame);
  ASSERT_TRUE(events->sync());
}

std::optional<QString> ProvidersFixture::storedSessionText() const {
  const auto& entries = secure->entries();
  const auto it = entries.constFind(QStringLiteral("quillpost.session"));
  if (it == entries.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace qp::test
