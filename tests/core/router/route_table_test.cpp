/*
 * Checks which page and location the router ends on for a given session and path. The page
 * builders are replaced by ones that return labels named after their route and arguments, so a
 * test compares one string to see both which builder ran and what it was given. Each fixture test
 * calls makeScope first, which wires preferences, session and pages into a scope and attaches the
 * router to a widget; it then navigates or changes the session and reads the location and the
 * shown name. The redirect rule is also tested alone, without a scope.
 */
#include "core/router/route_table.h"

#include "core/models/json.h"

#include "core/providers/local_state.h"
#include "core/providers/retry_policy.h"
#include "core/providers/session_providers.h"
#include "fakeserver/fake_server.h"
#include "helpers/await.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/memory_secure_storage.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTemporaryDir>

namespace qp {
namespace {

// A page that names what it shows.
QWidget* page(const QString& name) {
  // Created without a parent, so whoever receives the page has to take ownership.
  auto* label = new QLabel(name);
  label->setObjectName(name);
  return label;
}

// The names built here are the strings the tests expect, so a change of format has to be made in
// both places.
RoutePages pagesThatNameThemselves() {
  RoutePages pages;
  const auto named = [](const char* name) {
    // Keeps just the pointer, which is enough because the names passed in are string literals. A
    // route with an id adds it after a colon, as in "message:m/1"; one without shows the bare
    // name.
    return [name](state::Scope&, const nav::RouteState& s) {
      const QString id = s.params.value(QStringLiteral("id"));
      return page(QString::fromLatin1(name) + (id.isEmpty() ? QString() : u':' + id));
    };
  };
  pages.login = named("login");
  pages.list = [](state::Scope&, const nav::RouteState&, const MessageQuery& query) {
    // "list <view> <account ids> <tag id>"
    QStringList accounts(query.accountIds.begin(), query.accountIds.end());
    // With no account ids the middle part is empty and leaves two spaces in a row, as in "list
    // flagged  -". The dash stands for no tag.
    return page(u"list " + QLatin1StringView(wireName(query.view)) + u' ' + accounts.join(u',') +
                u' ' + query.tagId.value_or(QStringLiteral("-")));
  };
  pages.search = [](state::Scope&, const nav::RouteState& s) {
    return page(u"search:" + s.query.value(QStringLiteral("q")));
  };
  pages.message = named("message");
  pages.compose = [](state::Scope&, const ComposeArgs& args) {
    // Arguments equal to a default ComposeArgs count as a new message, which is also what a plain
    // visit to the compose path is expected to give.
    return page(args == ComposeArgs{} ? QStringLiteral("compose new")
                                      : u"compose " + args.messageId.value_or(QString()));
  };
  pages.settings = named("settings");
  pages.accounts = named("accounts");
  pages.addAccount = named("add account");
  pages.editAccount = named("edit account");
  pages.rules = named("rules");
  return pages;
}

// Holds everything a router needs for one test. The router doesn't exist until makeScope has run.
class RouteTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // server.
    ASSERT_TRUE(server.start());
    server.store().users.push_back({{"id", "usr_1"},
                                    {"username", "alice"},
                                    {"createdAt", "2024-05-01T09:30:00.000Z"},
                                    {"password", "secret"}});
  }

