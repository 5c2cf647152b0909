// Settings, outbox and counts: events, optimistic saving, debounced counts.
#include "core/api/api_exception.h"
#include "core/providers/counts_controller.h"
#include "core/providers/derived_providers.h"
#include "core/providers/events_providers.h"
#include "core/providers/outbox_controller.h"
#include "core/providers/settings_controller.h"
#include "providers_fixture.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Drives the controllers against a fake server and event stream and checks what the providers show
// at each stage. The fixture fills the server's store, builds the scope and signs in; a test then
// loads a provider, scripts a later answer, and calls the controller or sends an event. Scripts
// meant for a second request come after the first load, which would otherwise use them up. In the
// saving tests, a value read before the await is the optimistic one. Request counts tell a change
// made locally from a reload.
QStringList idsOf(const QList<OutboxItem>& items) {
  QStringList ids;
  for (const auto& item : items) ids.append(item.id);
  return ids;
}

class DataControllersTest : public ProvidersFixture {
 protected:
  void SetUp() override {
    ProvidersFixture::SetUp();
    // The store is filled before the scope exists, so the first load already finds it. The two
    // outbox items are stored in the reverse of the order the provider shows, which makes its
    // sorting visible.
    server.store().settings["defaultAccountId"] = "acc_1";
    server.store().outbox =
        Json::array({outboxJson(u"o_sched"_s, u"scheduled"_s, u"2024-06-01T10:00:00.000Z"_s),
                     outboxJson(u"o_failed"_s, u"failed"_s, u"2024-05-01T10:00:00.000Z"_s)});
    makeScope();
    signIn();
  }
  // Dereferences the value without a check, so a test must have loaded the provider first.
  Settings settingsNow() { return *scope().read(settingsProvider).value; }
  QList<OutboxItem> outboxNow() { return *scope().read(outboxProvider).value; }
};

TEST_F(DataControllersTest, SavedSettingsShowAtOnceAndTakeTheServersAnswer) {
  keep(settingsProvider);
  const Settings before = loaded(settingsProvider);
  // The answer sets undoSendSeconds, a field the save leaves alone, so the last check can tell the
  // server's object from the local copy.
  server.script("PATCH", u"/settings"_s,
                FakeAnswer::json({{"trashRetentionDays", 7},
                                  {"undoSendSeconds", 5},
                                  {"blockRemoteImages", true},
                                  {"defaultAccountId", nullptr},
                                  {"notificationsEnabled", true}}));
  auto saving =
      scope().notifier(settingsProvider)->save(before.copyWith({.trashRetentionDays = 7}));
  // Read before the await, while only the local copy can be on show.
  EXPECT_EQ(settingsNow().trashRetentionDays, 7);
  EXPECT_EQ(settingsNow().undoSendSeconds, before.undoSendSeconds);
  await(saving);
  EXPECT_EQ(settingsNow().undoSendSeconds, 5);
}

TEST_F(DataControllersTest, RefusedSettingsPutTheEarlierValueBack) {
  keep(settingsProvider);
  const Settings before = loaded(settingsProvider);
  server.script("PATCH", u"/settings"_s, FakeAnswer::error(422, u"validation_error"_s, u"No"_s));
  auto saving =
      scope().notifier(settingsProvider)->save(before.copyWith({.trashRetentionDays = 1}));
  EXPECT_EQ(settingsNow().trashRetentionDays, 1);
  EXPECT_THROW(await(saving), ApiException);
  // The whole earlier object is back, and the provider holds it as data: the failure reaches the
  // caller through the future, not through the provider's state.
  EXPECT_EQ(settingsNow(), before);
  EXPECT_TRUE(scope().read(settingsProvider).hasData());
}

TEST_F(DataControllersTest, DeletingTheDefaultAccountClearsItAtOnceThenReloads) {
  keep(settingsProvider);
  loaded(settingsProvider);
  // The reload never gets an answer, so the cleared account can only come from the event itself.
  server.script("GET", u"/settings"_s, FakeAnswer::hang());
  sendEvent({{"type", "account.deleted"}, {"data", {{"id", "acc_1"}}}});
  EXPECT_EQ(settingsNow().defaultAccountId, std::nullopt);
  EXPECT_TRUE(waitForRequests("GET", "/settings", 2));
}

