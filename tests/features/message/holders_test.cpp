/*
 * Drives the state behind an open message and its conversation against a fake server, and checks
 * what is held and how often the server was asked. A test loads a detail or a thread through its
 * provider, then sends an event, a scripted failure or a local action and reads the provider
 * again. Update events are applied to the loaded value with no request, while a changed-ids event
 * or a reconnect fetches again. Held answers fix the order of racing steps: the request must have
 * reached the server before the event is sent. Checks that nothing happened first let the network
 * settle.
 */
#include "core/api/api_exception.h"
#include "core/models/message_query.h"
#include "message_fixture.h"

#include "../../platform/os/log_capture.h"
#include "../../platform/os/qt_printers.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class MessageHolders : public MessageFixture {};

TEST_F(MessageHolders, DetailLoadsWithImagesBlockedAndLoadImagesKeepsAskingForThem) {
  start();
  const MessageDetail first = loadedDetail(u"m001"_s);
  EXPECT_EQ(first.summary.id, u"m001"_s);
  EXPECT_EQ(imageChoices(u"m001"_s), QStringList{u"false"_s});

  // Index 1 is m001. Its body is changed after the first load, so the new text can come only from
  // a second request.
  server.store().messages[1]["bodyHtml"] = "<p>with images</p>";
  auto loading = scope().notifier(messageDetailProvider(u"m001"_s))->loadImages();
  // No loading state in between: the message stays on screen until the answer.
  EXPECT_TRUE(detail(u"m001"_s).hasData());
  await(loading);
  EXPECT_EQ(detail(u"m001"_s).value->bodyHtml, std::optional(u"<p>with images</p>"_s));
  EXPECT_EQ(imageChoices(u"m001"_s), (QStringList{u"false"_s, u"true"_s}));

  // A later event's refetch still asks for the images.
  sendEvent({{"type", "messages.changed"}, {"data", {{"ids", Json::array({"m001"})}}}});
  // Three requests are the first load, the one by loadImages and the refetch for the event.
  ASSERT_TRUE(waitForRequests("GET", "/messages/m001", 3));
  EXPECT_EQ(imageChoices(u"m001"_s).last(), u"true"_s);
}

TEST_F(MessageHolders, ANewHolderForTheSameMessageStartsBlockedAgain) {
  start();
  {
    // The bag holds the subscription that keeps this holder alive, and leaving the block drops it.
    // The wait below for the holder to be gone matters: a load before that would find the old
    // holder, which already wants images.
    state::SubscriptionBag screen;
    screen += scope().listen(messageDetailProvider(u"m000"_s), [](const auto&) {});
    ASSERT_TRUE(spinUntil([&] { return detail(u"m000"_s).hasData(); }));
    await(scope().notifier(messageDetailProvider(u"m000"_s))->loadImages());
  }
  ASSERT_TRUE(spinUntil([&] { return !scope().exists(messageDetailProvider(u"m000"_s)); }));
  loadedDetail(u"m000"_s);
  EXPECT_EQ(imageChoices(u"m000"_s), (QStringList{u"false"_s, u"true"_s, u"false"_s}));
}

TEST_F(MessageHolders, FailedLoadImagesReachesTheCallerAndLeavesTheMessage) {
  start();
  loadedDetail(u"m000"_s);
  // Scripted after the first load has been answered, so the error meets the request of loadImages.
  server.script("GET", u"/messages/m000"_s, FakeAnswer::error(500, u"internal"_s, u"Boom"_s));
  auto loading = scope().notifier(messageDetailProvider(u"m000"_s))->loadImages();
  EXPECT_THROW(await(loading), ApiException);
  EXPECT_TRUE(detail(u"m000"_s).hasData());
  // The wish for images outlives the failed request; it is not rolled back.
  EXPECT_TRUE(scope().notifier(messageDetailProvider(u"m000"_s))->imagesWanted());
}

struct PatchCase {
  const char* name;
  const char* before;  // location of the loaded message
  const char* after;   // location in the event
  // True when the message must still know its restore place after the event, which holds for an
  // event whose location is trash.
  bool restoreKept;
};

