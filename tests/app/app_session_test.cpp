// The application object while signed in: what a return to the window and a change of session
// do to the accounts, the event stream and the messenger.
#include "app_fixture.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/events_providers.h"
#include "core/providers/local_state.h"
#include "fakeserver/fake_events.h"
#include "platform/ui/messenger.h"

namespace qp {
namespace {

using namespace Qt::StringLiterals;

class AppSessionTest : public test::AppFixture {
 protected:
  int accountLoads() const { return server.requestsTo("GET", u"/accounts"_s).size(); }
  // Every answer in flight has arrived and the work it queued has run.
  void settle() { ASSERT_TRUE(network->settle()); }
  // The host reports the start: the window shown and active.
  void windowShown() {
    app->lifecycleChanged(AppLifecycle::inactive);
    app->lifecycleChanged(AppLifecycle::resumed);
  }
  void signIn() {
    auto signingIn = scope().notifier(sessionProvider)
                         ->login(server.serverUrl(), u"alice"_s, u"correct horse"_s);
    test::await(signingIn);
  }

  test::FakeEvents events{server};
};

struct ReturnCase {
  const char* label;
  bool cachedAccounts;
  bool byLink;  // the OAuth link instead of a return to the window
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
  *os << c.label;
}

class AccountsOnReturn : public AppSessionTest, public testing::WithParamInterface<ReturnCase> {
 protected:
  void SetUp() override {
    AppSessionTest::SetUp();
    // The shell's sidebar and the list page's rows read the accounts; a plain shell with a bare
    // page leaves the return as the first reader.
    pages.shell = {};
    pages.list = [](state::Scope&, const nav::RouteState&, const MessageQuery&) {
      return new QWidget;
    };
  }
};

// Nothing has read the accounts yet: the read that refreshes them also builds them, and that
// build is the one load.
TEST_P(AccountsOnReturn, AskTheServerOnceWhenNothingHadLoadedThem) {
  const auto& c = GetParam();
  storeSession(u"tok-1"_s);
  start();
  windowShown();
  if (c.cachedAccounts) test::await(scope().read(jsonCacheProvider)->writeAccounts({}));
  settle();
  ASSERT_FALSE(scope().exists(accountsProvider));
  ASSERT_EQ(accountLoads(), 0);

  if (c.byLink) {
    scope().read(deepLinksProvider)->publish(QUrl(u"quillpost://oauth-complete?accountId=a"_s));
  } else {
    app->lifecycleChanged(AppLifecycle::hidden);
    app->lifecycleChanged(AppLifecycle::resumed);
  }
  ASSERT_TRUE(test::spinUntil([&] { return accountLoads() >= 1; }));
  settle();
  EXPECT_EQ(accountLoads(), 1);

  // Once loaded, every return asks again.
  app->lifecycleChanged(AppLifecycle::inactive);
  app->lifecycleChanged(AppLifecycle::resumed);
  EXPECT_TRUE(test::spinUntil([&] { return accountLoads() == 2; }));
}

INSTANTIATE_TEST_SUITE_P(
    Returns, AccountsOnReturn,
    testing::Values(ReturnCase{"return_without_cache", false, false},
                    ReturnCase{"return_with_cache", true, false},
                    ReturnCase{"link_without_cache", false, true},
                    ReturnCase{"link_with_cache", true, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The host's hide and return reach the session's event stream: a stream that dropped while the
// window was away opens again at once on return, without waiting for its back-off.
TEST_F(AppSessionTest, AReturnReopensTheDroppedEventStreamAtOnce) {
  storeSession(u"tok-1"_s);
  start();
  windowShown();
  auto client = scope().read(eventsClientProvider);
  ASSERT_TRUE(events.waitForConnections(1));
  ASSERT_TRUE(test::spinUntil(
      [&] { return client->connectionState() == EventsConnectionState::Connected; }));

  app->lifecycleChanged(AppLifecycle::hidden);
  events.dropStream();
  ASSERT_TRUE(test::spinUntil(
      [&] { return client->connectionState() != EventsConnectionState::Connected; }));
  settle();
  EXPECT_EQ(events.connections(), 1) << "the back-off has not run out: fake time stands still";

  app->lifecycleChanged(AppLifecycle::resumed);
  EXPECT_TRUE(events.waitForConnections(2));
  EXPECT_TRUE(test::spinUntil(
      [&] { return client->connectionState() == EventsConnectionState::Connected; }));
}

// A short absence with the stream up changes nothing on the stream: no reconnection, no
// refresh of what the stream keeps current (only the accounts, which every return refreshes).
TEST_F(AppSessionTest, AShortAbsenceKeepsTheStream) {
  storeSession(u"tok-1"_s);
  start();
  windowShown();
  auto loading = scope().future(accountsProvider);
  test::await(loading);
  auto client = scope().read(eventsClientProvider);
  ASSERT_TRUE(events.waitForConnections(1));
  settle();
  server.clearRequests();

  app->lifecycleChanged(AppLifecycle::hidden);
  app->lifecycleChanged(AppLifecycle::resumed);
  ASSERT_TRUE(test::spinUntil([&] { return accountLoads() == 1; }));
  settle();
  EXPECT_EQ(events.connections(), 1);
  EXPECT_EQ(client->connectionState(), EventsConnectionState::Connected);
  EXPECT_EQ(accountLoads(), 1);
}

enum class Change { signIn, signOut, expiry };

class MessengerOnSessionChange : public AppSessionTest,
                                 public testing::WithParamInterface<Change> {};

// Every change of the session removes the banners, the one on screen and those waiting, and
// the snack bars.
TEST_P(MessengerOnSessionChange, RemovesEveryBannerAndSnackBar) {
  const Change change = GetParam();
  if (change != Change::signIn) storeSession(u"tok-1"_s);
  start();
  const bool signedIn = scope().read(sessionProvider).isLoggedIn();
  ui::Messenger& messenger = *app->messenger();
  messenger.showBanner({.text = u"Account needs attention"_s});
  messenger.showBanner({.text = u"Waiting banner"_s});
  messenger.showSnack({.text = u"Archived"_s});
  messenger.showSnack({.text = u"Waiting snack bar"_s});
  ASSERT_NE(messenger.currentBannerWidget(), nullptr);

  switch (change) {
    case Change::signIn:
      signIn();
      break;
    case Change::signOut: {
      auto signingOut = scope().notifier(sessionProvider)->logout();
      test::await(signingOut);
      break;
    }
    case Change::expiry:
      scope().notifier(sessionProvider)->expire();
      break;
  }
  ASSERT_TRUE(test::spinUntil(
      [&] { return scope().read(sessionProvider).isLoggedIn() != signedIn; }));
  settle();
  EXPECT_EQ(messenger.currentBannerWidget(), nullptr);
  EXPECT_EQ(messenger.currentSnackText(), QString());
  EXPECT_EQ(messenger.waitingSnacks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, MessengerOnSessionChange,
                         testing::Values(Change::signIn, Change::signOut, Change::expiry),
                         [](const auto& info) {
                           switch (info.param) {
                             case Change::signIn:
                               return std::string("sign_in");
                             case Change::signOut:
                               return std::string("sign_out");
                             case Change::expiry:
                               break;
                           }
                           return std::string("expiry");
                         });

}  // namespace
}  // namespace qp