TEST_F(DataControllersTest, SettingsEventReplacesTheValue) {
  keep(settingsProvider);
  loaded(settingsProvider);
  // The event carries the complete settings object, so the test changes one field in a copy of
  // what the server holds.
  Json changed = server.store().settings;
  changed["notificationsEnabled"] = false;
  sendEvent({{"type", "settings.updated"}, {"data", {{"settings", changed}}}});
  EXPECT_FALSE(settingsNow().notificationsEnabled);
}

TEST_F(DataControllersTest, OutboxEventsPlaceRemoveAndAddItems) {
  keep(outboxProvider);
  keep(outboxCountsProvider);
  EXPECT_EQ(idsOf(loaded(outboxProvider)), (QStringList{u"o_failed"_s, u"o_sched"_s}));
  EXPECT_EQ(scope().read(outboxCountsProvider), (OutboxCounts{.failed = 1, .pending = 1}));

  sendEvent(
      {{"type", "outbox.updated"},
       {"data", {{"item", outboxJson(u"o_new"_s, u"sending"_s, u"2024-06-02T00:00:00.000Z"_s)}}}});
  // The new item lands between the two others: 1 May failed, 2 June sending, 1 June scheduled. The
  // order therefore follows neither rising nor falling dates alone; the failed item stays in
  // front.
  EXPECT_EQ(idsOf(outboxNow()), (QStringList{u"o_failed"_s, u"o_new"_s, u"o_sched"_s}));
  sendEvent(
      {{"type", "outbox.updated"},
       {"data",
        {{"item", outboxJson(u"o_sched"_s, u"cancelled"_s, u"2024-06-01T10:00:00.000Z"_s)}}}});
  // A cancelled item is removed rather than updated in place. Pending stays at 1 because the
  // sending item was added while the scheduled one went.
  EXPECT_EQ(idsOf(outboxNow()), (QStringList{u"o_failed"_s, u"o_new"_s}));
  EXPECT_EQ(scope().read(outboxCountsProvider), (OutboxCounts{.failed = 1, .pending = 1}));
  // Still the request of the first load: the events were applied to the list without asking the
  // server.
  EXPECT_EQ(requestsTo("GET", "/outbox"), 1);
}

TEST_F(DataControllersTest, OutboxEventBeforeTheFirstLoadReloadsInstead) {
  // The first load fails, so there is no list an event could be applied to.
  server.script("GET", u"/outbox"_s, FakeAnswer::error(503, u"unavailable"_s, u"Later"_s));
  keep(outboxProvider);
  ASSERT_TRUE(spinUntil([&] { return scope().read(outboxProvider).hasError(); }));
  sendEvent(
      {{"type", "outbox.updated"},
       {"data", {{"item", outboxJson(u"o_new"_s, u"sending"_s, u"2024-06-02T00:00:00.000Z"_s)}}}});
  EXPECT_TRUE(waitForRequests("GET", "/outbox", 2));
  // The item from the event is absent because the server's store does not have it: the list comes
  // from the reload, not from the event.
  EXPECT_EQ(idsOf(loaded(outboxProvider)), (QStringList{u"o_failed"_s, u"o_sched"_s}));
}

TEST_F(DataControllersTest, CancelledSendLeavesTheOutboxAndAnswersTheDraft) {
  keep(outboxProvider);
  loaded(outboxProvider);
  Json cancelled = outboxJson(u"o_sched"_s, u"cancelled"_s, u"2024-06-01T10:00:00.000Z"_s);
  const Json draft = {{"accountId", "acc_1"},
                      {"to", Json::array()},
                      {"cc", Json::array()},
                      {"bcc", Json::array()},
                      {"subject", "Hello"}};
  server.script("DELETE", u"/outbox/:id"_s,
                FakeAnswer::json({{"item", cancelled}, {"draft", draft}}));
  auto cancelling = scope().notifier(outboxProvider)->cancel(u"o_sched"_s);
  EXPECT_EQ(await(cancelling).subject, u"Hello"_s);
  // The answered item is cancelled, so it leaves the list just as it would through an event, while
  // the caller receives the draft.
  EXPECT_EQ(idsOf(outboxNow()), QStringList{u"o_failed"_s});
}

