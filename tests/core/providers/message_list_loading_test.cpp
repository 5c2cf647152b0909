/*
 * Drives the message list provider through cached start, first load, refresh, load-more and
 * disposal, checking the rows it shows and the requests the fake server received. A test seeds the
 * store or scripts answers ahead of the request that is to meet them, since scripted answers come
 * before the store's. It then spins until the state it waits for appears. The parameterised suites
 * cover how much a refresh asks for and whether a page that answers late still fits.
 */
#include "core/api/api_exception.h"
#include "message_list_fixture.h"
#include "platform/async/run_later.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class MessageListLoading : public MessageListFixture {};

// The ids c0, c1, … and the cursor "cached" differ from what the seeded server gives, so a test
// can tell which source a list came from. The index is also the age in minutes, which puts the
// rows newest first.
Paged<MessageSummary> cachedPage(int count) {
  Paged<MessageSummary> page;
  for (int i = 0; i < count; ++i) {
    MessageSummary m = MessageSummary::fromJson(
        FakeStore::summaryOf(MessageListFixture::messageAt(u"c%1"_s.arg(i), i)));
    page.items << m;
  }
  page.nextCursor = u"cached"_s;
  return page;
}

TEST_F(MessageListLoading, FirstPageIsFiftyInListOrder) {
  seedMessages(70);
  startSignedIn();
  const MessageListState list = loadedList(kInbox);
  ASSERT_EQ(list.items.size(), 50);
  EXPECT_EQ(list.items.first().id, u"m000"_s);
  EXPECT_EQ(list.items.last().id, u"m049"_s);
  // The fake server's cursor is the offset of the next page: 50 of the 70 are served, so the next
  // begins at 50.
  EXPECT_EQ(list.nextCursor, u"50"_s);
  EXPECT_FALSE(list.isLoadingMore);
  EXPECT_EQ(listingLimits(), QList<int>{50});
}

TEST_F(MessageListLoading, UnifiedInboxShowsTheCachedPageAtOnceAndRefreshesOnTheNextTurn) {
  seedMessages(3);
  await(cache->writeInbox(cachedPage(2)));
  startSignedIn();
  keep(messageListProvider(kInbox));

  const auto first = value(kInbox);
  ASSERT_TRUE(first.hasData());
  EXPECT_EQ(idsOf(first.value->items), (QStringList{u"c0"_s, u"c1"_s}));
  EXPECT_EQ(first.value->nextCursor, u"cached"_s);
  // The cached rows can be read before the refresh has sent anything.
  EXPECT_EQ(requestsTo("GET", "/messages"), 0);

  ASSERT_TRUE(spinUntil([&] { return shown(kInbox).startsWith(u"m000"_s); }));
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s}));
  // The fresh first page replaces the cached one, as the server sent it.
  ASSERT_TRUE(
      spinUntil([&] { return cache->readInbox() && cache->readInbox()->items.size() == 3; }));
  // Three messages fit on one page, so the server gives no cursor, and the old "cached" must not
  // survive in the copy.
  EXPECT_EQ(cache->readInbox()->nextCursor, std::nullopt);
}

TEST_F(MessageListLoading, OnlyTheUnfilteredUnifiedInboxUsesTheCache) {
  seedMessages(3);
  await(cache->writeInbox(cachedPage(2)));
  startSignedIn();
  // Each of these differs from kInbox in one field; a search text of a single space is enough to
  // bypass the cache.
  for (const MessageQuery& query :
       {MessageQuery{.view = MailView::inbox, .accountIds = {u"acc_1"_s}},
        MessageQuery{.view = MailView::all}, MessageQuery{.view = MailView::inbox, .q = u" "_s}}) {
    SCOPED_TRACE(query.toString().toStdString());
    keep(messageListProvider(query));
    // With the cached page in use there would be data here already.
    EXPECT_TRUE(value(query).isLoading());
    EXPECT_EQ(loaded(messageListProvider(query)).items.size(), 3);
  }
  // Their pages never replace the unified inbox's copy.
  EXPECT_EQ(cache->readInbox()->items.size(), 2);
}

// A refresh keeps about as many loaded as before: at least 50, at most 500, 200 at a time.
struct RefreshCase {
  // Size of the cached page that the refresh starts from.
  int loaded;
  QList<int> limits;
};

class RefreshSize : public MessageListFixture, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshSize, RequestsPagesUpToTheLoadedCount) {
  seedMessages(1000);
  await(cache->writeInbox(cachedPage(GetParam().loaded)));
  startSignedIn();
  keep(messageListProvider(kInbox));
  // With 1000 messages seeded each page comes back full, so the rows shown equal the limits added
  // up: 50 + 70 gives 120, and the cursor is "120" too.
  int total = 0;
  for (int limit : GetParam().limits) total += limit;
  ASSERT_TRUE(spinUntil(
      [&] { return shown(kInbox).size() == total && shown(kInbox).first() == u"m000"_s; }));
  EXPECT_EQ(listingLimits(), GetParam().limits);
  EXPECT_EQ(value(kInbox).value->nextCursor, QString::number(total));
}

