/*
 * Runs the notices of failed sends against the fake server and checks where they appear: a banner
 * in the window, a desktop notification through a replaceable callback, and a snack bar for a sent
 * item that carries a warning. A test seeds outbox rows and calls start before begin, which sets
 * the callbacks, subscribes the notices to the outbox and loads it; later changes come from a
 * refresh, a pushed event or a command. What was told is kept as a string list in the preferences,
 * so a second session in the same test can show whether anything is repeated.
 */
#include "outbox_fixture.h"

#include "core/providers/events_providers.h"
#include "core/providers/outbox_controller.h"
#include "core/providers/send_failure_alerts.h"
#include "core/router/route_table.h"
#include "features/compose/outbox_commands.h"
#include "features/compose/send_failure_notices.h"
#include "platform/ui/text_label.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp::test {
namespace {

// The notices of one session as the application object runs them, with a recording stand-in
// for the desktop notifications.
class Notices : public OutboxFixture {
 protected:
  // The notices hold the scope and reach the messenger through this object, so they are ended
  // while the base fixture is still whole.
  void TearDown() override {
    end();
    OutboxFixture::TearDown();
  }

  // The callbacks are set before the notices follow the outbox, because its first value can
  // already hold a failure to tell.
  void begin() {
    auto alerts = scope().read(sendFailureAlertsProvider);
    alerts->windowInFront = [this] { return inFront; };
    alerts->show = [this](const OutboxItem& item) {
      shown << item.id;
      // The future is taken at the moment of the call, so a test that replaces the promise before
      // begin decides when the notification counts as out.
      return showing.future();
    };
    alerts->dismiss = [this](const QString& id) { dismissed << id; };
    notices = std::make_shared<SendFailureNotices>(scope(), [this] { return messenger; });
    feed = followOutbox(scope(), notices);
    loaded(outboxProvider);
    QCoreApplication::processEvents();
  }
  // The feed closes first, so no outbox value reaches notices that are being disposed. The null
  // check lets TearDown call this again after a test has ended the notices itself.
  void end() {
    feed.close();
    if (notices) notices->dispose();
    notices.reset();
  }
  // A new start of the program over the same preferences file.
  void restart() {
    end();
    // Old banners and snacks go, so whatever shows afterwards comes from the new session. The
    // recorded lists are kept: a notification repeated after the restart makes the shown list
    // longer.
    messenger->clearAll();
    makeScope(knownSession());
    keep(eventsClientProvider);
    ASSERT_TRUE(scope().read(sessionProvider).isLoggedIn());
    begin();
  }
  // The server's event for an item as it now stands.
  void pushItem(const QString& id) {
    // This is a copy: the two fields are left out of the event while the server's own row keeps
    // them.
    Json item = stored(id);
    item.erase("input");
    item.erase("contentExpired");
    sendEvent({{"type", "outbox.updated"}, {"data", {{"item", item}}}});
  }
  QString bannerText() const {
    QWidget* banner = messenger->currentBannerWidget();
    auto* text = banner ? banner->findChild<ui::TextLabel*>(u"sendFailureText"_s) : nullptr;
    return text ? text->text() : QString();
  }
  QString bannerName() const {
    QWidget* banner = messenger->currentBannerWidget();
    return banner ? banner->objectName() : QString();
  }
  // The button is found by its exact text. A failed assertion here leaves this helper but not the
  // calling test, which runs on to its next check.
  void pressBanner(const QString& text) {
    QWidget* banner = messenger->currentBannerWidget();
    ASSERT_NE(banner, nullptr) << "no banner";
    for (QPushButton* b : banner->findChildren<QPushButton*>())
      if (b->text() == text) return QTest::mouseClick(b, Qt::LeftButton);
    FAIL() << "no button " << text.toStdString();
  }
  QStringList announced() const {
    return prefs->getStringList(SendFailureNotices::storeKey).value_or(QStringList());
  }

