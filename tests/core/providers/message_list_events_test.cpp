/*
 * Checks how loaded message lists react to server events. An event that carries a message or a
 * deleted id is applied to the rows directly, while messages.changed and a reconnection lead to a
 * new request after a 300 ms debounce. Lists are loaded first and the request log is cleared where
 * requests are counted, so a count of zero means the event caused no fetch. Time moves through
 * advance(), which lets the tests stop one millisecond before a refresh is due.
 */
#include "core/providers/events_providers.h"
#include "message_list_fixture.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class MessageListEvents : public MessageListFixture {
 protected:
  // m000…m059 loaded as 50 with a further page, or all of them when `whole`.
  void startWithList(const MessageQuery& query, int count = 60) {
    seedMessages(count);
    startSignedIn();
    loadedList(query);
    server.clearRequests();
  }
};

TEST_F(MessageListEvents, CreatedMessageTakesItsPlace) {
  startWithList(kInbox);
  sendMessageEvent("message.created", messageAt(u"new"_s, 2));  // with m002: greater id first
  EXPECT_EQ(shown(kInbox).mid(0, 4), (QStringList{u"m000"_s, u"m001"_s, u"new"_s, u"m002"_s}));
  // The loaded page of 50 grows by one; its last row is not pushed out.
  EXPECT_EQ(shown(kInbox).size(), 51);
}

TEST_F(MessageListEvents, CreatedMessageBeyondTheLoadedPagesWaitsForItsPage) {
  startWithList(kInbox);
  // Older than the last loaded row while further pages remain, so appending it would hide the gap
  // of messages not loaded yet.
  sendMessageEvent("message.created", messageAt(u"old"_s, 500));
  EXPECT_FALSE(shown(kInbox).contains(u"old"_s));
}

TEST_F(MessageListEvents, CreatedMessageAfterAllJoinsAWholeList) {
  // Ten messages fit into the first page, so the end of the list is known and an older message can
  // be appended.
  startWithList(kInbox, 10);
  sendMessageEvent("message.created", messageAt(u"old"_s, 500));
  EXPECT_EQ(shown(kInbox).last(), u"old"_s);
}

TEST_F(MessageListEvents, UpdatedMessageThatNoLongerMatchesLeaves) {
  const MessageQuery unread{.view = MailView::unread};
  startWithList(unread);
  sendMessageEvent("message.updated", messageAt(u"m003"_s, 3, {{"isRead", true}}));
  EXPECT_FALSE(shown(unread).contains(u"m003"_s));
  // The same message, unread again, matches once more and must return to index 3, its place by
  // time.
  sendMessageEvent("message.updated", messageAt(u"m003"_s, 3));
  EXPECT_EQ(shown(unread).indexOf(u"m003"_s), 3);
}

TEST_F(MessageListEvents, PinnedMessageMovesToTheTopOfTheInbox) {
  startWithList(kInbox);
  sendMessageEvent("message.updated", messageAt(u"m040"_s, 40, {{"isPinned", true}}));
  EXPECT_EQ(shown(kInbox).first(), u"m040"_s);
  EXPECT_EQ(value(kInbox).value->items.first().isPinned, true);
}

TEST_F(MessageListEvents, DeletedMessageAndDeletedAccountLeave) {
  seedMessages(3);
  // Of the same age as m001 but with the greater id, so it stands before it; its other account
  // lets it outlive acc_1.
  server.store().messages.push_back(messageAt(u"other"_s, 1, {{"accountId", "acc_2"}}));
  startSignedIn();
  loadedList(kInbox);
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", "m001"}}}});
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"other"_s, u"m002"_s}));
  sendEvent({{"type", "account.deleted"}, {"data", {{"id", "acc_1"}}}});
  EXPECT_EQ(shown(kInbox), QStringList{u"other"_s});
}

TEST_F(MessageListEvents, DeletedTagEmptiesItsListAndLeavesOthersWithoutIt) {
  seedMessages(3, {{"tagIds", Json::array({"t1", "t2"})}});
  startSignedIn();
  const MessageQuery tagged{.view = MailView::all, .tagId = u"t1"_s};
  const MessageQuery all{.view = MailView::all};
  loadedList(tagged);
  loadedList(all);
  sendEvent({{"type", "tag.deleted"}, {"data", {{"id", "t1"}}}});
  // The list of a deleted tag becomes empty at once but remains loaded data, neither an error nor
  // a loading state.
  EXPECT_TRUE(value(tagged).value->items.isEmpty());
  EXPECT_TRUE(value(tagged).hasData());
  const auto items = value(all).value->items;
  ASSERT_EQ(items.size(), 3);
  for (const auto& m : items) EXPECT_EQ(m.tagIds, QStringList{u"t2"_s});
}