// 10 is raised to 50. 120 leaves 70 after the first page. 900 is cut to 500, which leaves 450
// after the first page: 200, 200 and 50.
INSTANTIATE_TEST_SUITE_P(Sizes, RefreshSize,
                         ::testing::Values(RefreshCase{10, {50}}, RefreshCase{120, {50, 70}},
                                           RefreshCase{900, {50, 200, 200, 50}}),
                         [](const auto& info) { return std::to_string(info.param.loaded); });

TEST_F(MessageListLoading, RefreshStopsAtAPageWithoutMessages) {
  seedMessages(200);
  await(cache->writeInbox(cachedPage(120)));
  server.script("GET", u"/messages"_s,
                FakeAnswer::json({{"items", Json::array({summary(messageAt(u"x"_s, 0))})},
                                  {"nextCursor", "1"}}));
  server.script("GET", u"/messages"_s,
                FakeAnswer::json({{"items", Json::array()}, {"nextCursor", "2"}}));
  // The first answer brings one message, so 119 of the 120 are still wanted. The second is empty
  // and ends the refresh although it carries a cursor, and that cursor is the one kept.
  startSignedIn();
  keep(messageListProvider(kInbox));
  ASSERT_TRUE(spinUntil([&] { return shown(kInbox) == QStringList{u"x"_s}; }));
  // Run before the limits are compared, so that a third request still waiting in the queue would
  // be counted.
  FakeTimerService::runQueued();
  EXPECT_EQ(listingLimits(), (QList<int>{50, 119}));
  EXPECT_EQ(value(kInbox).value->nextCursor, u"2"_s);
}

TEST_F(MessageListLoading, RefreshThatFindsOnlyKnownMessagesStopsAfterFourRequests) {
  await(cache->writeInbox(cachedPage(500)));
  const Json same = {{"items", Json::array({summary(messageAt(u"x"_s, 0))})}, {"nextCursor", "1"}};
  // The -1 makes the answer repeat without end. Its cursor never runs out, so only the cap on
  // requests stops the refresh.
  server.script("GET", u"/messages"_s, FakeAnswer::json(same), -1);
  startSignedIn();
  keep(messageListProvider(kInbox));
  ASSERT_TRUE(spinUntil([&] { return shown(kInbox) == QStringList{u"x"_s}; }));
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(network->sent("GET", u"/messages"_s), 4);
  // What is still wanted is counted in distinct messages: x leaves 499, so the last limit is 200
  // and not the 50 that adding up the earlier limits would give.
  EXPECT_EQ(listingLimits(), (QList<int>{50, 200, 200, 200}));
}