  bool inFront = false;
  QStringList shown;
  // What the desktop notification answers; shown at once unless a test replaces it.
  Promise<void> showing = [] {
    Promise<void> p;
    p.resolve();
    return p;
  }();
  QStringList dismissed;
  std::shared_ptr<SendFailureNotices> notices;
  state::Subscription feed;
};

TEST_F(Notices, AFailureGetsOneBannerAndIsNotToldAgainAfterARestart) {
  seedOutbox(u"out_1"_s, "failed", u"Invoice"_s, {{"error", "Mailbox full"}});
  start(0);
  setDark(false);
  ASSERT_NE(openOutbox(), nullptr);
  begin();
  ASSERT_TRUE(spinUntil([&] { return !bannerText().isEmpty(); }));
  EXPECT_EQ(bannerText(), u"Couldn’t send “Invoice”: Mailbox full"_s);
  EXPECT_EQ(bannerName(), u"send-failure-out_1"_s);
  EXPECT_EQ(shown, QStringList{u"out_1"_s});
  EXPECT_EQ(announced(), QStringList{u"out_1"_s});
  // A plain refusal such as "Mailbox full" brings no hint; the error "interrupted by peer" in the
  // Edit test does.
  EXPECT_EQ(messenger->currentBannerWidget()->findChild<ui::TextLabel*>(u"sendFailureHint"_s), nullptr);
  shootOutbox(u"send-failure-banner"_s);

  // A later value of the same outbox tells nothing new.
  scope().notifier(outboxProvider)->refreshQuietly();
  // The refreshed value has to be in before the checks below, or they would pass just because
  // nothing had arrived yet.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(shown, QStringList{u"out_1"_s});
  EXPECT_EQ(messenger->waitingSnacks(), 0);

  restart();
  // The row is still failed on the server and the old banner was cleared, so it is the stored id
  // that keeps the new session quiet.
  ASSERT_TRUE(network->settle());
  QCoreApplication::processEvents();
  EXPECT_EQ(messenger->currentBannerWidget(), nullptr);
  EXPECT_EQ(shown, QStringList{u"out_1"_s});
  EXPECT_EQ(announced(), QStringList{u"out_1"_s});
}

TEST_F(Notices, AFailureCountsAsToldOnlyOnceItsNotificationIsOut) {
  seedOutbox(u"out_1"_s, "failed", u"Invoice"_s);
  start(0);
  showing = Promise<void>();  // the notification service is still starting
  begin();
  ASSERT_TRUE(spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  EXPECT_EQ(shown, QStringList{u"out_1"_s});
  // The banner does not wait for the notification, but the stored list does: it stays empty while
  // the promise is open.
  EXPECT_TRUE(announced().isEmpty());
  // A later value tells nothing twice meanwhile.
  scope().notifier(outboxProvider)->refreshQuietly();
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(shown, QStringList{u"out_1"_s});
  EXPECT_TRUE(announced().isEmpty());

  // The program ended before the notification came: the next start tells it again.
  restart();
  // One entry is from before the restart, the second from the new session, which found no stored
  // id.
  ASSERT_TRUE(spinUntil([&] { return shown.size() == 2; }));
  EXPECT_TRUE(announced().isEmpty());
  showing.resolve();
  ASSERT_TRUE(spinUntil([&] { return announced() == QStringList{u"out_1"_s}; }));
}

TEST_F(Notices, RetryFromTheBannerReachesTheServerAndWithdrawsTheNotification) {
  seedOutbox(u"out_1"_s, "failed", u"Invoice"_s);
  start(0);
  begin();
  ASSERT_TRUE(spinUntil([&] { return !bannerText().isEmpty(); }));
  pressBanner(u"Retry"_s);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending “Invoice” again…"_s; }));
  EXPECT_EQ(requestsTo("POST", "/outbox/:id/retry"), 1);
  EXPECT_EQ(messenger->currentBannerWidget(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return dismissed.contains(u"out_1"_s); }));
  // No longer failed: it leaves the told set, so a new failure is told again.
  EXPECT_TRUE(announced().isEmpty());
  // The retry changed the row, so it is set back to failed on the server; the client learns of it
  // through the event pushed next.
  stored(u"out_1"_s)["status"] = "failed";
  pushItem(u"out_1"_s);
  ASSERT_TRUE(spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  EXPECT_EQ(shown, (QStringList{u"out_1"_s, u"out_1"_s}));
}

TEST_F(Notices, DismissOnlyClosesTheBanner) {
  seedOutbox(u"out_1"_s, "failed", u"Invoice"_s);
  start(0);
  begin();
  ASSERT_TRUE(spinUntil([&] { return !bannerText().isEmpty(); }));
  pressBanner(u"Dismiss"_s);
  ASSERT_TRUE(spinUntil([&] { return messenger->currentBannerWidget() == nullptr; }));
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(dismissed.isEmpty());
  // A dismissed failure stays in the told list, and the item itself is untouched: neither a delete
  // nor a retry is sent.
  EXPECT_EQ(announced(), QStringList{u"out_1"_s});
  EXPECT_EQ(requestsTo("DELETE", "/outbox/:id") + requestsTo("POST", "/outbox/:id/retry"), 0);
}

TEST_F(Notices, EditFromTheBannerOpensTheDraft) {
  seedOutbox(u"out_1"_s, "failed", u"Invoice"_s, {{"error", "interrupted by peer"}});
  start(0);
  begin();
  ASSERT_TRUE(spinUntil([&] { return !bannerText().isEmpty(); }));
  auto* hint = messenger->currentBannerWidget()->findChild<ui::TextLabel*>(u"sendFailureHint"_s);
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), QString::fromUtf16(kMayHaveArrivedText));
  pressBanner(u"Edit"_s);
  EXPECT_EQ(composedSubject(), u"Invoice"_s);
  // Editing takes the item out of the outbox with one delete, and its notification is withdrawn
  // after that.
  EXPECT_EQ(requestsTo("DELETE", "/outbox/:id"), 1);
  ASSERT_TRUE(spinUntil([&] { return dismissed.contains(u"out_1"_s); }));
}

