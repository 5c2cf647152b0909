/*
 * Sends server events through the whole client and checks what the notification service shows,
 * withdraws and opens. An event travels from the fake server to the service, then through
 * PluginLocalNotifications into the FakeFacility, whose lists the tests read; clicks go the other
 * way and end in the router's location. Most tests begin with start(), which returns once the
 * service runs, while startHeld() stops halfway through the start so that a test can act in
 * between. The facility and its flags must be set before either is called.
 */
#include "core/providers/settings_controller.h"
#include "fake_facility.h"
#include "features/notifications/notification_ids.h"
#include "notifications_fixture.h"

#include "../../platform/os/log_capture.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class NotificationServiceTest : public NotificationsFixture {
 protected:
  void SetUp() override {
    NotificationsFixture::SetUp();
    facility = std::make_shared<FakeFacility>();
  }
  void start() { startSignedIn(facility); }
  // Signed in, with the facility's start held until the test settles `heldInit`; answers the
  // service's start, which waits for it.
  Future<void> startHeld(std::vector<state::Override> also = {}) {
    // Set before the service starts, or the initialisation would settle at once and leave no gap
    // to test.
    facility->holdInit = true;
    // Unlike startSignedIn(), this overrides neither the route pages nor the window's focus; a
    // test that needs them passes them in `also`.
    extraOverrides = {localNotificationsProvider.overrideWithValue(
        std::shared_ptr<LocalNotifications>(std::make_shared<PluginLocalNotifications>(facility)))};
    for (auto& o : also) extraOverrides.push_back(std::move(o));
    makeScope();
    signIn();
    auto starting = service().start();
    // The start has reached the facility once the promise exists. ASSERT_TRUE cannot be used in a
    // function that returns a value, so callers check `heldInit` again before dereferencing it.
    EXPECT_TRUE(spinUntil([&] { return facility->heldInit.has_value(); }));
    return starting;
  }
  void setNotificationsEnabled(bool on) {
    // The store changes before the event goes out, so a fetch and the event tell the client the
    // same thing.
    server.store().settings["notificationsEnabled"] = on;
    sendEvent({{"type", "settings.updated"}, {"data", {{"settings", server.store().settings}}}});
    ASSERT_TRUE(network->settle());
  }

  std::shared_ptr<FakeFacility> facility;
};

TEST_F(NotificationServiceTest, NewMailInTheBackgroundShowsOneNotificationPerMessage) {
  start();
  messageEvent("message.created", newMail(u"m1"_s));
  messageEvent("message.created",
               newMail(u"m2"_s, {{"subject", "   "}, {"from", nullptr}, {"accountId", "gone"}}));
  // Checked with ASSERT because the entries are indexed below.
  ASSERT_EQ(facility->shows.size(), 2);
  EXPECT_EQ(facility->shows[0], (os::DesktopNotification{.id = notificationIdFor(u"m1"_s),
                                                         .title = u"Ada Lovelace"_s,
                                                         .body = u"Lunch on Friday?"_s,
                                                         .thirdLine = u"Work"_s,
                                                         .payload = u"m1"_s,
                                                         .newMail = true}));
  // Without sender, subject or a known account the placeholders stand in.
  EXPECT_EQ(facility->shows[1].title, u"(no sender)"_s);
  EXPECT_EQ(facility->shows[1].body, u"(no subject)"_s);
  EXPECT_EQ(facility->shows[1].thirdLine, std::nullopt);
}

TEST_F(NotificationServiceTest, NewMailWhileTheWindowIsInFrontIsNeverShown) {
  start();
  // The service asks for the focus through a function that reads this member, so a change counts
  // from the next event on.
  inFront = true;
  messageEvent("message.created", newMail(u"m1"_s));
  inFront = false;  // leaving the foreground later does not bring it back
  ASSERT_TRUE(events->sync());
  EXPECT_TRUE(facility->shows.isEmpty());
  // Proves that the service was listening all along; the single show counted is m2, so m1 was
  // dropped and not merely delayed.
  messageEvent("message.created", newMail(u"m2"_s));
  EXPECT_EQ(facility->shows.size(), 1);
}