TEST_F(MessageListLoading, FailedFirstLoadIsRetriedThenFails) {
  server.script("GET", u"/messages"_s, FakeAnswer::error(503, u"busy"_s, u"Busy"_s), -1);
  startSignedIn();
  const MessageQuery all{.view = MailView::all};
  keep(messageListProvider(all));
  for (int pause : {200, 400, 800}) {
    const int before = requestsTo("GET", "/messages");
    ASSERT_TRUE(spinUntil([&] { return value(all).hasError(); }));
    advance(pause);
    ASSERT_TRUE(waitForRequests("GET", "/messages", before + 1));
  }
  ASSERT_TRUE(spinUntil([&] { return value(all).hasError(); }));
  // Well beyond the longest pause: the first try and three retries make four requests, and no
  // fifth follows.
  advance(10'000);
  EXPECT_EQ(requestsTo("GET", "/messages"), 4);
  EXPECT_FALSE(value(all).hasValue());
}

TEST_F(MessageListLoading, FailedRefreshKeepsTheListAndReportsTheFailure) {
  seedMessages(3);
  startSignedIn();
  loadedList(kInbox);
  // Scripted after the first load, so that the refresh is the request that meets the error.
  server.script("GET", u"/messages"_s, FakeAnswer::error(500, u"oops"_s, u"Broken"_s));
  auto refreshing = controller(kInbox)->refresh();
  EXPECT_THROW(await(refreshing), ApiException);
  EXPECT_TRUE(value(kInbox).hasData());
  EXPECT_EQ(shown(kInbox).size(), 3);
}

TEST_F(MessageListLoading, LoadMoreAppendsTheNextPageWithoutDuplicates) {
  seedMessages(120);
  startSignedIn();
  loadedList(kInbox);
  // m050 comes again on the next page: it must not show twice.
  server.store().messages.insert(server.store().messages.begin() + 50, messageAt(u"m049"_s, 49));
  auto more = controller(kInbox)->loadMore();
  // Set by the call itself, before the page has arrived.
  EXPECT_TRUE(value(kInbox).value->isLoadingMore);
  await(more);
  const MessageListState list = *value(kInbox).value;
  // Offset 50 now holds m049 again, so the page brings m049 and m050 to m098: 49 new rows on top
  // of 50. The cursor still moves by the full 50.
  EXPECT_EQ(list.items.size(), 99);
  EXPECT_EQ(list.items.last().id, u"m098"_s);
  EXPECT_EQ(list.nextCursor, u"100"_s);
  EXPECT_FALSE(list.isLoadingMore);
  EXPECT_EQ(listingLimits(), (QList<int>{50, 50}));
}

TEST_F(MessageListLoading, LoadMoreDoesNothingWhileLoadingOrAtTheEnd) {
  seedMessages(60);
  startSignedIn();
  loadedList(kInbox);
  // The second page holds the last 10 of the 60 and leaves no cursor, which is what stops the
  // third call.
  auto first = controller(kInbox)->loadMore();
  auto second = controller(kInbox)->loadMore();  // one at a time
  await(first);
  await(second);
  auto third = controller(kInbox)->loadMore();  // no further page
  await(third);
  EXPECT_EQ(listingLimits(), (QList<int>{50, 50}));
  EXPECT_EQ(shown(kInbox).size(), 60);
}

TEST_F(MessageListLoading, FailedLoadMoreIsKeptForTheFooterAndClearedByTheNextTry) {
  seedMessages(60);
  startSignedIn();
  loadedList(kInbox);
  server.script("GET", u"/messages"_s, FakeAnswer::error(500, u"oops"_s, u"Broken"_s));
  auto failing = controller(kInbox)->loadMore();
  // Unlike refresh, a failed load-more doesn't throw to its caller; the error goes into the state.
  // The cursor stays at "50", so the next try asks for the same page.
  EXPECT_NO_THROW(await(failing));
  MessageListState list = *value(kInbox).value;
  EXPECT_TRUE(list.loadMoreError);
  EXPECT_FALSE(list.isLoadingMore);
  EXPECT_EQ(list.nextCursor, u"50"_s);

  auto retry = controller(kInbox)->loadMore();
  // Cleared as soon as the retry starts, not when it succeeds.
  EXPECT_FALSE(value(kInbox).value->loadMoreError);
  await(retry);
  list = *value(kInbox).value;
  EXPECT_FALSE(list.loadMoreError);
  EXPECT_EQ(list.items.size(), 60);
}

// A page asked for before a refresh answers after it: it still fits only when the refresh
// ended at the same cursor.
struct LateCase {
  const char* name;
  const char* refreshCursor;
  // Rows shown once both answers are in.
  int expected;
};

class LateLoadMore : public MessageListFixture, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateLoadMore, IsAppendedOnlyAfterTheSameCursor) {
  seedMessages(120);
  startSignedIn();
  loadedList(kInbox);
  Json page = Json::array();
  for (int i = 50; i < 100; ++i)
    page.push_back(summary(messageAt(u"m%1"_s.arg(i, 3, 10, QLatin1Char('0')), i)));
  Json first = Json::array();
  for (int i = 0; i < 50; ++i)
    first.push_back(summary(messageAt(u"m%1"_s.arg(i, 3, 10, QLatin1Char('0')), i)));
  // Scripts are taken in the order of the requests: the load-more gets this page, the refresh the
  // next one.
  server.script("GET", u"/messages"_s, FakeAnswer::json({{"items", page}, {"nextCursor", "100"}}));
  server.script("GET", u"/messages"_s,
                FakeAnswer::json({{"items", first}, {"nextCursor", GetParam().refreshCursor}}));

  // The load-more is answered after the refresh, however slow the machine.
  auto answers = server.hold("GET", u"/messages"_s);
  auto more = controller(kInbox)->loadMore();
  // The first load and the load-more make two. Waiting here ensures that the load-more is held at
  // index 0 and the refresh at index 1.
  ASSERT_TRUE(waitForRequests("GET", "/messages", 2));
  auto refreshing = controller(kInbox)->refresh();
  ASSERT_TRUE(spinUntil([&] { return answers->held() == 2; }));
  answers->releaseAt(1);
  await(refreshing);
  answers->release();
  await(more);
  // A refresh ending at "50" leaves m000 to m049, and the late page begins right there, giving
  // 100. After any other cursor the page is dropped and 50 remain.
  EXPECT_EQ(shown(kInbox).size(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cursors, LateLoadMore,
                         ::testing::Values(LateCase{"SameCursor", "50", 100},
                                           LateCase{"OtherCursor", "other", 50}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageListLoading, ListIsDroppedWhenNothingReadsItAndStartsAfresh) {
  seedMessages(3);
  startSignedIn();
  const MessageQuery all{.view = MailView::all};
  {
    auto sub = scope().listen(messageListProvider(all), [](const auto&) {});
    ASSERT_TRUE(spinUntil([&] { return value(all).hasData(); }));
  }
  // The subscription ended with the block above, but the list goes only on a later turn, hence the
  // wait.
  ASSERT_TRUE(spinUntil([&] { return !scope().exists(messageListProvider(all)); }));
  EXPECT_TRUE(scope().members(messageListProvider).empty());
  keep(messageListProvider(all));
  EXPECT_TRUE(value(all).isLoading());
  EXPECT_EQ(loaded(messageListProvider(all)).items.size(), 3);
  // One request for each life of the list: nothing was carried over.
  EXPECT_EQ(requestsTo("GET", "/messages"), 2);
}

}  // namespace
}  // namespace qp::test
