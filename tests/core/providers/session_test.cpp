/*
 * Follows the session through its whole life: restored or absent at the start, opened by one of
 * three ways in, ended by sign-out, refusal or a closed event stream, and followed by the next
 * user's. Each test makes a scope, drives the session controller or lets a holder run into a
 * refusal, then compares the session state with the secure store, the cache and the requests the
 * server saw. Several tests make the secure store fail, either to test that failure or to count
 * clean-ups by their log lines.
 */
#include "core/api/api_exception.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/counts_controller.h"
#include "core/providers/events_providers.h"
#include "core/providers/outbox_controller.h"
#include "core/providers/settings_controller.h"
#include "core/providers/tags_controller.h"
#include "providers_fixture.h"

#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class SessionTest : public ProvidersFixture {};

TEST_F(SessionTest, FirstStateWithoutStoredSessionIsSignedOutWithNoAddress) {
  makeScope();
  const SessionState state = sessionState();
  ASSERT_TRUE(state.loggedOut());
  EXPECT_EQ(state.loggedOut()->lastServerUrl, std::nullopt);
  EXPECT_FALSE(state.loggedOut()->expired);
}

TEST_F(SessionTest, FirstStateOffersTheRememberedServer) {
  // Has to be written before the scope is made, since the first state is built from it.
  await(prefs->setString(u"session.lastServerUrl"_s, u"https://mail.example.org:8443/sub"_s));
  makeScope();
  const SessionState state = sessionState();
  ASSERT_TRUE(state.loggedOut());
  EXPECT_EQ(state.loggedOut()->lastServerUrl, QUrl(u"https://mail.example.org:8443/sub"_s));
  EXPECT_FALSE(state.loggedOut()->expired);
}

TEST_F(SessionTest, FirstStateWithRestoredSessionIsSignedIn) {
  const StoredSession restored = knownSession();
  makeScope(restored);
  ASSERT_TRUE(sessionState().session());
  EXPECT_EQ(*sessionState().session(), restored);
}

// The three ways in share one body: the same request, the same stored session.
struct SignInCase {
  const char* name;
  const char* path;
  // Wraps the controller method under test, so one test body can serve all three.
  std::function<Future<void>(SessionController&, QUrl, QString, QString)> call;
  std::function<void(FakeStore&)> prepare;  // a server on which this way in is open

  friend void PrintTo(const SignInCase& c, std::ostream* os) { *os << c.name; }
};

class SignInTest : public ProvidersFixture, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(SignInTest, StoresTheSessionBeforeSigningIn) {
  GetParam().prepare(server.store());
  makeScope();
  std::vector<bool> storedWhenSignedIn;
  // Looks into the secure store at the very moment the state changes. The expected single true
  // says two things: there was exactly one change, and the session was already stored when it
  // came.
  auto sub = scope().listen(sessionProvider, [&](const SessionState& state) {
    storedWhenSignedIn.push_back(state.isLoggedIn() && storedSessionText().has_value());
  });
  auto signingIn = GetParam().call(session(), server.serverUrl(), u"ada"_s, u"correct horse"_s);
  await(signingIn);

  const SessionState state = sessionState();
  ASSERT_TRUE(state.session());
  const StoredSession& signedIn = *state.session();
  EXPECT_EQ(signedIn.serverUrl, server.serverUrl());
  EXPECT_EQ(signedIn.user.username, u"ada"_s);
  // The token must be one the server itself has on record, not just any text.
  EXPECT_TRUE(server.store().tokens.contains(signedIn.token));
  EXPECT_EQ(storedWhenSignedIn, std::vector<bool>{true});
  EXPECT_EQ(store->lastServerUrl(), server.serverUrl());

