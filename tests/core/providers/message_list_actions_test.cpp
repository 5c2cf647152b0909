/*
 * Follows message actions from the local guess to the server's answer. performAction changes the
 * shown list before any answer arrives; the answer then confirms the guess, replaces it with the
 * server's copy, or takes it back for the refused messages alone. The tests therefore look at the
 * list twice, once before and once after awaiting the returned future. Scripted, hanging or held
 * answers fix the moment and the kind of reply, and a manually advanced clock fixes the refresh of
 * the counts.
 */
#include "core/api/api_exception.h"
#include "core/providers/counts_controller.h"
#include "core/providers/settings_controller.h"
#include "message_list_fixture.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class MessageListActions : public MessageListFixture {
 protected:
  void startWith(int count, const MessageQuery& query = kInbox) {
    seedMessages(count);
    startSignedIn();
    loadedList(query);
  }
  // A copy: the list it comes from is a temporary.
  MessageSummary item(const MessageQuery& query, const QString& id) {
    // Named so that it lives through the loop: current() points into it, and before C++23 a
    // temporary inside the range expression would already be gone.
    const auto list = value(query);
    for (const auto& m : list.current()->items)
      if (m.id == id) return m;
    ADD_FAILURE() << "no message " << id.toStdString();
    // The failure is recorded above without stopping the test, so the caller still gets an empty
    // summary to compare.
    return {};
  }
};

TEST_F(MessageListActions, ArchiveLeavesTheInboxAtOnce) {
  startWith(4);
  auto archiving =
      controller(kInbox)->performAction({u"m001"_s, u"m002"_s}, MessageAction::archive);
  // Nothing has been awaited yet, so this can only be the local guess.
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m003"_s}));  // before the server answered
  const QList<ActionResult> results = await(archiving);
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0].message->location, Location::archive);
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m003"_s}));
  // Both ids must travel in a single request, in the order given.
  const auto sent = server.requestsTo("POST", u"/messages/actions"_s);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].json()["ids"], Json::array({"m001", "m002"}));
}

TEST_F(MessageListActions, RefusalOfOneMessagePutsOnlyThatOneBack) {
  startWith(4);
  // The server no longer knows m002.
  auto& stored = server.store().messages;
  // Messages are seeded in id order from m000, so index 2 is m002.
  stored.erase(stored.begin() + 2);
  auto flagging =
      controller(kInbox)->performAction({u"m001"_s, u"m002"_s, u"m003"_s}, MessageAction::flag);
  for (const char* id : {"m001", "m002", "m003"})
    EXPECT_TRUE(item(kInbox, QString::fromLatin1(id)).isFlagged);
  const auto results = await(flagging);
  // Results are matched to the ids by position, and m002 was the second one asked for.
  EXPECT_FALSE(results[1].ok);
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s, u"m003"_s}));
  EXPECT_TRUE(item(kInbox, u"m001"_s).isFlagged);
  EXPECT_FALSE(item(kInbox, u"m002"_s).isFlagged);
  EXPECT_TRUE(item(kInbox, u"m003"_s).isFlagged);
}

TEST_F(MessageListActions, RefusedArchiveBringsTheMessageBackToItsPlace) {
  startWith(4);
  auto& stored = server.store().messages;
  stored.erase(stored.begin() + 1);
  auto archiving =
      controller(kInbox)->performAction({u"m001"_s, u"m002"_s}, MessageAction::archive);
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m003"_s}));
  await(archiving);
  // m001 was refused and returns between its old neighbours, not at an end; m002 was accepted and
  // stays away.
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m001"_s, u"m003"_s}));
}

