#include "core/api/api_exception.h"
#include "message_list_fixture.h"
#include "platform/state/errors.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class MessageListSession : public MessageListFixture {};

// The road a screen takes: sign in, the list loads, the server reports, the user acts, signs out.
TEST_F(MessageListSession, ListFollowsTheSessionFromSignInToSignOut) {
  seedMessages(3);
  makeScope();
  keep(messageListProvider(kInbox));
  EXPECT_TRUE(value(kInbox).hasError());  // signed out: nothing to show, nothing asked
  EXPECT_EQ(requestsTo("GET", "/messages"), 0);

  signIn();
  ASSERT_TRUE(spinUntil([&] { return shown(kInbox).size() == 3; }));

  // A burst of changes on the server: one refresh, 300 ms after the last.
  server.store().messages.push_back(messageAt(u"new"_s, -1));
  sendEvent({{"type", "messages.changed"}, {"data", {{"ids", Json::array({"new"})}}}});
  advance(150);
  sendEvent({{"type", "messages.changed"}, {"data", {{"ids", Json::array({"new"})}}}});
  advance(299);
  EXPECT_EQ(requestsTo("GET", "/messages"), 1);
  advance(1);
  ASSERT_TRUE(spinUntil([&] { return shown(kInbox).first() == u"new"_s; }));
  EXPECT_EQ(requestsTo("GET", "/messages"), 2);

  // The action shows at once; the server refuses it and the message comes back.
  server.script(
      "POST", u"/messages/actions"_s,
      FakeAnswer::json(
          {{"results", Json::array({{{"id", "m001"},
                                     {"ok", false},
                                     {"error", {{"code", "locked"}, {"message", "Busy"}}}}})}}));
  auto archiving = controller(kInbox)->performAction({u"m001"_s}, MessageAction::archive);
  EXPECT_FALSE(shown(kInbox).contains(u"m001"_s));
  await(archiving);
  EXPECT_EQ(shown(kInbox), (QStringList{u"new"_s, u"m000"_s, u"m001"_s, u"m002"_s}));
  ASSERT_TRUE(cache->readInbox());

  // Signed out: the list starts afresh and nothing of the old user stays, on screen or on disk.
  auto signingOut = session().logout();
  await(signingOut);
  ASSERT_TRUE(spinUntil([&] { return value(kInbox).hasError(); }));
  EXPECT_FALSE(value(kInbox).hasValue());
  EXPECT_TRUE(state::isDependencyError(value(kInbox).error));
  EXPECT_FALSE(cache->readInbox());

  // The next user sees only his own mail.
  addUser(u"bob"_s);
  server.store().messages = Json::array({messageAt(u"bob1"_s, 0)});
  const int before = requestsTo("GET", "/messages");
  signIn(u"bob"_s);
  ASSERT_TRUE(spinUntil([&] { return value(kInbox).hasData(); }));
  EXPECT_EQ(shown(kInbox), QStringList{u"bob1"_s});
  EXPECT_EQ(requestsTo("GET", "/messages"), before + 1);
}

TEST_F(MessageListSession, PageThatArrivesAfterSignOutIsNeverCached) {
  seedMessages(3);
  makeScope();
  signIn();
  server.script("GET", u"/messages"_s,
                FakeAnswer::json({{"items", Json::array({summary(messageAt(u"late"_s, 0))})},
                                  {"nextCursor", nullptr}}));
  auto page = server.hold("GET", u"/messages"_s);
  keep(messageListProvider(kInbox));
  ASSERT_TRUE(spinUntil([&] { return page->held() == 1; }));
  auto signingOut = session().logout();
  await(signingOut);
  ASSERT_TRUE(sessionState().loggedOut());
  // The late page arrives now and is taken in.
  page->release();
  ASSERT_TRUE(network->settle());
  EXPECT_FALSE(cache->readInbox());
  EXPECT_FALSE(value(kInbox).hasValue());
}

TEST_F(MessageListSession, ListOfASignedOutUserRefusesEverything) {
  makeScope();
  keep(messageListProvider(kInbox));
  ASSERT_TRUE(value(kInbox).hasError());
  auto list = controller(kInbox);
  auto acting = list->performAction({u"m000"_s}, MessageAction::archive);
  EXPECT_THROW(await(acting), StateError);
  auto more = list->loadMore();
  EXPECT_NO_THROW(await(more));
  auto refreshing = list->refresh();
  EXPECT_THROW(await(refreshing), StateError);
  list->applyEvent(ServerEvent::reconnected());
  advance(1000);
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MessageListSession, ExpiredSessionDropsTheListWithoutFurtherRequests) {
  seedMessages(3);
  makeScope();
  signIn();
  loadedList(kInbox);
  server.store().tokens.clear();  // the server forgot the session
  auto refreshing = controller(kInbox)->refresh();
  EXPECT_THROW(await(refreshing), ApiException);
  ASSERT_TRUE(spinUntil([&] { return sessionState().loggedOut(); }));
  ASSERT_TRUE(spinUntil([&] { return !value(kInbox).hasValue(); }));
  const int sent = requestsTo("GET", "/messages");
  advance(5000);
  EXPECT_EQ(requestsTo("GET", "/messages"), sent);
  EXPECT_FALSE(cache->readInbox());
}

}  // namespace
}  // namespace qp::test