  const auto sent = server.requestsTo("POST", QString::fromLatin1(GetParam().path));
  ASSERT_EQ(sent.size(), 1);
  const Json body = sent[0].json();
  EXPECT_EQ(body["username"], "ada");
  EXPECT_EQ(body["password"], "correct horse");
  EXPECT_EQ(body["deviceName"], defaultDeviceName().toStdString());
  EXPECT_EQ(body["platform"], "windows");
  // No session exists yet at this point, so the request must carry no token.
  EXPECT_FALSE(sent[0].hasHeader("Authorization"));
}

TEST_P(SignInTest, RefusedSignInStoresNothingAndStaysSignedOut) {
  GetParam().prepare(server.store());
  server.script("POST", QString::fromLatin1(GetParam().path),
                FakeAnswer::error(401, u"invalid_credentials"_s, u"Wrong password"_s));
  makeScope();
  auto signingIn = GetParam().call(session(), server.serverUrl(), u"ada"_s, u"wrong"_s);
  // Caught by hand instead of with EXPECT_THROW, because the status and the code of the server's
  // error must reach the caller unchanged. FAIL covers the case that nothing is thrown.
  try {
    await(signingIn);
    FAIL() << "sign-in succeeded";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.statusCode(), 401);
    EXPECT_EQ(e.code(), u"invalid_credentials"_s);
  }
  ASSERT_TRUE(sessionState().loggedOut());
  // A 401 to a sign-in means a wrong password, not a session that ran out, so the state must not
  // turn to expired.
  EXPECT_FALSE(sessionState().loggedOut()->expired);
  EXPECT_EQ(storedSessionText(), std::nullopt);
  EXPECT_EQ(store->lastServerUrl(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    AllWaysIn, SignInTest,
    ::testing::Values(SignInCase{"login", "/auth/login",
                                 [](SessionController& c, QUrl u, QString n, QString p) {
                                   return c.login(u, n, p);
                                 },
                                 [](FakeStore&) {}},
                      SignInCase{"setup", "/auth/setup",
                                 [](SessionController& c, QUrl u, QString n, QString p) {
                                   return c.setup(u, n, p);
                                 },
                                 [](FakeStore& store) { store.users = Json::array(); }},
                      SignInCase{"register", "/auth/register",
                                 [](SessionController& c, QUrl u, QString n, QString p) {
                                   return c.registerUser(u, n, p);
                                 },
                                 [](FakeStore& store) {
                                   store.users = Json::array();
                                   store.registrationOpen = true;
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A keyring that refuses (or whose prompt is cancelled) fails the sign-in with its own error,
// and the session the server opened is ended there again: no device is left that nobody can use.
TEST_F(SessionTest, FailedSaveFailsTheSignInAndEndsTheSessionOnTheServer) {
  makeScope();
  // The server accepts the login and the failure comes afterwards, when the session is written.
  // That is why one login and one logout are expected, and no token is left.
  secure->setFailure(os::MemorySecureStorage::Operation::write, u"locked"_s);
  auto signingIn = session().login(server.serverUrl(), u"ada"_s, u"correct horse"_s);
  EXPECT_THROW(await(signingIn), SessionNotKeptError);
  EXPECT_TRUE(sessionState().loggedOut());
  EXPECT_EQ(store->lastServerUrl(), std::nullopt);
  EXPECT_EQ(requestsTo("POST", "/auth/login"), 1);
  EXPECT_EQ(requestsTo("POST", "/auth/logout"), 1);
  EXPECT_TRUE(server.store().tokens.isEmpty());
}

TEST_F(SessionTest, SignOutEndsTheSessionOnTheServerAndForgetsItHere) {
  makeScope();
  signIn();
  // Taken now, since the signed-out state no longer has it and the logout request is checked
  // against it.
  const QString token = sessionState().session()->token;
  // An empty list still counts as a cache entry and reads differently from none, so the nullopt
  // after the sign-out shows that the entry was removed.
  await(cache->writeTags({}));

  auto signingOut = session().logout();
  await(signingOut);

  const auto sent = server.requestsTo("POST", u"/auth/logout"_s);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token.toUtf8());
  ASSERT_TRUE(sessionState().loggedOut());
  EXPECT_FALSE(sessionState().loggedOut()->expired);
  EXPECT_EQ(sessionState().loggedOut()->lastServerUrl, server.serverUrl());
  EXPECT_EQ(storedSessionText(), std::nullopt);
  EXPECT_EQ(cache->readTags(), std::nullopt);
}

TEST_F(SessionTest, SignOutWhileUnreachableStillSignsOut) {
  makeScope();
  signIn();
  // The server drops the connection without an answer, which arrives as an ApiException with
  // status 0. The sign-out logs it once and carries on locally.
  server.script("POST", u"/auth/logout"_s, FakeAnswer::close());
  LogCapture log;

  auto signingOut = session().logout();
  await(signingOut);

  ASSERT_TRUE(sessionState().loggedOut());
  EXPECT_FALSE(sessionState().loggedOut()->expired);
  EXPECT_EQ(storedSessionText(), std::nullopt);
  EXPECT_EQ(log.count(u"Quillpost: logout request failed (ApiException(0 network_error"_s), 1)
      << log.lines().join(u'\n').toStdString();
}

TEST_F(SessionTest, SignOutWhenSignedOutSendsNothing) {
  makeScope();
  auto signingOut = session().logout();
  await(signingOut);
  EXPECT_TRUE(sessionState().loggedOut());
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SessionTest, FailedClearingIsLoggedAndStillSignsOutAndEmptiesTheCache) {
  makeScope(knownSession());
  await(cache->writeTags({}));
  // Removing the stored session fails, yet the cache must still be emptied and the state must
  // still change: one failed step may not stop the others.
  secure->setFailure(os::MemorySecureStorage::Operation::remove, u"locked"_s);
  LogCapture log;

  auto signingOut = session().logout();
  await(signingOut);

  EXPECT_TRUE(sessionState().loggedOut());
  EXPECT_EQ(cache->readTags(), std::nullopt);
  EXPECT_EQ(log.count(u"Quillpost: could not clear local data (locked)"_s), 1)
      << log.lines().join(u'\n').toStdString();
}

TEST_F(SessionTest, UnauthorizedAnswerExpiresTheSessionWithoutAskingTheServer) {
  const StoredSession restored = knownSession();
  // The scope gets the session through an override and not from the store. Without this save the
  // store would be empty from the start and the check for a removed session would prove nothing.
  await(store->save(restored));
  await(cache->writeTags({}));
  server.store().tokens.remove(restored.token);  // revoked on another device
  makeScope(restored);
  // The settings request is the one that meets the 401; no test code calls expire.
  keep(settingsProvider);

  ASSERT_TRUE(spinUntil([&] { return sessionState().loggedOut() != nullptr; }));
  EXPECT_TRUE(sessionState().loggedOut()->expired);
  EXPECT_EQ(sessionState().loggedOut()->lastServerUrl, server.serverUrl());
  EXPECT_EQ(storedSessionText(), std::nullopt);
  EXPECT_EQ(cache->readTags(), std::nullopt);
  // The server has already refused the token, so an expiry sends no logout request.
  EXPECT_EQ(requestsTo("POST", "/auth/logout"), 0);
}

TEST_F(SessionTest, ManyRefusalsAtOnceEndInOneExpiredState) {
  const StoredSession restored = knownSession();
  await(store->save(restored));
  server.store().tokens.remove(restored.token);
  makeScope(restored);
  std::vector<bool> expiredStates;
  auto sub = scope().listen(sessionProvider, [&](const SessionState& state) {
    if (state.loggedOut()) expiredStates.push_back(state.loggedOut()->expired);
  });
  keep(accountsProvider);
  keep(tagsProvider);
  keep(settingsProvider);
  keep(outboxProvider);
  keep(countsProvider);
  ASSERT_TRUE(spinUntil([&] { return sessionState().loggedOut() != nullptr; }));
  // Every other holder's refusal has come back and been taken in too.
  ASSERT_TRUE(network->settle());
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(expiredStates.empty());
  for (bool expired : expiredStates) EXPECT_TRUE(expired);
  EXPECT_TRUE(sessionState().loggedOut()->expired);
  EXPECT_EQ(storedSessionText(), std::nullopt);
  EXPECT_FALSE(scope().read(accountsProvider).hasValue());
  EXPECT_EQ(requestsTo("POST", "/auth/logout"), 0);
}

// A revoked session is refused by every holder's request at about the same time: its clean-up
// (one delete of the stored session, one failure line when that fails) runs once.
TEST_F(SessionTest, ManyRefusalsAtOnceCleanUpOnce) {
  const StoredSession restored = knownSession();
  await(store->save(restored));
  server.store().tokens.remove(restored.token);
  // A failing removal writes one log line per clean-up, which makes the number of clean-ups
  // countable.
  secure->setFailure(os::MemorySecureStorage::Operation::remove, u"locked"_s);
  LogCapture log;
  makeScope(restored);
  int signedOutValues = 0;
  auto sub = scope().listen(sessionProvider, [&](const SessionState& state) {
    if (state.loggedOut()) ++signedOutValues;
  });
  keep(accountsProvider);
  keep(tagsProvider);
  keep(settingsProvider);
  keep(outboxProvider);
  keep(countsProvider);
  ASSERT_TRUE(spinUntil([&] { return sessionState().loggedOut() != nullptr; }));
  ASSERT_TRUE(network->settle());

  // Proves that several refusals really came in. With a single request the test would pass without
  // showing that the clean-up is shared.
  EXPECT_GE(requestsTo("GET", "/accounts") + requestsTo("GET", "/tags") +
                requestsTo("GET", "/settings") + requestsTo("GET", "/outbox"),
            2);
  EXPECT_EQ(signedOutValues, 1);
  EXPECT_EQ(log.count(u"Quillpost: could not clear local data (locked)"_s), 1)
      << log.lines().join(u'\n').toStdString();
}

struct EndCase {
  const char* label;
  std::vector<bool> logouts;  // in one turn: true a sign-out, false an expiry
  // Logout requests the server should see: one if a sign-out came first, none if an expiry did.
  int logoutRequests;
  bool expired;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.label;
}

class SessionEnd : public ProvidersFixture, public testing::WithParamInterface<EndCase> {};

// The first end decides the outcome and later ones join it. A sign-out followed by an expiry gives
// one logout request and a state that is not expired; the reverse order gives no request and an
// expired state. Either way there is one state change and one clean-up.
TEST_P(SessionEnd, EndsOnceWhateverEndsItInTheSameTurn) {
  const auto& c = GetParam();
  makeScope();
  signIn();
  secure->setFailure(os::MemorySecureStorage::Operation::remove, u"locked"_s);
  LogCapture log;
  int signedOutValues = 0;
  auto sub = scope().listen(sessionProvider, [&](const SessionState& state) {
    if (state.loggedOut()) ++signedOutValues;
  });

  // The futures are collected and awaited after the loop, so that all the ends start before the
  // event loop runs again.
  std::vector<Future<void>> signingOut;
  for (bool logout : c.logouts) {
    if (logout)
      signingOut.push_back(session().logout());
    else
      session().expire();
  }
  for (auto& f : signingOut) await(f);
  // Expiries return nothing to await, so the case made of expiries alone needs this wait.
  ASSERT_TRUE(spinUntil([&] { return sessionState().loggedOut() != nullptr; }));
  ASSERT_TRUE(network->settle());

  EXPECT_EQ(signedOutValues, 1);
  EXPECT_EQ(sessionState().loggedOut()->expired, c.expired);
  EXPECT_EQ(requestsTo("POST", "/auth/logout"), c.logoutRequests);
  EXPECT_EQ(log.count(u"Quillpost: could not clear local data (locked)"_s), 1)
      << log.lines().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEnd,
    testing::Values(EndCase{"three expiries", {false, false, false}, 0, true},
                    EndCase{"two sign-outs", {true, true}, 1, false},
                    EndCase{"a sign-out, then an expiry", {true, false}, 1, false},
                    EndCase{"an expiry, then a sign-out", {false, true}, 0, true}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "two sign-outs"
      // becomes "two_sign_outs". The cast is needed because isalnum is undefined for negative char
      // values.
      std::string name = info.param.label;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Once a session has ended, the next one ends again when it is refused.
TEST_F(SessionTest, TheNextSessionExpiresAfterAnEndedOne) {
  makeScope();
  signIn();
  session().expire();
  ASSERT_TRUE(spinUntil([&] { return sessionState().loggedOut() != nullptr; }));
  // Whatever makes a session end just once has to start afresh with this sign-in; otherwise the
  // second expire would be ignored and the wait would time out.
  signIn();
  session().expire();
  ASSERT_TRUE(spinUntil([&] { return sessionState().loggedOut() != nullptr; }));
  EXPECT_TRUE(sessionState().loggedOut()->expired);
  EXPECT_EQ(storedSessionText(), std::nullopt);
}

TEST_F(SessionTest, RevokedEventStreamExpiresTheSession) {
  makeScope();
  signIn();
  // A stream closed by the server with this code counts as a refusal of the session, just like a
  // 401 to a request.
  events->closeStream(4401);
  ASSERT_TRUE(spinUntil([&] { return sessionState().loggedOut() != nullptr; }));
  EXPECT_TRUE(sessionState().loggedOut()->expired);
}

TEST_F(SessionTest, LateRefusalOfAnEarlierSessionLeavesTheNextUserSignedIn) {
  addUser(u"bob"_s);
  makeScope();
  signIn(u"ada"_s);
  // Ada's client is kept past her sign-out to play a request that comes back late.
  auto adasClient = scope().read(apiProvider);
  const QString adasToken = sessionState().session()->token;
  await(session().logout());
  signIn(u"bob"_s);

  server.store().tokens.remove(adasToken);
  auto late = adasClient->listAccounts();
  // The refusal reaches the one who called, but it belongs to Ada's token and so must not end
  // Bob's session.
  EXPECT_THROW(await(late), ApiException);
  ASSERT_TRUE(network->settle());

  ASSERT_TRUE(sessionState().session());
  EXPECT_EQ(sessionState().session()->user.username, u"bob"_s);
  EXPECT_TRUE(storedSessionText().has_value());
}

TEST_F(SessionTest, ClientsOfTheSessionFailWhileSignedOut) {
  makeScope();
  try {
    // The provider throws on the read itself, so no client without a session is ever handed out
    // here.
    scope().read(apiProvider);
    FAIL() << "an API client while signed out";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Not logged in");
  }
  EXPECT_THROW(scope().read(eventsClientProvider), StateError);
}

TEST_F(SessionTest, HolderNeedingTheClientFailsOnceWhileSignedOut) {
  makeScope();
  keep(settingsProvider);
  const auto value = scope().read(settingsProvider);
  ASSERT_TRUE(value.hasError());
  try {
    // The holder's own error may wrap that of the provider it depends on, so the cause underneath
    // is compared.
    std::rethrow_exception(state::rootCause(value.error));
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Not logged in");
  }
  // Being signed out is not a failure worth retrying, so no timer may be pending. The 2000 ms that
  // follow would cover all three pauses of the retry rule, 200 + 400 + 800 = 1400.
  EXPECT_EQ(timers.activeCount(), 0u);
  advance(2000);
  EXPECT_TRUE(scope().read(settingsProvider).hasError());
  EXPECT_TRUE(server.requests().isEmpty());
}

// A screen that is still open after sign-out may call a controller that was built signed out.
TEST_F(SessionTest, OperationsOfControllersBuiltWhileSignedOutFailWithNotLoggedIn) {
  makeScope();
  auto accounts = scope().notifier(accountsProvider);
  auto tags = scope().notifier(tagsProvider);
  auto settings = scope().notifier(settingsProvider);
  auto outbox = scope().notifier(outboxProvider);
  // The empty continuations throw away results of different types, so that every operation fits
  // the one signature Future<void>.
  const std::pair<const char*, std::function<Future<void>()>> operations[] = {
      {"refresh accounts", [&] { return accounts->refresh(); }},
      {"update account", [&] { return accounts->updateAccount(u"a"_s, {}).then([](auto&&) {}); }},
      {"delete account", [&] { return accounts->deleteAccount(u"a"_s, false); }},
      {"sync account", [&] { return accounts->syncNow(u"a"_s); }},
      {"reorder accounts", [&] { return accounts->reorder({u"a"_s}); }},
      {"create tag", [&] { return tags->create(u"n"_s, u"#000000"_s).then([](auto&&) {}); }},
      {"update tag", [&] { return tags->updateTag(u"t"_s, u"n"_s, {}).then([](auto&&) {}); }},
      {"delete tag", [&] { return tags->deleteTag(u"t"_s); }},
      {"reorder tags", [&] { return tags->reorder({u"t"_s}); }},
      {"save settings", [&] { return settings->save(Settings{}); }},
      {"retry send", [&] { return outbox->retry(u"o"_s).then([](auto&&) {}); }},
      {"cancel send", [&] { return outbox->cancel(u"o"_s).then([](auto&&) {}); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    // Called outside the EXPECT_THROW: the call itself has to return normally, and the error must
    // come through the future.
    auto result = operation();
    EXPECT_THROW(await(result), StateError);
  }
  // These three give back no future, so they have to do nothing quietly. The 1000 ms are well past
  // the 300 ms after which a scheduled counts refresh would send its request.
  accounts->upsert(Account{});
  outbox->upsert(OutboxItem{});
  scope().notifier(countsProvider)->scheduleRefresh();
  advance(1000);
  EXPECT_FALSE(scope().read(accountsProvider).hasValue());
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SessionTest, EveryClientOfTheScopeSharesOneHttpClient) {
  makeScope();
  auto first = scope().read(httpClientProvider);
  signIn();
  // The fixture attaches its network probe to this client once, in makeScope, so a client replaced
  // at sign-in would also escape the probe.
  EXPECT_EQ(scope().read(httpClientProvider), first);
  await(session().logout());
  signIn();
  EXPECT_EQ(scope().read(httpClientProvider), first);
}

TEST_F(SessionTest, SessionChangeBuildsTheClientsAnewAndClosesTheOldStream) {
  addUser(u"bob"_s);
  makeScope();
  signIn(u"ada"_s);
  auto adasApi = scope().read(apiProvider);
  // Kept beyond the sign-out so the old stream can still be asked whether it was closed.
  auto adasEvents = scope().read(eventsClientProvider);
  await(session().logout());
  EXPECT_TRUE(adasEvents->isClosed());
  signIn(u"bob"_s);
  EXPECT_NE(scope().read(apiProvider), adasApi);
  EXPECT_NE(scope().read(eventsClientProvider), adasEvents);
  EXPECT_FALSE(scope().read(eventsClientProvider)->isClosed());
}

TEST_F(SessionTest, ConnectionStateFollowsTheEventStream) {
  makeScope();
  signIn();
  keep(eventsConnectionProvider);
  // Connected must be seen first, or a Disconnected from before the stream opened could satisfy
  // the second wait. There may be no value yet, hence the hasData test before the dereference.
  ASSERT_TRUE(spinUntil([&] {
    const auto value = scope().read(eventsConnectionProvider);
    return value.hasData() && *value.value == EventsConnectionState::Connected;
  }));
  events->dropStream();
  ASSERT_TRUE(spinUntil([&] {
    return *scope().read(eventsConnectionProvider).value == EventsConnectionState::Disconnected;
  }));
}

}  // namespace
}  // namespace qp::test