TEST_F(MessageListActions, FailedCallRestoresEveryMessageAndFails) {
  startWith(3);
  server.script("POST", u"/messages/actions"_s, FakeAnswer::error(500, u"oops"_s, u"Broken"_s));
  auto deleting = controller(kInbox)->performAction({u"m000"_s, u"m002"_s}, MessageAction::delete_);
  EXPECT_EQ(shown(kInbox), QStringList{u"m001"_s});
  try {
    await(deleting);
    ADD_FAILURE() << "the failure must reach the caller";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.statusCode(), 500);
  }
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s}));
  // The local guess of a deletion also sets deletedAt, so putting the message back has to restore
  // its old fields as well as its row.
  EXPECT_FALSE(item(kInbox, u"m000"_s).deletedAt);
  EXPECT_EQ(requestsTo("POST", "/messages/actions"), 1);  // never repeated
}

// The local guess of a deletion purges after the user's retention, 30 days until it is known.
struct RetentionCase {
  const char* name;
  bool settingsLoaded;
  int expectedDays;
};

class DeleteRetention : public MessageListActions,
                        public ::testing::WithParamInterface<RetentionCase> {};

TEST_P(DeleteRetention, PurgeTimeOfTheLocalCopy) {
  // The message is in the trash already and carries a purgeAt, so the checks below show that
  // deleting it again computes a new one.
  seedMessages(1, {{"location", "trash"}, {"purgeAt", "2024-05-02T00:00:00.000Z"}});
  // Differs from the default of 30 so that the two cases can be told apart: without loaded
  // settings the client does not know about the 7.
  server.store().settings["trashRetentionDays"] = 7;
  startSignedIn();
  if (GetParam().settingsLoaded) {
    keep(settingsProvider);
    loaded(settingsProvider);
  }
  const MessageQuery trash{.view = MailView::trash};
  loadedList(trash);
  // With no answer coming, the copy read below is certain to be the local guess.
  server.script("POST", u"/messages/actions"_s, FakeAnswer::hang());
  // The controller takes its own time somewhere between these two readings, so purgeAt must lie
  // between both plus the retention: for 7 days, plus 604800 seconds.
  const Timestamp before = Timestamp::now();
  // Detached because the hanging answer would keep an await from returning.
  controller(trash)->performAction({u"m000"_s}, MessageAction::delete_).detach();
  const Timestamp after = Timestamp::now();
  const MessageSummary local = item(trash, u"m000"_s);
  const qint64 day = 24 * 3600;
  ASSERT_TRUE(local.purgeAt && local.deletedAt);
  EXPECT_GE(*local.purgeAt, before.addSecs(GetParam().expectedDays * day));
  EXPECT_LE(*local.purgeAt, after.addSecs(GetParam().expectedDays * day));
  EXPECT_EQ(*local.purgeAt, local.deletedAt->addSecs(GetParam().expectedDays * day));
}

INSTANTIATE_TEST_SUITE_P(Settings, DeleteRetention,
                         ::testing::Values(RetentionCase{"Loaded", true, 7},
                                           RetentionCase{"NotLoaded", false, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageListActions, ServerCopyReplacesTheLocalGuess) {
  startWith(3);
  // The server's copy says more than the local guess: another device read it meanwhile.
  const Json copy = summary(messageAt(u"m001"_s, 1, {{"isFlagged", true}, {"isRead", true}}));
  server.script(
      "POST", u"/messages/actions"_s,
      FakeAnswer::json(
          {{"results", Json::array({{{"id", "m001"}, {"ok", true}, {"message", copy}}})}}));
  auto flagging = controller(kInbox)->performAction({u"m001"_s}, MessageAction::flag);
  EXPECT_TRUE(item(kInbox, u"m001"_s).isFlagged);
  EXPECT_FALSE(item(kInbox, u"m001"_s).isRead);
  await(flagging);
  EXPECT_TRUE(item(kInbox, u"m001"_s).isRead);
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s}));
}

TEST_F(MessageListActions, PurgeAnsweredWithoutACopyRemovesTheMessage) {
  startWith(3, MessageQuery{.view = MailView::all});
  const MessageQuery all{.view = MailView::all};
  auto purging = controller(all)->performAction({u"m001"_s}, MessageAction::purge);
  EXPECT_EQ(shown(all), (QStringList{u"m000"_s, u"m002"_s}));
  const auto results = await(purging);
  EXPECT_TRUE(results[0].ok);
  EXPECT_FALSE(results[0].message);
  EXPECT_EQ(shown(all), (QStringList{u"m000"_s, u"m002"_s}));
}

