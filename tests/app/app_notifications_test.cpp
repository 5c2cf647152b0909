// The application object runs the notification service exactly while someone is signed in, and
// tells it whether the window is in front.
#include "app_fixture.h"
#include "fakeserver/fake_events.h"
#include "features/notifications/notification_service.h"

namespace qp {
namespace {

using namespace Qt::StringLiterals;

class AppNotificationsTest : public test::AppFixture {
 protected:
  NotificationService& service() { return *scope().read(notificationServiceProvider); }
  // The waits run in this order so that a test can send an event right after signing in: an event
  // sent before the stream is connected could find no receiver.
  void signIn() {
    test::await(scope().notifier(sessionProvider)
                    ->login(server.serverUrl(), u"alice"_s, u"correct horse"_s));
    ASSERT_TRUE(test::spinUntil([&] { return service().isStarted(); }));
    ASSERT_TRUE(events.waitForConnections(1));
    ASSERT_TRUE(network->settle());
  }
  void newMail(const QString& id) {
    const Json message = test::FakeStore::messageJson(id, {{"location", "inbox"}});
    events.sendEvent({{"type", "message.created"},
                      {"data", {{"message", test::FakeStore::summaryOf(message)}}}});
    ASSERT_TRUE(events.sync());
  }

  test::FakeEvents events{server};
};

// Of the four mails only m2, sent while inactive, and m3, sent while hidden, are shown; inactive
// already counts as not in front. Checking the payloads as well as the count rules out m1 or m4
// standing in for one of them.
TEST_F(AppNotificationsTest, NewMailIsAnnouncedOnlyWhileTheWindowIsNotInFront) {
  start();
  app->lifecycleChanged(AppLifecycle::resumed);
  EXPECT_FALSE(service().isStarted());  // signed out
  signIn();

  newMail(u"m1"_s);
  EXPECT_TRUE(notifications->shows.isEmpty());
  app->lifecycleChanged(AppLifecycle::inactive);  // another window in front
  newMail(u"m2"_s);
  app->lifecycleChanged(AppLifecycle::hidden);
  newMail(u"m3"_s);
  app->lifecycleChanged(AppLifecycle::resumed);
  newMail(u"m4"_s);
  ASSERT_EQ(notifications->shows.size(), 2);
  EXPECT_EQ(notifications->shows[0].payload, u"m2"_s);
  EXPECT_EQ(notifications->shows[1].payload, u"m3"_s);
}

TEST_F(AppNotificationsTest, SigningOutStopsTheServiceAndWithdrawsItsNotifications) {
  start();
  signIn();
  // No lifecycle state has been reported at this point, and the mail is still expected on screen.
  newMail(u"m1"_s);
  ASSERT_EQ(notifications->onScreen.size(), 1);
  test::await(scope().notifier(sessionProvider)->logout());
  // The withdrawal may come after the awaited logout returns, so it is waited for.
  ASSERT_TRUE(test::spinUntil([&] { return notifications->cancelAlls == 1; }));
  EXPECT_FALSE(service().isStarted());
  EXPECT_TRUE(notifications->onScreen.isEmpty());
}

}  // namespace
}  // namespace qp