TEST_F(MessageHolders, UpdateEventPatchesTheSummaryAndKeepsTheRestorePlaceOnlyInTrash) {
  const PatchCase cases[] = {
      {"out of trash", "trash", "inbox", false},
      {"within trash", "trash", "trash", true},
      {"into trash", "inbox", "trash", true},
  };
  seedMessages(3);
  // With a restore place in every stored message, an empty one after the event can come only from
  // the patch.
  for (Json& m : server.store().messages) m["restoreLocation"] = "archive";
  startSignedIn();
  int i = 0;
  for (const PatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = u"m00%1"_s.arg(i++);
    // The id above took i before it was raised, so i - 1 is the same message: the first case uses
    // m000 and index 0.
    server.store().messages[i - 1]["location"] = c.before;
    const MessageDetail before = loadedDetail(id);
    Json changed = stored(id);
    changed["location"] = c.after;
    changed["isFlagged"] = true;
    const int fetches = requestsTo("GET", ("/messages/" + id.toStdString()).c_str());
    sendUpdated(changed);
    // Read with no wait, so the patch has to be in place once sendUpdated returns.
    const MessageDetail after = *detail(id).value;
    EXPECT_TRUE(after.summary.isFlagged);
    EXPECT_EQ(after.restoreLocation,
              c.restoreKept ? std::optional(Location::archive) : std::nullopt);
    EXPECT_EQ(after.bodyText, before.bodyText);
    // A patch, not a refetch.
    EXPECT_EQ(requestsTo("GET", ("/messages/" + id.toStdString()).c_str()), fetches);
  }
}

TEST_F(MessageHolders, AnUpdateEqualToTheLoadedSummaryChangesNothing) {
  start();
  loadedDetail(u"m000"_s);
  int changes = 0;
  // Subscribing must not call the listener with the current value, or the count would not be 0.
  auto sub = scope().listen(messageDetailProvider(u"m000"_s), [&](const auto&) { ++changes; });
  sendUpdated(stored(u"m000"_s));
  EXPECT_EQ(changes, 0);
}

TEST_F(MessageHolders, DeletionTurnsTheDetailGoneEvenWhileItLoads) {
  start();
  auto answer = server.hold("GET", u"/messages/m000"_s);
  keep(messageDetailProvider(u"m000"_s));
  // The load must be under way when the deletion arrives; otherwise the late answer would not be
  // tested.
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", "m000"}}}});
  EXPECT_TRUE(isMessageGone(detail(u"m000"_s).error));
  EXPECT_STREQ(MessageGoneException().what(), "This message was permanently deleted.");
  answer->release();  // the late answer does not bring it back
  // Without this wait the check below could pass before the late answer had been handled.
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(isMessageGone(detail(u"m000"_s).error));
  // Nothing is loaded, so a later update has nothing to patch.
  sendUpdated(stored(u"m000"_s));
  EXPECT_TRUE(isMessageGone(detail(u"m000"_s).error));
  EXPECT_FALSE(detail(u"m000"_s).hasValue());
}

TEST_F(MessageHolders, QuietRefetchAnswered404TurnsGoneAndOtherFailuresOnlyLog) {
  start();
  loadedDetail(u"m000"_s);
  LogCapture log;
  server.script("GET", u"/messages/m000"_s, FakeAnswer::error(503, u"busy"_s, u"Try later"_s));
  sendReconnected();
  // The count goes by the opening of the message, since what follows the bracket depends on the
  // failure.
  ASSERT_TRUE(spinUntil([&] { return log.count(u"Quillpost: message refresh failed ("_s) == 1; }));
  EXPECT_TRUE(detail(u"m000"_s).hasData());

  server.script("GET", u"/messages/m000"_s, FakeAnswer::error(404, u"not_found"_s, u"Gone"_s));
  sendEvent({{"type", "messages.changed"}, {"data", {{"ids", Json::array({"m000"})}}}});
  ASSERT_TRUE(spinUntil([&] { return isMessageGone(detail(u"m000"_s).error); }));
  // The 404 is logged as well as turning the detail gone, so the count goes from 1 to 2.
  EXPECT_EQ(log.count(u"Quillpost: message refresh failed ("_s), 2);
}

TEST_F(MessageHolders, OtherIdsLeaveBothAloneAndReconnectedRefetchesBoth) {
  start();
  loadedDetail(u"m000"_s);
  loadedThread(u"m000"_s);
  sendEvent({{"type", "messages.changed"}, {"data", {{"ids", Json::array({"m001", "m002"})}}}});
  // A wrongly sent refetch gets time to show up here; the counts of 1 below are the first loads.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(requestsTo("GET", "/messages/m000"), 1);
  EXPECT_EQ(requestsTo("GET", "/messages/m000/thread"), 1);
  sendReconnected();
  ASSERT_TRUE(waitForRequests("GET", "/messages/m000", 2));
  ASSERT_TRUE(waitForRequests("GET", "/messages/m000/thread", 2));
}

TEST_F(MessageHolders, ReconnectedWhileLoadingSendsNothingMore) {
  start();
  auto detailAnswer = server.hold("GET", u"/messages/m000"_s);
  auto threadAnswer = server.hold("GET", u"/messages/m000/thread"_s);
  keep(messageDetailProvider(u"m000"_s));
  keep(messageThreadProvider(u"m000"_s));
  ASSERT_TRUE(spinUntil([&] { return detailAnswer->held() == 1 && threadAnswer->held() == 1; }));
  sendReconnected();
  detailAnswer->release();
  threadAnswer->release();
  // Both first answers are in by now, so a refetch put off until after the load would be counted
  // too.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(requestsTo("GET", "/messages/m000"), 1);
  EXPECT_EQ(requestsTo("GET", "/messages/m000/thread"), 1);
}