TEST_F(DataControllersTest, RetriedSendTakesItsNewPlace) {
  keep(outboxProvider);
  loaded(outboxProvider);
  server.script(
      "POST", u"/outbox/:id/retry"_s,
      FakeAnswer::json(outboxJson(u"o_failed"_s, u"sending"_s, u"2024-07-01T00:00:00.000Z"_s)));
  auto retrying = scope().notifier(outboxProvider)->retry(u"o_failed"_s);
  EXPECT_EQ(await(retrying).status, OutboxStatus::sending);
  EXPECT_EQ(idsOf(outboxNow()), (QStringList{u"o_failed"_s, u"o_sched"_s}));
  EXPECT_EQ(outboxNow()[0].status, OutboxStatus::sending);
  // The retried item moves from failed to pending and joins the scheduled one, hence 0 and 2.
  EXPECT_EQ(scope().read(outboxCountsProvider), (OutboxCounts{.failed = 0, .pending = 2}));
}

TEST_F(DataControllersTest, BurstOfCountEventsLeadsToOneRequest) {
  keep(countsProvider);
  loaded(countsProvider);
  ASSERT_EQ(requestsTo("GET", "/counts"), 1);
  // Five kinds of event that can change counts. The ids need not exist on the server, since the
  // event alone triggers the refresh.
  const Json burst[] = {{{"type", "counts.changed"}},
                        {{"type", "messages.changed"}, {"data", {{"ids", Json::array({"m1"})}}}},
                        {{"type", "message.deleted"}, {"data", {{"id", "m1"}}}},
                        {{"type", "tag.deleted"}, {"data", {{"id", "t9"}}}},
                        {{"type", "account.deleted"}, {"data", {{"id", "acc_9"}}}}};
  for (const Json& frame : burst) {
    sendEvent(frame);
    advance(100);
  }
  // Each event restarts the wait of 300. The last one was followed by 100, so 199 more makes 299
  // and nothing may be sent yet; the next step of 1 completes it. Without the restart, the first
  // event's wait would already have ended during the burst.
  advance(199);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(network->sent("GET", u"/counts"_s), 1);
  advance(1);
  EXPECT_TRUE(waitForRequests("GET", "/counts", 2));
  // Leaves room for a second refresh, which would show that the burst had queued more than one.
  advance(1000);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(network->sent("GET", u"/counts"_s), 2);
}

TEST_F(DataControllersTest, EventsThatDoNotTouchCountsScheduleNothing) {
  keep(countsProvider);
  loaded(countsProvider);
  sendEvent({{"type", "tag.created"}, {"data", {{"tag", tagJson(u"t1"_s, u"A"_s, 0)}}}});
  sendEvent({{"type", "hello"}, {"data", {{"serverVersion", "1.0"}}}});
  // Well past the wait of 300, so a refresh scheduled by either event would have been sent by now.
  advance(1000);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(network->sent("GET", u"/counts"_s), 1);
}

TEST_F(DataControllersTest, FailedCountRefreshIsLoggedAndKeepsTheCounts) {
  keep(countsProvider);
  const Counts before = loaded(countsProvider);
  server.script("GET", u"/counts"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s));
  LogCapture log;
  // Scripted and captured after the load, so both the error and the log line belong to this
  // refresh, which starts only when the clock has moved by 300.
  scope().notifier(countsProvider)->scheduleRefresh();
  advance(300);
  ASSERT_TRUE(spinUntil([&] { return log.count(u"Quillpost: counts refresh failed ("_s) == 1; }));
  EXPECT_EQ(*scope().read(countsProvider).value, before);
}

TEST_F(DataControllersTest, ReconnectionRefreshesEveryController) {
  keep(settingsProvider);
  keep(outboxProvider);
  keep(countsProvider);
  loaded(settingsProvider);
  loaded(outboxProvider);
  loaded(countsProvider);
  events->dropStream();
  // The clock may move only after the client has noticed the drop; before that, the pause that
  // leads to the reopening has not begun.
  ASSERT_TRUE(spinUntil([&] {
    return scope().read(eventsClientProvider)->connectionState() ==
           EventsConnectionState::Disconnected;
  }));
  advance(1000);  // the first pause before reopening
  ASSERT_TRUE(events->waitForConnections(2));
  EXPECT_TRUE(waitForRequests("GET", "/settings", 2));
  EXPECT_TRUE(waitForRequests("GET", "/outbox", 2));
  // Settings and outbox reload as soon as the stream is back, but counts go through their delayed
  // refresh and need the clock to move on.
  advance(300);
  EXPECT_TRUE(waitForRequests("GET", "/counts", 2));
}

}  // namespace
}  // namespace qp::test