TEST_F(MessageListEvents, SearchListOnlyUpdatesWhatItShows) {
  const MessageQuery search{.view = MailView::all, .q = u"Hello"_s};
  startWithList(search, 3);
  // A search list takes in neither this message nor the unknown one updated next, though both are
  // new enough for the top; the update of the shown m001 is applied.
  sendMessageEvent("message.created", messageAt(u"new"_s, 0));
  sendMessageEvent("message.updated", messageAt(u"other"_s, 0));
  sendMessageEvent("message.updated", messageAt(u"m001"_s, 1, {{"subject", "Changed"}}));
  EXPECT_EQ(shown(search), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s}));
  EXPECT_EQ(value(search).value->items[1].subject, u"Changed"_s);
}

TEST_F(MessageListEvents, EchoOfAShownMessageDoesNotDisturbReaders) {
  startWithList(kInbox, 3);
  int values = 0;
  // Subscribed after the load, so the counter sees only what the events publish.
  auto sub = scope().listen(messageListProvider(kInbox), [&](const auto&) { ++values; });
  sendMessageEvent("message.updated", messageAt(u"m001"_s, 1));
  EXPECT_EQ(values, 0);
  sendMessageEvent("message.updated", messageAt(u"m001"_s, 1, {{"isFlagged", true}}));
  EXPECT_EQ(values, 1);
}

TEST_F(MessageListEvents, OtherEventsLeaveTheListAlone) {
  startWithList(kInbox, 3);
  const auto before = *value(kInbox).value;
  sendEvent({{"type", "counts.changed"}});
  // The message here is a number, not an object: an unknown type must be ignored before its data
  // is read as a message.
  sendEvent({{"type", "something.new"}, {"data", {{"message", 1}}}});
  EXPECT_EQ(*value(kInbox).value, before);
  // Goes well past the debounce, so a refresh scheduled by mistake would show in the count.
  advance(1000);
  EXPECT_EQ(requestsTo("GET", "/messages"), 0);
}

TEST_F(MessageListEvents, BurstOfChangesRefreshesOnce300msAfterTheLast) {
  startWithList(kInbox, 3);
  // The gaps of 200 ms are shorter than the debounce, so every event restarts it. The loop ends
  // 200 ms after the last one; 99 more make 299, and one more makes the 300 at which the request
  // goes out.
  for (int i = 0; i < 3; ++i) {
    sendEvent({{"type", "messages.changed"}, {"data", {{"ids", Json::array({"m000"})}}}});
    advance(200);
  }
  advance(99);
  EXPECT_EQ(requestsTo("GET", "/messages"), 0);
  server.store().messages.push_back(messageAt(u"new"_s, 0));
  advance(1);
  ASSERT_TRUE(spinUntil([&] { return shown(kInbox).contains(u"new"_s); }));
  advance(1000);
  EXPECT_EQ(requestsTo("GET", "/messages"), 1);
}

TEST_F(MessageListEvents, ReconnectRefreshesAfterTheDebounce) {
  startWithList(kInbox, 3);
  // Added without an event, so only a fresh request can bring it into the list.
  server.store().messages.push_back(messageAt(u"new"_s, 0));
  auto client = scope().read(eventsClientProvider);
  events->dropStream();
  ASSERT_TRUE(
      spinUntil([&] { return client->connectionState() == EventsConnectionState::Disconnected; }));
  // The client reopens after a second, then announces the reconnection.
  advance(1000);
  // The count includes the first connection, so two means that the client has come back.
  ASSERT_TRUE(events->waitForConnections(2));
  ASSERT_TRUE(events->sync());
  EXPECT_EQ(requestsTo("GET", "/messages"), 0);
  advance(300);
  ASSERT_TRUE(spinUntil([&] { return shown(kInbox).contains(u"new"_s); }));
  EXPECT_EQ(requestsTo("GET", "/messages"), 1);
}

TEST_F(MessageListEvents, EventBeforeTheFirstPageChangesNothing) {
  seedMessages(3);
  startSignedIn();
  // The scripted page is empty although three messages are stored, so any row at the end could
  // only come from an event wrongly kept for later.
  server.script("GET", u"/messages"_s, FakeAnswer::json({{"items", Json::array()}}));
  // The first page is answered only after the events, however slow the machine.
  auto firstPage = server.hold("GET", u"/messages"_s);
  const MessageQuery all{.view = MailView::all};
  keep(messageListProvider(all));
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", "m000"}}}});
  sendMessageEvent("message.created", messageAt(u"new"_s, 0));
  EXPECT_TRUE(value(all).isLoading());
  // Makes sure the request is really waiting at the gate before it is opened.
  ASSERT_TRUE(spinUntil([&] { return firstPage->held() == 1; }));
  firstPage->release();
  ASSERT_TRUE(spinUntil([&] { return value(all).hasData(); }));
  EXPECT_TRUE(value(all).value->items.isEmpty());
}

}  // namespace
}  // namespace qp::test