TEST_F(Notices, AFailingBannerCommandKeepsTheNotification) {
  seedOutbox(u"out_1"_s, "failed", u"Invoice"_s);
  start(0);
  begin();
  ASSERT_TRUE(spinUntil([&] { return !bannerText().isEmpty(); }));
  server.script("POST", u"/outbox/:id/retry"_s, FakeAnswer::error(400, u"bad_request"_s, u"Nope"_s), 1);
  pressBanner(u"Retry"_s);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Nope"_s; }));
  // A withdrawal set off by the failed retry would have had time to happen by now, so the empty
  // list means something.
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(dismissed.isEmpty());
}

TEST_F(Notices, TwoFailuresShowOneBannerAfterTheOther) {
  seedOutbox(u"out_1"_s, "failed", u"First"_s);
  seedOutbox(u"out_2"_s, "failed", u"Second"_s, {{"createdAt", "2020-01-01T00:00:00.000Z"}});
  start(0);
  begin();
  ASSERT_TRUE(spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  // The queue holds the failures still waiting; the one on display, out_1, is no longer in it.
  EXPECT_EQ(notices->queued(), QStringList{u"out_2"_s});
  pressBanner(u"Dismiss"_s);
  ASSERT_TRUE(spinUntil([&] { return bannerName() == u"send-failure-out_2"_s; }));
  pressBanner(u"Dismiss"_s);
  ASSERT_TRUE(spinUntil([&] { return messenger->currentBannerWidget() == nullptr; }));
}

TEST_F(Notices, AQueuedFailureThatStoppedFailingGetsNoBanner) {
  seedOutbox(u"out_1"_s, "failed", u"First"_s);
  seedOutbox(u"out_2"_s, "failed", u"Second"_s, {{"createdAt", "2020-01-01T00:00:00.000Z"}});
  start(0);
  begin();
  ASSERT_TRUE(spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  // Retried elsewhere before its turn.
  stored(u"out_2"_s)["status"] = "scheduled";
  pushItem(u"out_2"_s);
  // The id of out_2 leaving the stored list shows that the pushed status was handled. Without this
  // wait, Dismiss could come first and bring up the banner of out_2.
  ASSERT_TRUE(spinUntil([&] { return announced() == QStringList{u"out_1"_s}; }));
  pressBanner(u"Dismiss"_s);
  ASSERT_TRUE(spinUntil([&] { return messenger->currentBannerWidget() == nullptr; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(messenger->currentBannerWidget(), nullptr);
  EXPECT_TRUE(notices->queued().isEmpty());
}

TEST_F(Notices, ABannerWhoseItemIsRetriedElsewhereCloses) {
  seedOutbox(u"out_1"_s, "failed", u"Invoice"_s);
  start(0);
  begin();
  ASSERT_TRUE(spinUntil([&] { return !bannerText().isEmpty(); }));
  // The outbox screen's Retry, not the banner's.
  const auto items = loaded(outboxProvider);
  EXPECT_TRUE(await(retryOutboxItem(scope(), nullptr, items[0])));
  ASSERT_TRUE(spinUntil([&] { return messenger->currentBannerWidget() == nullptr; }));
  // The notices see the retry through the outbox alone, and withdraw the notification once, as
  // they do for the banner's own Retry.
  EXPECT_EQ(dismissed, QStringList{u"out_1"_s});
}

// The desktop notification only while the window is not in front; the banner either way.
class NoticesInFront : public Notices, public ::testing::WithParamInterface<bool> {};

// The failure arrives by event after begin, not with the first load. Behind another window it
// gives the list out_1, in front an empty list, and the banner in both cases.
TEST_P(NoticesInFront, NotifiesOnlyWhileTheWindowIsNotInFront) {
  inFront = GetParam();
  start(0);
  begin();
  seedOutbox(u"out_1"_s, "failed", u"Invoice"_s);
  pushItem(u"out_1"_s);
  ASSERT_TRUE(spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  EXPECT_EQ(shown, inFront ? QStringList() : QStringList{u"out_1"_s});
}

INSTANTIATE_TEST_SUITE_P(Window, NoticesInFront, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InFront" : "Behind"; });

TEST_F(Notices, AWarningIsToldOnceInASnackBarAcrossRestarts) {
  // A sent item with an error text is a warning, shown with the outer spaces trimmed. The blank
  // text of out_blank trims to nothing, so that item gets neither a snack bar nor a stored entry.
  seedOutbox(u"out_w"_s, "sent", u"Minutes"_s, {{"error", "  One copy bounced "}});
  seedOutbox(u"out_blank"_s, "sent", u"Fine"_s, {{"error", "   "}});
  start(0);
  begin();
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"“Minutes”: One copy bounced"_s; }));
  EXPECT_EQ(messenger->currentBannerWidget(), nullptr);
  EXPECT_TRUE(shown.isEmpty());
  // The prefix keeps warnings apart from failures, which are stored under the bare id.
  EXPECT_EQ(announced(), QStringList{u"w:out_w"_s});
  // The bar is still up after 9000 ms and gone after 10500, so its time ends between the two.
  advance(9000);
  EXPECT_EQ(snackText(), u"“Minutes”: One copy bounced"_s);
  advance(1500);
  ASSERT_TRUE(spinUntil([&] { return snackText().isEmpty(); }));

  restart();
  ASSERT_TRUE(network->settle());
  QCoreApplication::processEvents();
  EXPECT_TRUE(snackText().isEmpty());
  EXPECT_EQ(messenger->waitingSnacks(), 0);
  EXPECT_EQ(announced(), QStringList{u"w:out_w"_s});
}

TEST_F(Notices, WithoutAMessengerFailuresWaitAndAreShownOnceItIsThere) {
  seedOutbox(u"out_1"_s, "failed", u"First"_s);
  start(0);
  ui::Messenger* real = messenger;
  auto alerts = scope().read(sendFailureAlertsProvider);
  alerts->windowInFront = [] { return false; };
  alerts->show = [this](const OutboxItem& item) {
    shown << item.id;
    return ready();
  };
  // The test wires the notices itself instead of calling begin, because their messenger has to be
  // null at first and appear later.
  ui::Messenger* current = nullptr;
  notices = std::make_shared<SendFailureNotices>(scope(), [&current] { return current; });
  feed = followOutbox(scope(), notices);
  loaded(outboxProvider);
  QCoreApplication::processEvents();
  // With no messenger the banner waits in the queue, while the desktop notification goes out at
  // once.
  EXPECT_EQ(notices->queued(), QStringList{u"out_1"_s});
  EXPECT_EQ(shown, QStringList{u"out_1"_s});
  // Changing the pointer tells nobody; the event for out_2 makes the notices look again. The queue
  // keeps its order, so out_1 gets the banner and out_2 waits.
  current = real;
  seedOutbox(u"out_2"_s, "failed", u"Second"_s, {{"createdAt", "2020-01-01T00:00:00.000Z"}});
  pushItem(u"out_2"_s);
  ASSERT_TRUE(spinUntil([&] { return bannerName() == u"send-failure-out_1"_s; }));
  EXPECT_EQ(notices->queued(), QStringList{u"out_2"_s});
}

TEST_F(Notices, DisposedNoticesCloseTheirBannerAndTellNothingMore) {
  seedOutbox(u"out_1"_s, "failed", u"First"_s);
  start(0);
  begin();
  ASSERT_TRUE(spinUntil([&] { return !bannerText().isEmpty(); }));
  // The extra reference keeps the object alive after end resets the member, so it can still be
  // called.
  auto kept = notices;
  end();
  ASSERT_TRUE(spinUntil([&] { return messenger->currentBannerWidget() == nullptr; }));
  EXPECT_TRUE(dismissed.isEmpty());  // desktop notifications stay
  const QList<OutboxItem> later{OutboxItem{.id = u"out_9"_s, .status = OutboxStatus::failed}};
  // The feed is closed, so the value is handed over directly. Its id is new and failed, which live
  // notices would tell; disposed ones must ignore it.
  kept->update(&later);
  QCoreApplication::processEvents();
  EXPECT_EQ(messenger->currentBannerWidget(), nullptr);
  EXPECT_EQ(shown, QStringList{u"out_1"_s});
}

}  // namespace
}  // namespace qp::test