TEST_F(MessageListActions, SearchListTakesCopiesOnlyOfWhatItShows) {
  seedMessages(2);
  startSignedIn();
  const MessageQuery search{.view = MailView::all, .q = u"Hello"_s};
  loadedList(search);
  // Added once the list is loaded, so the server knows this message while the list does not show
  // it; tagging it must not bring it in.
  server.store().messages.push_back(messageAt(u"hidden"_s, 0));
  auto tagging = controller(search)->performAction({u"m000"_s, u"hidden"_s}, MessageAction::addTags,
                                                   std::nullopt, QStringList{u"t1"_s});
  EXPECT_EQ(item(search, u"m000"_s).tagIds, QStringList{u"t1"_s});
  await(tagging);
  EXPECT_EQ(shown(search), (QStringList{u"m000"_s, u"m001"_s}));
  EXPECT_EQ(server.requestsTo("POST", u"/messages/actions"_s)[0].json()["tagIds"],
            Json::array({"t1"}));
}

TEST_F(MessageListActions, SuccessSchedulesOneCountRefresh) {
  startWith(3);
  keep(countsProvider);
  loaded(countsProvider);
  // Taken after the first load, so that only later requests count.
  const int counted = requestsTo("GET", "/counts");
  auto first = controller(kInbox)->performAction({u"m000"_s}, MessageAction::markRead);
  auto second = controller(kInbox)->performAction({u"m001"_s}, MessageAction::markRead);
  await(first);
  await(second);
  // The refresh is due 300 ms after the successes: nothing at 299, one request at 300, and none in
  // the following second, although two actions succeeded.
  advance(299);
  EXPECT_EQ(requestsTo("GET", "/counts"), counted);
  advance(1);
  ASSERT_TRUE(waitForRequests("GET", "/counts", counted + 1));
  advance(1000);
  EXPECT_EQ(requestsTo("GET", "/counts"), counted + 1);
}

TEST_F(MessageListActions, AnswerAfterTheListWasDroppedChangesNothing) {
  seedMessages(3);
  startSignedIn();
  const MessageQuery all{.view = MailView::inbox, .accountIds = {u"acc_1"_s}};
  // These outlive the block below, so the controller and its pending action can still be examined
  // when the list's provider is gone.
  std::shared_ptr<MessageListController> list;
  Future<QList<ActionResult>> archiving;
  std::shared_ptr<FakeGate> refusal;
  {
    // A subscription of its own instead of keep(), because its end at the closing brace is what
    // lets the provider be dropped.
    auto sub = scope().listen(messageListProvider(all), [](const auto&) {});
    ASSERT_TRUE(spinUntil([&] { return value(all).hasData(); }));
    list = controller(all);
    server.script("POST", u"/messages/actions"_s, FakeAnswer::error(500, u"oops"_s, u"Broken"_s));
    refusal = server.hold("POST", u"/messages/actions"_s);
    archiving = list->performAction({u"m000"_s}, MessageAction::archive);
    EXPECT_EQ(shown(all), (QStringList{u"m001"_s, u"m002"_s}));
  }
  ASSERT_TRUE(spinUntil([&] { return !scope().exists(messageListProvider(all)); }));
  // Refused only once the list is gone, however slow the machine.
  ASSERT_TRUE(spinUntil([&] { return refusal->held() == 1; }));
  refusal->release();
  EXPECT_THROW(await(archiving), ApiException);
  EXPECT_FALSE(list->isLive());
  // The caller still gets the error, but the dropped controller no longer puts m000 back: its last
  // state stays as the guess left it.
  EXPECT_EQ(idsOf(list->state().value->items), (QStringList{u"m001"_s, u"m002"_s}));
}

}  // namespace
}  // namespace qp::test
