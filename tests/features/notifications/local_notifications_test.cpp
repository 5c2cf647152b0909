/*
 * Runs PluginLocalNotifications directly over the fake facility, without service or server. The
 * tests follow calls downwards, where mails and failed sends become desktop notifications, and
 * clicks and launch payloads upwards to the handler or caller.
 */
#include "fake_facility.h"
#include "features/notifications/local_notifications.h"
#include "helpers/await.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class LocalNotificationsTest : public ::testing::Test {
 protected:
  // Has to be declared before `local`, whose initialiser uses it; members are initialised in
  // declaration order.
  std::shared_ptr<FakeFacility> facility = std::make_shared<FakeFacility>();
  PluginLocalNotifications local{facility};
};

TEST_F(LocalNotificationsTest, OnlyTheFirstInitialisationReachesTheFacility) {
  QStringList first, second;
  await(local.initialize([&](const QString& p) { first << p; }));
  // The second call does not reach the facility, yet its handler replaces the first one, so the
  // click below lands in `second` alone.
  await(local.initialize([&](const QString& p) { second << p; }));
  EXPECT_EQ(facility->initializations, 1);
  facility->click(u"m1"_s);
  facility->click(u""_s);  // an empty payload reaches nobody
  EXPECT_TRUE(first.isEmpty());
  EXPECT_EQ(second, QStringList{u"m1"_s});
}

TEST_F(LocalNotificationsTest, AFailedInitialisationStaysFailed) {
  facility->failInit = true;
  EXPECT_THROW(await(local.initialize({})), std::runtime_error);
  // The facility would succeed from here on; the second throw and the count of one show that the
  // first outcome is kept and not retried.
  facility->failInit = false;
  EXPECT_THROW(await(local.initialize({})), std::runtime_error);
  EXPECT_EQ(facility->initializations, 1);
}

TEST_F(LocalNotificationsTest, TheLaunchPayloadIsNoneWhenEmptyOrAbsent) {
  EXPECT_EQ(await(local.launchMessageId()), std::nullopt);
  // An empty payload counts as none. The value is asked for anew on each call, so changing
  // `launch` between calls takes effect.
  facility->launch = u""_s;
  EXPECT_EQ(await(local.launchMessageId()), std::nullopt);
  facility->launch = u"outbox:o1"_s;
  EXPECT_EQ(await(local.launchMessageId()), u"outbox:o1"_s);
}

TEST_F(LocalNotificationsTest, NotificationsReachTheFacilityWithTheirTexts) {
  await(local.show(MailNotification{.id = 5,
                                    .messageId = u"m5"_s,
                                    .sender = u"Ada <b>"_s,
                                    .subject = u"Tea & cake"_s,
                                    .accountLabel = std::nullopt,
                                    .accentColor = QColor(0x4A6FA5)}));
  await(local.showSendFailed(SendFailedNotification{.id = 6,
                                                    .outboxItemId = u"o6"_s,
                                                    .subject = u"Report"_s,
                                                    .reason = u"  Mailbox full "_s,
                                                    .accountLabel = u"Work"_s}));
  // The summary adds no notification here: two shows are counted after three calls.
  await(local.showSummary(12));
  ASSERT_EQ(facility->shows.size(), 2);
  // Markup characters and outer blanks pass through unchanged. The payload tells a click what to
  // open: a bare message id for mail, "outbox:" plus the item id for a failed send.
  EXPECT_EQ(facility->shows[0], (os::DesktopNotification{5, u"Ada <b>"_s, u"Tea & cake"_s,
                                                         std::nullopt, u"m5"_s, true}));
  EXPECT_EQ(facility->shows[1], (os::DesktopNotification{6, u"Couldn’t send “Report”"_s,
                                                         u"  Mailbox full "_s, u"Work"_s,
                                                         u"outbox:o6"_s, false}));
  EXPECT_TRUE(await(local.requestPermission()));
  await(local.cancel(5));
  await(local.cancelAll());
  EXPECT_EQ(facility->cancelled, QList<int>{5});
  EXPECT_EQ(facility->cancelAlls, 1);
}

TEST(LocalNotificationTexts, NameTheirIdAndLines) {
  // The braces sit inside parentheses because the preprocessor would otherwise split the macro's
  // arguments at their commas.
  EXPECT_EQ(MailNotification({.id = 3, .sender = u"Ada"_s, .subject = u"Hi"_s}).toString(),
            u"MailNotification(3, Ada: Hi)"_s);
  EXPECT_EQ(SendFailedNotification({.id = 4, .subject = u"Hi"_s, .reason = u"Full"_s}).toString(),
            u"SendFailedNotification(4, Hi: Full)"_s);
}

}  // namespace
}  // namespace qp::test