class Conversation : public MessageFixture {
 protected:
  // m000, m001, m002 share one thread, received in that order, received a minute apart; m009 is another thread.
  void SetUp() override {
    MessageFixture::SetUp();
    // The ages come to 10, 8 and 6 minutes, which leaves a gap between m001 and m002 for a message
    // aged 7.
    for (int i = 0; i < 3; ++i)
      server.store().messages.push_back(
          messageAt(u"m00%1"_s.arg(i), 10 - i * 2, {{"threadId", "t"}}));
    server.store().messages.push_back(messageAt(u"m009"_s, 1, {{"threadId", "other"}}));
    startSignedIn();
  }
  // Reads the value directly, so the thread of m000 must have loaded before this is called.
  QStringList members() { return idsOf(*thread(u"m000"_s).value); }
};

TEST_F(Conversation, FollowsItsMessagesByArrival) {
  loadedThread(u"m000"_s);
  ASSERT_EQ(members(), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s}));

  // A new message of the thread goes in by its receipt time (7 minutes ago: after m001).
  sendMessageEvent("message.created", messageAt(u"m005"_s, 7, {{"threadId", "t"}}));
  EXPECT_EQ(members(), (QStringList{u"m000"_s, u"m001"_s, u"m005"_s, u"m002"_s}));
  // One moved to trash leaves it.
  Json trashed = stored(u"m001"_s);
  trashed["location"] = "trash";
  sendUpdated(trashed);
  EXPECT_EQ(members(), (QStringList{u"m000"_s, u"m005"_s, u"m002"_s}));
  // A message of another conversation is ignored.
  Json other = stored(u"m009"_s);
  other["isFlagged"] = true;
  sendUpdated(other);
  EXPECT_EQ(members(), (QStringList{u"m000"_s, u"m005"_s, u"m002"_s}));
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", "m005"}}}});
  EXPECT_EQ(members(), (QStringList{u"m000"_s, u"m002"_s}));
}

TEST_F(Conversation, ACreatedEventWhileItLoadsIsLost) {
  auto answer = server.hold("GET", u"/messages/m000/thread"_s);
  keep(messageThreadProvider(u"m000"_s));
  // The event below has to find the thread still without a list to insert into. The answer that
  // follows brings the three stored messages.
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  sendMessageEvent("message.created", messageAt(u"m005"_s, 7, {{"threadId", "t"}}));
  answer->release();
  ASSERT_TRUE(spinUntil([&] { return thread(u"m000"_s).hasData(); }));
  EXPECT_EQ(members(), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s}));
}

// A 404 is no special case for a thread, unlike for a detail: the loaded members stay.
TEST_F(Conversation, ThreadRefreshFailureOnlyLogs) {
  loadedThread(u"m000"_s);
  LogCapture log;
  server.script("GET", u"/messages/m000/thread"_s, FakeAnswer::error(404, u"not_found"_s, u"No"_s));
  sendReconnected();
  ASSERT_TRUE(spinUntil([&] { return log.count(u"Quillpost: thread refresh failed ("_s) == 1; }));
  EXPECT_EQ(members(), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s}));
}

// One local change reaches the open message, its conversation and every loaded list before the
// server has answered.
TEST_F(Conversation, ALocalChangeReachesDetailConversationAndEveryLoadedListAtOnce) {
  const MessageQuery flagged{.view = MailView::flagged};
  const MessageQuery all{.view = MailView::all};
  loadedList(kInbox);
  loadedList(flagged);
  loadedList(all);
  const MessageDetail open = loadedDetail(u"m001"_s);
  loadedThread(u"m000"_s);
  // With the answer held back, the checks up to the release can see nothing but the local change.
  auto answer = server.hold("POST", u"/messages/actions"_s);
  auto flagging = performMessageAction(scope(), {open.summary}, MessageAction::flag);
  EXPECT_TRUE(detail(u"m001"_s).value->summary.isFlagged);
  // Index 1 is m001, as the thread is in order of arrival.
  EXPECT_TRUE((*thread(u"m000"_s).value)[1].isFlagged);
  EXPECT_TRUE(inList(kInbox, u"m001"_s)->isFlagged);
  EXPECT_TRUE(inList(all, u"m001"_s)->isFlagged);
  // The change also decides membership: the flagged list takes in a message it has to show from
  // now on.
  EXPECT_EQ(shown(flagged), QStringList{u"m001"_s});
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  answer->release();
  await(flagging);
  // The server's answer must confirm the flag and not put the earlier state back.
  EXPECT_TRUE(inList(flagged, u"m001"_s)->isFlagged);
}

}  // namespace
}  // namespace qp::test