TEST_F(NotificationServiceTest, OnlyNewUnreadInboxMailIsShown) {
  start();
  // Dates far from the present keep the snooze cases independent of the day the test runs.
  const QString past = u"2001-01-01T00:00:00.000Z"_s;
  const QString future = u"2999-01-01T00:00:00.000Z"_s;
  const struct {
    const char* name;
    Json overrides;
    bool shown;
  } cases[] = {
      {"read", {{"isRead", true}}, false},
      {"archived", {{"location", "archive"}}, false},
      {"in the trash", {{"location", "trash"}}, false},
      {"snoozed until later", {{"snoozedUntil", future.toStdString()}}, false},
      {"snooze over", {{"snoozedUntil", past.toStdString()}}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own id, so no message meets what an earlier case left behind.
    const QString id = u"m%1"_s.arg(++n);
    // The list grows over the cases, so each one is judged by whether it added an entry.
    const auto before = facility->shows.size();
    messageEvent("message.created", newMail(id, c.overrides));
    EXPECT_EQ(facility->shows.size() > before, c.shown);
  }
}

TEST_F(NotificationServiceTest, ReadMovedSnoozedOrDeletedElsewhereWithdrawsTheNotification) {
  start();
  const struct {
    const char* name;
    const char* type;
    Json overrides;
    bool withdrawn;
  } cases[] = {
      {"flagged, still new", "message.updated", {{"isFlagged", true}}, false},
      {"read", "message.updated", {{"isRead", true}}, true},
      {"archived", "message.updated", {{"location", "archive"}}, true},
      {"snoozed", "message.updated", {{"snoozedUntil", "2999-01-01T00:00:00.000Z"}}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = u"m%1"_s.arg(++n);
    messageEvent("message.created", newMail(id));
    // The notification has to be on screen first, or its absence after the event would prove
    // nothing.
    ASSERT_TRUE(facility->onScreen.contains(notificationIdFor(id)));
    messageEvent(c.type, newMail(id, c.overrides));
    EXPECT_EQ(!facility->onScreen.contains(notificationIdFor(id)), c.withdrawn);
  }
  // An update of a notification left on screen never changes it.
  EXPECT_EQ(facility->shows.size(), 4);

  messageEvent("message.created", newMail(u"gone"_s));
  // A deletion carries only the id, so it does not go through messageEvent(), which wraps a whole
  // message.
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", "gone"}}}});
  EXPECT_EQ(facility->cancelled.last(), notificationIdFor(u"gone"_s));
}

TEST_F(NotificationServiceTest, NotificationsOfAnEarlierRunAreNotWithdrawnByEvents) {
  start();
  messageEvent("message.created", newMail(u"m1"_s));
  service().start().detach();  // a new run forgets what the last one showed
  // A first start leaves cancelAlls at 0, so reaching 1 marks the second run's sweep.
  ASSERT_TRUE(spinUntil([&] { return facility->cancelAlls == 1 && service().isStarted(); }));
  ASSERT_TRUE(network->settle());
  // Leaves only ids that the next event would cancel. The sweep has already removed m1, and the
  // new run does not know it.
  facility->cancelled.clear();
  messageEvent("message.updated", newMail(u"m1"_s, {{"isRead", true}}));
  EXPECT_TRUE(facility->cancelled.isEmpty());
}

TEST_F(NotificationServiceTest, SettingsDecideAndTurningThemOffWithdrawsEverything) {
  start();
  messageEvent("message.created", newMail(u"m1"_s));
  ASSERT_EQ(facility->onScreen.size(), 1);
  // The server's choice is copied into the preferences, where it can decide while the settings of
  // a later start are still loading.
  EXPECT_EQ(prefs->getBool(u"notifications.enabled"_s), true);

  setNotificationsEnabled(false);
  EXPECT_EQ(facility->cancelAlls, 1);
  EXPECT_EQ(prefs->getBool(u"notifications.enabled"_s), false);
  messageEvent("message.created", newMail(u"m2"_s));
  EXPECT_EQ(facility->shows.size(), 1);

  setNotificationsEnabled(false);  // off after off withdraws nothing more
  EXPECT_EQ(facility->cancelAlls, 1);
  // Turning them on again affects later mail only: m2 is not caught up, and the count goes from 1
  // to 2 with m3.
  setNotificationsEnabled(true);
  messageEvent("message.created", newMail(u"m3"_s));
  EXPECT_EQ(facility->shows.size(), 2);
}

TEST_F(NotificationServiceTest, AFirstSettingsValueThatIsOffWithdrawsNothing) {
  // Set before the start, so the service sees "off" as its first value and not as a change from
  // "on"; only such a change withdraws.
  server.store().settings["notificationsEnabled"] = false;
  start();
  EXPECT_EQ(facility->cancelAlls, 0);
  messageEvent("message.created", newMail(u"m1"_s));
  EXPECT_TRUE(facility->shows.isEmpty());
}

TEST_F(NotificationServiceTest, WhileTheSettingsLoadTheStoredChoiceDecides) {
  const struct {
    const char* name;
    std::optional<bool> stored;
    bool shown;
  } cases[] = {{"stored on", true, true}, {"stored off", false, false}, {"nothing", {}, false}};
  // Each round builds its own facility and scope and signs out at the end, so the shows of one
  // stored value cannot count for the next. With nothing stored, no mail is shown until the server
  // has answered.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored)
      await(prefs->setBool(u"notifications.enabled"_s, *c.stored));
    else
      await(prefs->remove(u"notifications.enabled"_s));
    // Has to be in place before the scope exists, so that the first settings request is caught and
    // the settings stay loading.
    auto settings = server.hold("GET", u"/settings"_s);
    facility = std::make_shared<FakeFacility>();
    extraOverrides = {
        localNotificationsProvider.overrideWithValue(std::shared_ptr<LocalNotifications>(
            std::make_shared<PluginLocalNotifications>(facility))),
        appFocusedProvider.overrideWithValue(std::function<bool()>([] { return false; }))};
    makeScope();
    signIn();
    // startService() would remove the stored choice that this test is about, so the service is
    // started directly.
    service().start().detach();
    ASSERT_TRUE(spinUntil([&] { return service().isStarted() && settings->held() == 1; }));
    // Sent without messageEvent(), because that waits for the network to settle while a request is
    // being held on purpose.
    events->sendEvent({{"type", "message.created"}, {"data", {{"message", summary(newMail(u"m1"_s))}}}});
    ASSERT_TRUE(events->sync());
    EXPECT_EQ(!facility->shows.isEmpty(), c.shown);
    settings->release();
    ASSERT_TRUE(network->settle());
    await(session().logout());
  }
}

TEST_F(NotificationServiceTest, AClickOpensTheMessageOrTheOutboxWhileSignedIn) {
  start();
  // The slash in the id must be encoded as %2F, or the route would have one path segment too many.
  facility->click(u"m/1"_s);
  EXPECT_EQ(location(), u"/message/m%2F1"_s);
  facility->click(u"outbox:out_7"_s);
  EXPECT_EQ(location(), u"/outbox"_s);

  await(session().logout());
  // A notification can outlive the session; its click must not lead past the login page.
  facility->click(u"m2"_s);
  EXPECT_EQ(location(), u"/login"_s);
}

TEST_F(NotificationServiceTest, AFailedSendIsShownAndItsClickOpensTheOutbox) {
  start();
  OutboxItem item;
  item.id = u"out_1"_s;
  item.accountId = u"acc_work"_s;
  item.subject = u"Quarterly report"_s;
  item.error = u"Mailbox full"_s;
  await(service().showSendFailed(item));
  item.id = u"out_2"_s;
  // A blank subject counts as missing, like the absent error, so both texts fall back to
  // placeholders.
  item.subject = u" "_s;
  item.error = std::nullopt;
  await(service().showSendFailed(item));
  ASSERT_EQ(facility->shows.size(), 2);
  EXPECT_EQ(facility->shows[0], (os::DesktopNotification{.id = notificationIdFor(u"out_1"_s),
                                                         .title = u"Couldn’t send “Quarterly report”"_s,
                                                         .body = u"Mailbox full"_s,
                                                         .thirdLine = u"Work"_s,
                                                         .payload = u"outbox:out_1"_s,
                                                         .newMail = false}));
  EXPECT_EQ(facility->shows[1].title, u"Couldn’t send “(no subject)”"_s);
  EXPECT_EQ(facility->shows[1].body, u"The message could not be sent."_s);

  // Clicks with the payload that was actually shown, which ties the writing of the "outbox:"
  // prefix to its reading.
  facility->click(facility->shows[0].payload);
  EXPECT_EQ(location(), u"/outbox"_s);
  // Takes the outbox id, not the notification's number; the same function derives the number for
  // showing and withdrawing.
  await(service().dismissSendFailed(u"out_1"_s));
  EXPECT_EQ(facility->cancelled, QList<int>{notificationIdFor(u"out_1"_s)});
}

TEST_F(NotificationServiceTest, StopOnSignOutWithdrawsWhatThisSessionShowed) {
  start();
  messageEvent("message.created", newMail(u"m1"_s));
  await(session().logout());
  await(service().stop());
  // One sweep in total after the logout and the explicit stop.
  EXPECT_EQ(facility->cancelAlls, 1);
  EXPECT_TRUE(facility->onScreen.isEmpty());
  // Stopped: send failures and a second stop touch nothing.
  await(service().showSendFailed(OutboxItem{.id = u"out_1"_s}));
  await(service().stop());
  EXPECT_EQ(facility->shows.size(), 1);
  EXPECT_EQ(facility->cancelAlls, 1);
}

TEST_F(NotificationServiceTest, AFailedInitialisationLeavesTheServiceStoppedWithALogLine) {
  facility->failInit = true;
  // startSignedIn() is of no use here: it spins until the service runs, which never happens after
  // a failed initialisation.
  extraOverrides = {localNotificationsProvider.overrideWithValue(std::shared_ptr<LocalNotifications>(
      std::make_shared<PluginLocalNotifications>(facility)))};
  makeScope();
  signIn();
  // Must exist before the start, which writes the line.
  LogCapture log;
  // The start settles normally; the facility's error ends up in the log and is not thrown at the
  // caller.
  await(service().start());
  EXPECT_FALSE(service().isStarted());
  EXPECT_EQ(log.count(u"Quillpost notifications: no server"_s), 1);
  messageEvent("message.created", newMail(u"m1"_s));
  EXPECT_TRUE(facility->shows.isEmpty());
}

TEST_F(NotificationServiceTest, AStopDuringTheInitialisationWins) {
  auto starting = startHeld();
  ASSERT_TRUE(facility->heldInit.has_value());
  // The order matters: the stop comes while the initialisation is pending, and only then does it
  // succeed. The resumed start has to notice the stop and not mark the service as started.
  service().stop().detach();
  facility->heldInit->resolve();
  await(starting);
  EXPECT_FALSE(service().isStarted());
  messageEvent("message.created", newMail(u"m1"_s));
  EXPECT_TRUE(facility->shows.isEmpty());
}

TEST_F(NotificationServiceTest, AFailedSendDuringTheStartIsShownOnceTheStartIsDone) {
  auto starting = startHeld();
  ASSERT_TRUE(facility->heldInit.has_value());
  auto showing = service().showSendFailed(OutboxItem{.id = u"out_1"_s, .subject = u"Invoice"_s});
  // Still waiting, so the failure is neither dropped, as it is on a stopped service, nor shown
  // before the facility is ready.
  EXPECT_FALSE(showing.isSettled());
  facility->heldInit->resolve();
  await(starting);
  await(showing);
  ASSERT_EQ(facility->shows.size(), 1);
  EXPECT_EQ(facility->shows[0].payload, u"outbox:out_1"_s);
}

TEST_F(NotificationServiceTest, AFailedSendDuringAStartThatFailsEndsWithoutANotification) {
  auto starting = startHeld();
  ASSERT_TRUE(facility->heldInit.has_value());
  auto showing = service().showSendFailed(OutboxItem{.id = u"out_1"_s});
  // Rejects what both futures wait for. Neither passes the error on, so the two awaits return and
  // the caller of showSendFailed() is not left hanging.
  facility->heldInit->reject(std::make_exception_ptr(std::runtime_error("no server")));
  await(starting);
  await(showing);  // settles: the service said it cannot show any
  EXPECT_TRUE(facility->shows.isEmpty());
}

TEST_F(NotificationServiceTest, TwoStartsCloseTogetherSubscribeOnce) {
  std::vector<state::Override> unfocused;
  unfocused.push_back(
      appFocusedProvider.overrideWithValue(std::function<bool()>([] { return false; })));
  auto first = startHeld(std::move(unfocused));
  ASSERT_TRUE(facility->heldInit.has_value());
  // Comes while the first start is held, so it has to join that one. A second initialisation would
  // bring the count to 2.
  auto second = service().start();
  facility->heldInit->resolve();
  await(first);
  await(second);
  ASSERT_TRUE(service().isStarted());
  // Until the settings are loaded the stored choice decides, and nothing is stored here, so an
  // earlier event would show nothing.
  loaded(settingsProvider);
  messageEvent("message.created", newMail(u"m1"_s));
  // Counts `shows` and not `onScreen`: a doubled subscription would show the same id twice, and
  // the map would hide that.
  EXPECT_EQ(facility->shows.size(), 1);
  EXPECT_EQ(facility->initializations, 1);
}

TEST_F(NotificationServiceTest, TheLaunchingClickOpensItsTargetAtTheFirstSignInOnly) {
  facility->launch = u"m9"_s;
  start();
  EXPECT_EQ(location(), u"/message/m9"_s);
  await(session().logout());
  await(service().stop());
  // Signs in again without a new scope, so the same service starts a second time. It must remember
  // that the launching click is used up; the fake still holds m9 and would answer with it again.
  signIn();
  service().start().detach();
  ASSERT_TRUE(spinUntil([&] { return service().isStarted(); }));
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(facility->launchQueries, 1);
  EXPECT_NE(location(), u"/message/m9"_s);
}

}  // namespace
}  // namespace qp::test
