// The notification service in front of a real notification server: dunst on the test's private
// session bus under Xvfb (with_dunst.sh), read and clicked through dunstctl as a user's desktop
// would do it.

#include "core/models/json.h"
#include "features/notifications/notification_ids.h"
#include "notifications_fixture.h"
#include "platform/os/freedesktop_notifications.h"

#include "../../../platform/os/log_capture.h"

#include <QDBusConnection>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Blocks until the command ends, for ten seconds at most. A failure marks the test as failed but
// doesn't stop it: the caller goes on with empty output, which displayed() turns into 0.
QByteArray dunstctl(const QStringList& arguments) {
  QProcess process;
  process.start(u"dunstctl"_s, arguments);
  if (!process.waitForFinished(10000) || process.exitCode() != 0) {
    ADD_FAILURE() << "dunstctl " << arguments.join(u' ').toStdString() << " failed: "
                  << process.readAllStandardError().toStdString();
    return {};
  }
  return process.readAllStandardOutput();
}

struct Shown {
  // The id dunst gave the notification, not the id of the message or outbox item.
  int serverId = 0;
  QString summary;
  QString body;
};

class Dunst : public NotificationsFixture {
 protected:
  void SetUp() override {
    // Stands before the base set-up, so that a skipped test neither builds the fixture nor calls
    // dunstctl.
    if (qEnvironmentVariableIsSet("QP_NO_NOTIFICATION_SERVER"))
      GTEST_SKIP() << "no notification server on this bus";
    NotificationsFixture::SetUp();
    // Earlier tests may have left notifications on screen. Closing them moves them into the
    // history, where the next line counts them as old.
    dunstctl({u"close-all"_s});
    // Ids 3, 7 and 5 in the history make this 8, and history() then leaves all three out. The list
    // is read once, while the limit is still 0, so raising it in the loop drops nothing. This
    // relies on dunst giving later notifications higher ids.
    for (const Shown& s : history()) firstServerId = std::max(firstServerId, s.serverId + 1);
    startSignedIn(std::make_shared<os::FreedesktopNotifications>());
  }

  int displayed() { return dunstctl({u"count"_s, u"displayed"_s}).trimmed().toInt(); }
  bool waitForDisplayed(int count) {
    // Each turn of the wait runs dunstctl again, since the service's call reaches dunst some time
    // after the event.
    if (spinUntil([&] { return displayed() == count; })) return true;
    ADD_FAILURE() << "dunst shows " << displayed() << ", not " << count << ":\n"
                  << dunstctl({u"count"_s}).toStdString();
    return false;
  }
  // Every notification of ours that dunst holds in its history, newest first.
  QList<Shown> history() {
    const Json answer = json::parseText(dunstctl({u"history"_s}).toStdString());
    QList<Shown> all;
    // dunst wraps each value in an object with its type, hence the "data" after every key.
    for (const Json& entry : answer["data"][0]) {
      if (entry["appname"]["data"] != "Quillpost") continue;
      const int id = entry["id"]["data"].get<int>();
      // Left over from a test before this one.
      if (id < firstServerId) continue;
      all.append({id, QString::fromStdString(entry["summary"]["data"].get<std::string>()),
                  QString::fromStdString(entry["body"]["data"].get<std::string>())});
    }
    return all;
  }
  // Closes what is on screen, as the user would, and reads what it was.
  QList<Shown> dismissAllAndRead() {
    dunstctl({u"close-all"_s});
    // The history is complete once the screen is empty; read earlier, it could lack a notification
    // that is still closing.
    EXPECT_TRUE(waitForDisplayed(0));
    return history();
  }

  int firstServerId = 0;
};

TEST_F(Dunst, NewMailShowsSenderSubjectAndAccountWithItsTextsEscaped) {
  messageEvent("message.created", newMail(u"m1"_s));
  messageEvent("message.created",
               newMail(u"m2"_s, {{"subject", "<b>Tea</b> & <a href=\"https://x\">cake</a>"},
                                 {"from", {{"name", "Grace <i>"}, {"email", "g@example.org"}}}}));
  ASSERT_TRUE(waitForDisplayed(2));
  const QList<Shown> shown = dismissAllAndRead();
  ASSERT_EQ(shown.size(), 2);
  // Newest first, so index 1 is m1 and index 0 is m2.
  EXPECT_EQ(shown[1].summary, u"Ada Lovelace"_s);
  EXPECT_EQ(shown[1].body, u"Lunch on Friday?\nWork"_s);
  // The summary is plain text; the body is markup, so its texts arrive escaped.
  EXPECT_EQ(shown[0].summary, u"Grace <i>"_s);
  // The angle brackets and the ampersand arrive as entities, while the quotes stay as they are.
  // The account's name follows on a line of its own.
  EXPECT_EQ(shown[0].body,
            u"&lt;b&gt;Tea&lt;/b&gt; &amp; &lt;a href=\"https://x\"&gt;cake&lt;/a&gt;\nWork"_s);
}

