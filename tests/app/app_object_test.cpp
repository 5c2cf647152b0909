// The application object's reactions to links, the window's lifecycle and the session.
#include "app_fixture.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/events_providers.h"
#include "core/providers/local_state.h"
#include "features/mailbox/list_queries.h"
#include "features/mailbox/mail_actions.h"
#include "platform/ui/messenger.h"
#include "platform/ui/theme_controller.h"

#include <QCoreApplication>
#include <QStackedWidget>

namespace qp {
namespace {

class AppObjectTest : public test::AppFixture {
 protected:
  // Signed in with the accounts loaded once, and the request log empty.
  void startSignedIn() {
    // The session must be in the secure store before start(), which is when the runtime is
    // prepared from it.
    storeSession(QStringLiteral("tok-1"));
    start();
    auto loading = scope().future(accountsProvider);
    test::await(loading);
    // Everything the start sent has been answered and taken in.
    ASSERT_TRUE(network->settle());
    // The server logs what arrived and the probe what the client sent, so both are emptied for
    // counts to begin at zero.
    server.clearRequests();
    network->clear();
  }
  int accountLoads() const { return server.requestsTo("GET", QStringLiteral("/accounts")).size(); }
  int accountRequestsSent() const { return network->sent("GET", QStringLiteral("/accounts")); }
  void link(const char* text) {
    scope().read(deepLinksProvider)->publish(QUrl(QString::fromLatin1(text)));
  }
};

struct LinkCase {
  const char* link;
  const char* snack;  // null: the link is dropped
};

// Scheme and host must both match: the fourth link has the right host under https, the fifth the
// right scheme with another host, and both are dropped. An error parameter marks a failure even
// when its value is empty, which gives the text with "()"; %20 is decoded before it is shown.
const LinkCase kLinks[] = {
    {"quillpost://oauth-complete?accountId=acc_1", "Account connected"},
    {"quillpost://oauth-complete?error=denied%20by%20user",
     "Could not connect the account (denied by user)"},
    {"quillpost://oauth-complete?error=", "Could not connect the account ()"},
    {"https://oauth-complete/?error=x", nullptr},
    {"quillpost://elsewhere?error=x", nullptr},
};

TEST_F(AppObjectTest, OAuthLinksWhileSignedInRefreshTheAccountsAndSaySo) {
  startSignedIn();
  for (const auto& c : kLinks) {
    // A snack bar left from the previous link would hold the next notice back in the queue, so
    // each case starts with none.
    app->messenger()->clearAll();
    server.clearRequests();
    network->clear();
    link(c.link);
    if (c.snack) {
      // A failed connection reloads the accounts too: both kinds of answered link expect one load.
      ASSERT_TRUE(test::spinUntil([&] { return accountLoads() == 1; })) << c.link;
      EXPECT_EQ(app->messenger()->currentSnackText(), QString::fromLatin1(c.snack)) << c.link;
    } else {
      // A dropped link gives nothing to wait for, so the check lets the network settle and then
      // looks for zero requests on both sides.
      ASSERT_TRUE(network->settle()) << c.link;
      EXPECT_EQ(accountRequestsSent(), 0) << c.link;
      EXPECT_EQ(accountLoads(), 0) << c.link;
      EXPECT_EQ(app->messenger()->currentSnackText(), QString()) << c.link;
    }
  }
}

TEST_F(AppObjectTest, ANoticeOfALinkWaitsForTheSnackBarOnScreen) {
  startSignedIn();
  app->messenger()->showSnack(ui::SnackSpec{.text = QStringLiteral("Archived")});
  link("quillpost://oauth-complete?accountId=acc_1");
  ASSERT_TRUE(test::spinUntil([&] { return app->messenger()->waitingSnacks() == 1; }));
  EXPECT_EQ(app->messenger()->currentSnackText(), u"Archived");
}

TEST_F(AppObjectTest, ABannerPushesThePagesDownInsteadOfCoveringThem) {
  startSignedIn();
  app->resize(1000, 700);
  auto* pages = app->findChild<QStackedWidget*>();
  ASSERT_NE(pages, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(pages->geometry().top(), 0);
  app->messenger()->showBanner(ui::BannerSpec{.text = QStringLiteral("Couldn\u2019t send")});
  QWidget* banner = app->messenger()->bannerArea();
  ASSERT_TRUE(test::spinUntil([&] { return banner->isVisible() && banner->height() > 0; }));
  // QRect's bottom() is top + height - 1, so a banner 48 pixels high from 0 ends at row 47 and the
  // pages begin at 48.
  ASSERT_TRUE(test::spinUntil(
      [&] { return pages->geometry().top() == banner->geometry().bottom() + 1; }));
  // The lower edge stays on the window's, so the pages get shorter instead of sliding out below.
  EXPECT_EQ(pages->geometry().bottom(), app->rect().bottom());
  app->messenger()->clearBanners();
  EXPECT_TRUE(test::spinUntil([&] { return pages->geometry().top() == 0; }));
}

TEST_F(AppObjectTest, LinksAndTheLifecycleDoNothingWhileSignedOut) {
  start();
  for (const auto& c : kLinks) link(c.link);
  // Two rounds, because the first resumed may count as the window's start and not as a return.
  for (auto state :
       {AppLifecycle::hidden, AppLifecycle::resumed, AppLifecycle::hidden, AppLifecycle::resumed})
    app->lifecycleChanged(state);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(network->sent(), 0);
  EXPECT_TRUE(server.requests().isEmpty());
  // exists() asks without building the client, where a read would create it.
  EXPECT_FALSE(scope().exists(eventsClientProvider));
  EXPECT_EQ(app->messenger()->currentSnackText(), QString());
}

TEST_F(AppObjectTest, ComingBackRefreshesTheAccountsQuietly) {
  startSignedIn();
  // The window's first activation is the start, not a return.
  app->lifecycleChanged(AppLifecycle::hidden);
  app->lifecycleChanged(AppLifecycle::resumed);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(accountRequestsSent(), 0);
  // This round follows the start, so it counts as a return and brings one load; the first round
  // brought none.
  app->lifecycleChanged(AppLifecycle::inactive);
  app->lifecycleChanged(AppLifecycle::hidden);
  app->lifecycleChanged(AppLifecycle::resumed);
  EXPECT_TRUE(test::spinUntil([&] { return accountLoads() == 1; }));
  EXPECT_TRUE(scope().exists(eventsClientProvider));
}

TEST_F(AppObjectTest, SigningOutClearsTheMessengerAndTheDownloads) {
  startSignedIn();
  app->messenger()->showSnack(ui::SnackSpec{.text = QStringLiteral("Archived")});
  app->messenger()->showSnack(ui::SnackSpec{.text = QStringLiteral("Waiting")});
  ASSERT_TRUE(QDir().mkpath(downloadsFolder() + u"/456"));
  QFile opened(downloadsFolder() + u"/456/invoice.pdf");
  ASSERT_TRUE(opened.open(QIODevice::WriteOnly));
  opened.close();

  auto signingOut = scope().notifier(sessionProvider)->logout();
  test::await(signingOut);
  EXPECT_EQ(location(), u"/login");
  EXPECT_EQ(app->messenger()->currentSnackText(), QString());
  EXPECT_EQ(app->messenger()->waitingSnacks(), 0);
  // The folder may be emptied after logout returns, so this is polled, while the route and the
  // messenger are checked at once.
  EXPECT_TRUE(test::spinUntil([&] { return !QFile::exists(opened.fileName()); }));
  EXPECT_EQ(server.requestsTo("POST", QStringLiteral("/auth/logout")).size(), 1);
}

TEST_F(AppObjectTest, EverySessionStartsWithoutUndoAndWithoutAnAccountFilter) {
  startSignedIn();
  scope().notifier(inboxAccountFilterProvider)->toggle(QStringLiteral("acc_1"));
  // An empty entry is enough, as the test only asks whether the controller holds one.
  scope().notifier(undoControllerProvider)->record(std::make_shared<const UndoEntry>());
  auto signingOut = scope().notifier(sessionProvider)->logout();
  test::await(signingOut);
  // Nothing is waited for here: filter and undo must be reset by the time logout has been awaited.
  EXPECT_TRUE(scope().read(inboxAccountFilterProvider).isEmpty());
  EXPECT_EQ(scope().read(undoControllerProvider), nullptr);
}

TEST_F(AppObjectTest, TheWindowFollowsTheThemeOfThePreferencesOncePerTurn) {
  start();
  EXPECT_FALSE(app->themeController()->isDark());
  int applied = 0;
  QObject::connect(app->themeController(), &ui::ThemeController::themeChanged, app.get(),
                   [&applied] { ++applied; });
  const auto setMode = [this](ThemeMode mode) {
    scope().notifier(prefsProvider)->update([mode](const AppPrefs& prefs) {
      AppPrefs next = prefs;
      next.themeMode = mode;
      return next;
    });
  };
  // Light, dark, light and dark again in one turn: one change of the look, to the last mode.
  setMode(ThemeMode::dark);
  setMode(ThemeMode::light);
  setMode(ThemeMode::dark);
  // The three updates above leave their theme change queued; running the queue applies the last
  // mode, so themeChanged fires once and not three times.
  FakeTimerService::runQueued();
  EXPECT_TRUE(app->themeController()->isDark());
  EXPECT_TRUE(ui::activeTheme().isDark());
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(app->findChildren<QWidget*>(QStringLiteral("qpCrossFade")).size(), 1);
}

}  // namespace
}  // namespace qp