  // Without a restored session the test starts signed out. The fixture owns the returned scope.
  state::Scope& makeScope(std::optional<QString> lastLocation,
                          std::optional<StoredSession> restored = std::nullopt) {
    prefs = test::await(PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json"))));
    // Written before the router is read below, because a signed-in start is expected to open at
    // this location.
    if (lastLocation)
      test::await(prefs->setString(QStringLiteral("prefs.lastLocation"), *lastLocation));
    store = std::make_shared<SecureSessionStore>(prefs, secure, [] { return ready(); });
    scope = std::make_unique<state::Scope>(
        std::vector<state::Override>{
            sharedPreferencesProvider.overrideWithValue(prefs),
            sessionStoreProvider.overrideWithValue(store),
            initialSessionProvider.overrideWithValue(restored),
            routePagesProvider.overrideWithValue(
                std::make_shared<const RoutePages>(pagesThatNameThemselves()))},
        retryPolicy, &timers);
    router = scope->read(routerProvider);
    router->attach(&host);
    return *scope;
  }

  // Passed to makeScope as the restored session, it starts a test signed in without a login
  // request.
  StoredSession session() const {
    return StoredSession{server.serverUrl(), QStringLiteral("token-1"),
                         User{QStringLiteral("usr_1"), QStringLiteral("alice"), {}}};
  }

  // Gives an empty string when there is no top page. Call makeScope first, since the router is
  // null until then.
  QString shown() const { return router->topPage() ? router->topPage()->objectName() : QString(); }

  QTemporaryDir dir;
  test::FakeServer server;
  // Declared before the scope, which is given its address: members are destroyed in reverse order,
  // so the timers outlive the scope.
  FakeTimerService timers;
  std::shared_ptr<os::MemorySecureStorage> secure = std::make_shared<os::MemorySecureStorage>();
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<SessionStore> store;
  std::unique_ptr<state::Scope> scope;
  std::shared_ptr<nav::Router> router;
  QStackedWidget host;
};

TEST_F(RouteTableTest, ASignedOutStartAtARememberedListEndsOnSignInThenOnTheInbox) {
  // Signed out, the remembered tag list gives way to the sign-in page.
  auto& s = makeScope(QStringLiteral("/tag/t1"));
  EXPECT_EQ(router->location().toString(), u"/login");
  EXPECT_EQ(shown(), u"login");
  auto signingIn =
      s.notifier(sessionProvider)
          ->login(server.serverUrl(), QStringLiteral("alice"), QStringLiteral("secret"));
  test::await(signingIn);
  // Whatever was remembered, a sign-in arrives at the inbox.
  EXPECT_EQ(router->location().toString(), Routes::inbox);
  EXPECT_EQ(scope->read(routerProvider), router);  // the same router, never rebuilt
}

TEST_F(RouteTableTest, ASignedInStartOpensTheRememberedLocation) {
  makeScope(QStringLiteral("/tag/t1"), session());
  EXPECT_EQ(router->location().toString(), u"/tag/t1");
  // A signed-in user is sent from the sign-in page to the inbox, not back to the remembered tag.
  // The bare "/" leads there too.
  router->go(Routes::login);
  EXPECT_EQ(router->location().toString(), Routes::inbox);
  router->go(QStringLiteral("/"));
  EXPECT_EQ(router->location().toString(), Routes::inbox);
}

TEST_F(RouteTableTest, ExpiryOnAPageOutsideTheShellMovesToSignInAtOnce) {
  auto& s = makeScope(std::nullopt, session());
  // Detached because the test doesn't wait for the pushed page to give a result.
  router->push(QStringLiteral("/settings/rules")).detach();
  EXPECT_EQ(shown(), u"rules");
  s.notifier(sessionProvider)->expire();
  // The session may change a little after expire returns, so the test waits for that. It doesn't
  // wait again for the router, which must have moved by then.
  ASSERT_TRUE(test::spinUntil([&] { return !s.read(sessionProvider).isLoggedIn(); }));
  EXPECT_EQ(router->location().toString(), u"/login");
  EXPECT_EQ(shown(), u"login");
  // The pages below must be gone as well, or going back from sign-in would reveal a signed-in
  // page.
  EXPECT_FALSE(router->canPop());
}

TEST_F(RouteTableTest, EveryRouteShowsItsPage) {
  makeScope(std::nullopt, session());
  const std::pair<const char*, const char*> cases[] = {
      {"/view/flagged", "list flagged  -"},
      // An unknown view is the inbox.
      {"/view/nonsense", "list inbox  -"},
      {"/tag/a%2Fb", "list all  a/b"},
      {"/account/acc_1", "list inbox acc_1 -"},
      {"/search?q=from%3Abob+%26+alice", "search:from:bob & alice"},
      {"/message/m%2F1", "message:m/1"},
      {"/compose", "compose new"},
      {"/settings/accounts", "accounts"},
      // "add" wins over an account of that id.
      {"/settings/accounts/add", "add account"},
      {"/settings/accounts/acc_1", "edit account:acc_1"},
  };
  // One router serves all the cases, so each location is opened from the previous page. Ids and
  // queries arrive decoded: "a%2Fb" as "a/b", and "+%26+" as " & ".
  for (const auto& [location, name] : cases) {
    router->go(QString::fromLatin1(location));
    EXPECT_EQ(shown().toStdString(), name) << location;
  }
}

TEST_F(RouteTableTest, ComposeTakesItsArgumentFromTheRoute) {
  makeScope(std::nullopt, session());
  // The message id travels in the argument object, not in the path, so the page can name "m7"
  // although the location carries no id.
  router->push(Routes::compose,
               ComposeArgs{.mode = ComposeMode::reply, .messageId = QStringLiteral("m7")})
      .detach();
  EXPECT_EQ(shown(), u"compose m7");
}

// The rule needs just the signed-in flag and the matched path. An empty result means stay: signed
// in, that holds for the rules page but not for sign-in; signed out, it is the other way round for
// the sign-in page.
TEST(SessionRedirect, FollowsTheSession) {
  const auto at = [](const char* path) {
    nav::RouteState state;
    state.matchedPath = QString::fromLatin1(path);
    return state;
  };
  EXPECT_EQ(sessionRedirect(true, at("/login")), Routes::inbox);
  EXPECT_EQ(sessionRedirect(true, at("/settings/rules")), std::nullopt);
  EXPECT_EQ(sessionRedirect(false, at("/login")), std::nullopt);
  EXPECT_EQ(sessionRedirect(false, at("/view/inbox")), Routes::login);
  EXPECT_EQ(sessionRedirect(false, at("/")), Routes::login);
}

}  // namespace
}  // namespace qp