TEST_F(Dunst, TheSameIdReplacesWhatIsOnScreen) {
  OutboxItem item;
  item.id = u"out_1"_s;
  item.accountId = u"acc_work"_s;
  item.subject = u"Report"_s;
  item.error = u"Mailbox full"_s;
  await(service().showSendFailed(item));
  // The first one must be on screen before the second is sent, or there would be nothing to
  // replace.
  ASSERT_TRUE(waitForDisplayed(1));
  item.error = u"Recipient unknown"_s;
  await(service().showSendFailed(item));
  // The count is 1 before and after the replacement, so waiting for a count would prove nothing
  // here.
  ASSERT_TRUE(network->settle());
  const QList<Shown> shown = dismissAllAndRead();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].summary, u"Couldn’t send “Report”"_s);
  EXPECT_EQ(shown[0].body, u"Recipient unknown\nWork"_s);
}

TEST_F(Dunst, MailReadElsewhereIsWithdrawnAndTheOtherStays) {
  messageEvent("message.created", newMail(u"m1"_s));
  messageEvent("message.created", newMail(u"m2"_s, {{"subject", "Second"}}));
  ASSERT_TRUE(waitForDisplayed(2));
  messageEvent("message.updated", newMail(u"m1"_s, {{"isRead", true}}));
  ASSERT_TRUE(waitForDisplayed(1));
  messageEvent("message.updated", newMail(u"m2"_s, {{"isFlagged", true}}));
  const QList<Shown> left = dismissAllAndRead();
  // The size is left open, as the history can also hold the withdrawn m1; the newest entry is the
  // one that was still on screen.
  ASSERT_FALSE(left.isEmpty());
  EXPECT_EQ(left[0].body, u"Second\nWork"_s);  // the flag left it as it was
}

TEST_F(Dunst, AClickOpensTheMessageOrTheOutbox) {
  messageEvent("message.created", newMail(u"m1"_s));
  ASSERT_TRUE(waitForDisplayed(1));
  // Runs the default action of the notification at position 0, the only one on screen.
  dunstctl({u"action"_s, u"0"_s});
  EXPECT_TRUE(spinUntil([&] { return location() == u"/message/m1"; })) << location().toStdString();
  // Leaves the screen empty, so that the next count of 1 and position 0 both mean the outbox
  // notification.
  dismissAllAndRead();  // dunst leaves a clicked notification on screen

  OutboxItem item;
  item.id = u"out_9"_s;
  item.subject = u"Hello"_s;
  await(service().showSendFailed(item));
  ASSERT_TRUE(waitForDisplayed(1));
  dunstctl({u"action"_s, u"0"_s});
  EXPECT_TRUE(spinUntil([&] { return location() == u"/outbox"; })) << location().toStdString();
}

TEST_F(Dunst, SigningOutWithdrawsWhatThisSessionShowed) {
  messageEvent("message.created", newMail(u"m1"_s));
  messageEvent("message.created", newMail(u"m2"_s));
  ASSERT_TRUE(waitForDisplayed(2));
  await(session().logout());
  await(service().stop());
  // The test closes nothing itself here, so the count falls to 0 through the service.
  EXPECT_TRUE(waitForDisplayed(0));
}

// Run by its own CTest entry on a private bus without any notification server.
class NoNotificationServer : public NotificationsFixture {
 protected:
  void SetUp() override {
    // The same variable that skips the Dunst tests lets this one run, so a single run does one or
    // the other.
    if (!qEnvironmentVariableIsSet("QP_NO_NOTIFICATION_SERVER"))
      GTEST_SKIP() << "needs a session bus without a notification server (its own CTest entry)";
    NotificationsFixture::SetUp();
  }
};

TEST_F(NoNotificationServer, TheServiceStaysStoppedWithItsLogLine) {
  // Set before makeScope(), so that the scope is built with the real D-Bus service in place.
  extraOverrides = {localNotificationsProvider.overrideWithValue(std::shared_ptr<LocalNotifications>(
      std::make_shared<PluginLocalNotifications>(std::make_shared<os::FreedesktopNotifications>())))};
  makeScope();
  signIn();
  LogCapture log;
  // The missing server must not surface as an exception here, which would fail the test; it shows
  // in the log and in isStarted().
  await(service().start());
  EXPECT_FALSE(service().isStarted());
  EXPECT_EQ(log.count(u"Quillpost notifications: org.freedesktop.DBus.Error.ServiceUnknown"_s), 1)
      << log.lines().join(u'\n').toStdString();
  // Stopped: a failed send shows nothing and asks nothing of the bus.
  await(service().showSendFailed(OutboxItem{.id = u"out_1"_s}));
  // The shorter text matches other lines of the service too, so a count still at 1 means the call
  // above logged nothing new.
  EXPECT_EQ(log.count(u"Quillpost notifications"_s), 1);
}

}  // namespace
}  // namespace qp::test
