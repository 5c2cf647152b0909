// The application object gives each signed-in session its send-failure notices and connects them
// to the desktop notifications.
#include "app_fixture.h"
#include "features/compose/send_failure_notices.h"
#include "features/notifications/notification_service.h"
#include "platform/ui/messenger.h"

#include <QPushButton>
#include <QTest>

namespace qp {
namespace {

using namespace Qt::StringLiterals;

class AppSendFailuresTest : public test::AppFixture {
 protected:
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
  QString bannerName() const {
    QWidget* banner = app->messenger()->currentBannerWidget();
    return banner ? banner->objectName() : QString();
  }
  QStringList announced() {
    return scope().read(sharedPreferencesProvider)->getStringList(SendFailureNotices::storeKey).value_or(QStringList());
  }
};

TEST_F(AppSendFailuresTest, AFailureWhileBehindGetsBannerAndDesktopNotificationOnce) {
  start();
  app->lifecycleChanged(AppLifecycle::hidden);
  signIn();
  ASSERT_TRUE(test::spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  ASSERT_TRUE(test::spinUntil([&] { return notifications->onScreen.size() == 1; }));
  EXPECT_EQ(announced(), QStringList{u"out_1"_s});

  // Retry from the banner withdraws the desktop notification.
  QWidget* banner = app->messenger()->currentBannerWidget();
  for (QPushButton* b : banner->findChildren<QPushButton*>())
    if (b->text() == u"Retry"_s) QTest::mouseClick(b, Qt::LeftButton);
  ASSERT_TRUE(test::spinUntil([&] { return notifications->onScreen.isEmpty(); }));
  EXPECT_EQ(notifications->shows.size(), 1);
}

TEST_F(AppSendFailuresTest, SigningOutEndsTheNoticesAndTheirBanner) {
  start();
  app->lifecycleChanged(AppLifecycle::resumed);
  signIn();
  ASSERT_TRUE(test::spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  EXPECT_TRUE(notifications->shows.isEmpty());  // in front: the banner is enough
  test::await(scope().notifier(sessionProvider)->logout());
  ASSERT_TRUE(test::spinUntil([&] { return app->messenger()->currentBannerWidget() == nullptr; }));
  // Signed in again, the same failure was told already.
  signIn();
  QCoreApplication::processEvents();
  EXPECT_EQ(app->messenger()->currentBannerWidget(), nullptr);
}

}  // namespace
}  // namespace qp
