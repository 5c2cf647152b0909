// The application object gives each signed-in session its send-failure notices and connects them
// to the desktop notifications.
#include "app_fixture.h"
#include "features/compose/send_failure_notices.h"
#include "core/providers/local_state.h"
#include "core/theme/quillpost_theme.h"
#include "features/notifications/notification_service.h"
#include "helpers/screenshot.h"
#include "platform/ui/messenger.h"

#include <QPushButton>
#include <QTest>

namespace qp {
namespace {

using namespace Qt::StringLiterals;

class AppSendFailuresTest : public test::AppFixture {
 protected:
  // The base must run first: it starts the server and adds the user. The failed message then sits
  // in the outbox before anyone signs in, so a sign-in finds it already there.
  void SetUp() override {
    AppFixture::SetUp();
    server.store().outbox.push_back({{"id", "out_1"},
                                     {"accountId", "acc_1"},
                                     {"status", "failed"},
                                     {"sendAt", "2024-05-01T09:30:00.000Z"},
                                     {"sentAt", nullptr},
                                     {"error", "Mailbox full"},
                                     {"to", Json::array()},
                                     {"cc", Json::array()},
                                     {"bcc", Json::array()},
                                     {"subject", "Invoice"},
                                     {"createdAt", "2024-05-01T09:00:00.000Z"}});
  }
  void signIn() {
    test::await(scope().notifier(sessionProvider)
                    ->login(server.serverUrl(), u"alice"_s, u"correct horse"_s));
    ASSERT_TRUE(network->settle());
  }
  // The name ends in the outbox id, as in send-failure-out_1. With no banner it is empty, so tests
  // can poll it before one appears.
  QString bannerName() const {
    QWidget* banner = app->messenger()->currentBannerWidget();
    return banner ? banner->objectName() : QString();
  }
  // Ids of failures already told, from the preferences; a key never written reads as an empty
  // list.
  QStringList announced() {
    return scope().read(sharedPreferencesProvider)->getStringList(SendFailureNotices::storeKey).value_or(QStringList());
  }
};

TEST_F(AppSendFailuresTest, AFailureWhileBehindGetsBannerAndDesktopNotificationOnce) {
  start();
  // Set before signing in, so that the notices find the window behind when they first meet the
  // failure.
  app->lifecycleChanged(AppLifecycle::hidden);
  signIn();
  ASSERT_TRUE(test::spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  ASSERT_TRUE(test::spinUntil([&] { return notifications->onScreen.size() == 1; }));
  EXPECT_EQ(announced(), QStringList{u"out_1"_s});

  // Retry from the banner withdraws the desktop notification.
  QWidget* banner = app->messenger()->currentBannerWidget();
  // If no button bears this text nothing is clicked, and the wait below fails.
  for (QPushButton* b : banner->findChildren<QPushButton*>())
    if (b->text() == u"Retry"_s) QTest::mouseClick(b, Qt::LeftButton);
  ASSERT_TRUE(test::spinUntil([&] { return notifications->onScreen.isEmpty(); }));
  // onScreen shrinks on withdrawal while shows keeps the whole history, so 1 here means the retry
  // brought no second notification.
  EXPECT_EQ(notifications->shows.size(), 1);
}

// The banner is drawn in the error-container roles of either theme, straight onto the page
// below it: no line between them.
TEST_F(AppSendFailuresTest, TheBannerTakesTheErrorContainerColoursOfEachTheme) {
  start({1000, 720});
  app->lifecycleChanged(AppLifecycle::resumed);
  signIn();
  ASSERT_TRUE(test::spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  for (const auto& [mode, name] : {std::pair(ThemeMode::light, "light"),
                                   std::pair(ThemeMode::dark, "dark")}) {
    SCOPED_TRACE(name);
    // The init capture copies the structured binding, which some compilers don't let a lambda
    // capture by name.
    scope().notifier(prefsProvider)->update([mode = mode](const AppPrefs& prefs) {
      AppPrefs next = prefs;
      next.themeMode = mode;
      return next;
    });
    QCoreApplication::processEvents();
    const ui::Theme& theme =
        mode == ThemeMode::dark ? QuillpostTheme::dark() : QuillpostTheme::light();
    QWidget* banner = app->messenger()->currentBannerWidget();
    ASSERT_NE(banner, nullptr);
    // The picture is of the whole window, so the banner's corner is mapped to window coordinates.
    // Using them as pixel positions holds at a device pixel ratio of 1.
    const QPoint at = banner->mapTo(app.get(), QPoint(0, 0));
    QImage shot;
    // The change of theme cross-fades: wait until the new look is all there is.
    EXPECT_TRUE(test::spinUntil([&] {
      shot = app->grab().toImage();
      return shot.pixelColor(at + QPoint(banner->width() / 2, 4)) == theme.colors.errorContainer;
    }));
    // Rows 0 to height - 1 belong to the banner, so the offset of its height is the first row
    // under it: row 48 for a banner of 48.
    const QColor below = shot.pixelColor(at + QPoint(banner->width() / 2, banner->height()));
    EXPECT_NE(below, theme.colors.outlineVariant);
    EXPECT_NE(below, theme.colors.outline);
    EXPECT_NE(below, theme.colors.secondary);  // no focus ring framing the page below
    EXPECT_FALSE(test::writeScreenshot(app.get(), QStringLiteral("send-failure-banner-") +
                                                      QString::fromLatin1(name))
                     .isEmpty());
  }
}

TEST_F(AppSendFailuresTest, SigningOutEndsTheNoticesAndTheirBanner) {
  start();
  app->lifecycleChanged(AppLifecycle::resumed);
  signIn();
  ASSERT_TRUE(test::spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  EXPECT_TRUE(notifications->shows.isEmpty());  // in front: the banner is enough
  // The id stays in the preferences across the sign-out, which is why the second sign-in shows no
  // banner.
  test::await(scope().notifier(sessionProvider)->logout());
  ASSERT_TRUE(test::spinUntil([&] { return app->messenger()->currentBannerWidget() == nullptr; }));
  // Signed in again, the same failure was told already.
  signIn();
  // Gives a banner still queued the chance to appear; without this the check could pass too early.
  QCoreApplication::processEvents();
  EXPECT_EQ(app->messenger()->currentBannerWidget(), nullptr);
}

}  // namespace
}  // namespace qp
