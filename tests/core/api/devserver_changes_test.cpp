// The development server tells its event streams what its drafts, outbox, sending, message
// actions, accounts, tags and rules change, as the server does, and files a sent message in Sent
// with its attachments and a sent reply in the conversation it answers.

#include "api_fixture.h"
#include "core/api/events_client.h"
#include "core/models/server_event.h"
#include "live_server.h"
#include "sample_data.h"

#include <QBuffer>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Fixture for the tests below: each test gets a fresh server, a signed-in client and an open event
// stream. A test changes something through `api` or `live`, then compares what told() returns with
// the exact list of events it expects, in order.
class DevServerChanges : public ::testing::Test {
 protected:
  // The steps depend on each other: the store is filled before the server starts, signing in
  // yields the token, and both the client and the stream need that token.
  void SetUp() override {
    devserver::fillSampleData(server.store(), u"demo"_s, u"demo"_s);
    ASSERT_TRUE(server.start());
    HttpQuillpostApi anonymous(network, server.serverUrl(), std::nullopt);
    const AuthResult auth =
        await(anonymous.login(u"demo"_s, u"demo"_s, u"desk"_s, DevicePlatform::windows));
    api = std::make_shared<HttpQuillpostApi>(network, server.serverUrl(), auth.token);
    // Connected before the stream is opened, so that the greeting cannot arrive unheard.
    QObject::connect(&stream, &QWebSocket::textMessageReceived, &stream,
                     [this](const QString& text) { frames.append(text.toUtf8()); });
    stream.open(EventsClient::eventsUriFor(server.serverUrl(), auth.token));
    // Once the greeting is here the stream is known to be attached, and what a test changes from
    // now on is told on it. Clearing the frames keeps the greeting out of the first told().
    ASSERT_TRUE(spinUntil([&] { return !frames.isEmpty(); })) << "no greeting";
    frames.clear();
  }

  // What the stream told since the last call, each event as its type and what it names, read
  // as the client reads it. A ping's pong marks the end: the server answers it after all that
  // it told before.
  QStringList told() {
    stream.sendTextMessage(u"{\"type\":\"ping\"}"_s);
    QStringList events;
    // The predicate runs again at each poll and reads all frames from the start, so the list is
    // emptied first; otherwise an event seen in two polls would be listed twice.
    const bool ponged = spinUntil([&] {
      events.clear();
      for (const QByteArray& frame : frames) {
        const auto event = EventsClient::readFrame(frame);
        if (event->kind() == ServerEvent::Kind::pong) return true;
        // Kept across calls, while the frames are not: a test can call told() several times and
        // still look up the summary a message was last told with. A later deletion does not remove
        // the entry.
        if (const auto* e = event->as<MessageCreatedEvent>()) toldOf[e->message.id] = e->message;
        if (const auto* e = event->as<MessageUpdatedEvent>()) toldOf[e->message.id] = e->message;
        events.append(describe(*event, frame));
      }
      return false;
    });
    // Without a pong the test is marked as failed, but the events read so far are still returned,
    // so the caller's comparison shows what did arrive.
    EXPECT_TRUE(ponged) << "no pong";
    frames.clear();
    return events;
  }

  // Turns an event into the short text the tests compare, such as "created <id> drafts" or "outbox
  // <id> sent". New accounts and tags are named by email or name, because a table of expected
  // texts is written before the server has given them an id. A kind that is not listed keeps its
  // whole frame after "other", so an unexpected event breaks the comparison and shows itself in
  // the failure.
  static QString describe(const ServerEvent& event, const QByteArray& frame) {
    if (const auto* e = event.as<MessageCreatedEvent>())
      return u"created " + e->message.id + u' ' + QLatin1StringView(wireName(e->message.location));
    if (const auto* e = event.as<MessageUpdatedEvent>()) return u"updated " + e->message.id;
    if (const auto* e = event.as<MessageDeletedEvent>()) return u"deleted " + e->id;
    if (const auto* e = event.as<OutboxUpdatedEvent>())
      return u"outbox " + e->item.id + u' ' + QLatin1StringView(wireName(e->item.status));
    // The figures inside the event are not part of the text; tests that care about them ask the
    // server through drafts().
    if (event.kind() == ServerEvent::Kind::countsChanged) return u"counts"_s;
    if (const auto* e = event.as<AccountCreatedEvent>()) return u"account created " + e->account.email;
    if (const auto* e = event.as<AccountUpdatedEvent>())
      return u"account updated " + e->account.id + u' ' + e->account.label + u' ' +
             QLatin1StringView(wireName(e->account.status));
    if (const auto* e = event.as<AccountDeletedEvent>()) return u"account deleted " + e->id;
    if (const auto* e = event.as<TagCreatedEvent>()) return u"tag created " + e->tag.name;
    if (const auto* e = event.as<TagUpdatedEvent>())
      return u"tag updated " + e->tag.id + u' ' + e->tag.name;
    if (const auto* e = event.as<TagDeletedEvent>()) return u"tag deleted " + e->id;
    return u"other " + QString::fromUtf8(frame);
  }

  // Asks the server anew at each call, so a value taken before a change can be compared with one
  // taken after it.
  int drafts() { return await(api->getCounts()).views.drafts; }

  // The newest inbox message of a conversation that nobody answered yet.
  MessageDetail unansweredTurn() {
    // Points into the store's own array, so it holds only while the messages stay unchanged; the
    // result is built from it before anything else runs.
    const Json* found = nullptr;
    // The times are compared as stored text. That orders them by time as long as they share one
    // fixed-width UTC form, as in 2026-12-01T10:00:00.000Z. The test of `found` comes first so
    // that the first candidate is taken without following a null pointer.
    for (const auto& m : server.store().messages) {
      if (m["location"] == "inbox" && m["threadCount"] > 1 && !m["isAnswered"].get<bool>() &&
          (!found || m["receivedAt"] > (*found)["receivedAt"]))
        found = &m;
    }
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void. Here and in the other helpers that return a value, the test goes on with a fallback.
    EXPECT_NE(found, nullptr) << "the sample data has no such conversation";
    return MessageDetail::fromJson(found ? *found : Json::object());
  }

  // Keeps the order of the conversation, which the tests compare along with the ids.
  static QStringList idsOf(const QList<MessageSummary>& thread) {
    QStringList ids;
    for (const MessageSummary& m : thread) ids.append(m.id);
    return ids;
  }
  // The conversation of `message` after a reply joined it, and the reply's id.
  std::pair<QList<MessageSummary>, QString> withReply(const MessageDetail& message,
                                                      const QStringList& before) {
    // The reply gets its id when it is sent, so it is found as the first message whose id is
    // missing from `before`. The caller must have read `before` ahead of sending. With members a
    // and b and a thread of a, b, c, the result is c; with nothing new the test fails and the id
    // is empty.
    const QList<MessageSummary> thread = await(api->getThread(message.summary.id));
    for (const MessageSummary& m : thread)
      if (!before.contains(m.id)) return {thread, m.id};
    ADD_FAILURE() << "no reply in the conversation";
    return {thread, QString()};
  }

  // The original must have a sender, since `from` is followed without a check. `sendAt` and
  // `draftId` are left unset for the caller to fill in when the test needs them.
  ComposeInput replyTo(const MessageDetail& original) const {
    return {.accountId = original.summary.accountId,
            .to = {*original.summary.from},
            .subject = u"Re: "_s + original.summary.subject,
            .bodyText = u"Thursday works."_s,
            .inReplyToId = original.summary.id};
  }

  // Declared ahead of `live`, which is built from it, so it exists first and is destroyed after
  // it.
  FakeServer server;
  devserver::LiveServer live{server};
  // Shared by the anonymous client that signs in and the client the tests use.
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
  std::shared_ptr<HttpQuillpostApi> api;
  QWebSocket stream;
  // Raw frames in order of arrival since the last told(), which reads and then empties them.
  QList<QByteArray> frames;
  // The last summary told of each message.
  QHash<QString, MessageSummary> toldOf;
};

// Saving over a draft is told as a deletion followed by a creation, not as an update. If there
// were 2 drafts before, the count goes to 3 with the first save and stays at 3 with the second.
TEST_F(DevServerChanges, ASavedDraftIsToldWithTheCountsAndReplacesTheOneItContinues) {
  const int before = drafts();
  const ComposeInput input{.accountId = u"acc_home"_s, .subject = u"Plans"_s};

  const MessageSummary first = await(api->saveDraft(input));
  EXPECT_EQ(told(), (QStringList{u"created " + first.id + u" drafts", u"counts"_s}));
  EXPECT_EQ(drafts(), before + 1);

  const MessageSummary second = await(api->saveDraft(input, first.id));
  EXPECT_EQ(told(), (QStringList{u"deleted " + first.id, u"created " + second.id + u" drafts",
                                 u"counts"_s}));
  EXPECT_EQ(drafts(), before + 1);
}

TEST_F(DevServerChanges, ASentReplyJoinsItsConversationAndAnswersTheOriginal) {
  const MessageDetail original = unansweredTurn();
  const QStringList members = idsOf(await(api->getThread(original.summary.id)));
  // The count stored with the message must agree with the conversation as listed, because the
  // expected numbers below are derived from the length of that list.
  ASSERT_EQ(members.size(), original.summary.threadCount);
  ComposeInput input = replyTo(original);
  // Due at once, so the next sendDueMail() picks it up without any waiting.
  input.sendAt = Timestamp::now();
  const OutboxItem item = await(api->send(input));
  // Reading the events here also empties the frames, so the told() after the delivery holds
  // nothing but what the delivery caused.
  EXPECT_EQ(told(), QStringList{u"outbox " + item.id + u" scheduled"});

  live.sendDueMail();
  // This only reads from the server, so it can stand between the delivery and told() without
  // adding events.
  const auto [thread, reply] = withReply(original, members);
  // Every earlier turn counts one more now, and the original is answered: one update each.
  QStringList events = told();
  const int n = int(members.size());
  // One outbox event, one creation, n updates and the counts: a conversation of 2 gives 5 events.
  // This must be fatal, because the sort below would run past the end of a shorter list.
  ASSERT_EQ(events.size(), n + 3) << events.join(u" | ").toStdString();
  // The order among the updates is left open, so both lists sort just that stretch, from index 2
  // to n + 1. The places of the outbox event, the creation and the counts are still checked.
  std::sort(events.begin() + 2, events.begin() + 2 + n);
  QStringList expected{u"outbox " + item.id + u" sent", u"created " + reply + u" sent"};
  for (const QString& id : members) expected.append(u"updated " + id);
  // Sorted before the counts are appended, so the range can run to the end and "counts" stays
  // last.
  std::sort(expected.begin() + 2, expected.end());
  expected.append(u"counts"_s);
  EXPECT_EQ(events, expected);
  // The reply stands at the end and the earlier turns keep their order.
  EXPECT_EQ(idsOf(thread), members + QStringList{reply});
  // The count includes the message itself, so a conversation of 2 has 3 on all of its messages,
  // the reply among them.
  for (const MessageSummary& m : thread) EXPECT_EQ(m.threadCount, n + 1) << m.id.toStdString();
  const MessageDetail sent = await(api->getMessage(reply));
  EXPECT_EQ(sent.summary.threadId, original.summary.threadId);
  EXPECT_EQ(sent.inReplyTo, original.messageIdHeader);
  // The chain of references ends with the message that is answered; what stands before it is not
  // checked.
  EXPECT_EQ(sent.references.last(), *original.messageIdHeader);
  // Read anew, since `original` is a copy made before the reply was sent.
  EXPECT_TRUE(await(api->getMessage(original.summary.id)).summary.isAnswered);
}

// Continued in a draft first: the draft stands in the conversation until the message is sent.
TEST_F(DevServerChanges, ASentDraftLeavesDraftsAndItsConversation) {
  const MessageDetail original = unansweredTurn();
  const QStringList members = idsOf(await(api->getThread(original.summary.id)));
  const int before = drafts();
  const MessageSummary draft = await(api->saveDraft(replyTo(original)));
  // Called to drop the draft's own events, so that they do not mix with those of the sending.
  told();
  EXPECT_EQ(drafts(), before + 1);
  // Where the compose screen looks for the message an edited draft answers.
  EXPECT_TRUE(idsOf(await(api->getThread(draft.id))).contains(original.summary.id));
  // The draft already carries the link to the message it answers, before anything is sent.
  EXPECT_EQ(await(api->getMessage(draft.id)).inReplyTo, original.messageIdHeader);

  ComposeInput input = replyTo(original);
  // Names the draft this message was written in, which the delivery then removes.
  input.draftId = draft.id;
  input.sendAt = Timestamp::now();
  const OutboxItem item = await(api->send(input));
  told();
  live.sendDueMail();
  // The draft's place goes to the reply: the other turns keep their count.
  const auto [thread, reply] = withReply(original, members);
  // The original is the one turn that is updated, because it is now answered. With 2 earlier turns
  // the conversation counts 3 with the draft and 3 with the reply, so the other turn has nothing
  // new to tell. In the test above, where no draft stood in the conversation, all of them are
  // updated.
  EXPECT_EQ(told(), (QStringList{u"outbox " + item.id + u" sent", u"deleted " + draft.id,
                                 u"created " + reply + u" sent", u"updated " + original.summary.id,
                                 u"counts"_s}));
  // Back to the number before the draft was saved, as the sent message took it out of drafts.
  EXPECT_EQ(drafts(), before);
  EXPECT_EQ(idsOf(thread), members + QStringList{reply});
  for (const MessageSummary& m : thread) EXPECT_EQ(m.threadCount, members.size() + 1);
}

TEST_F(DevServerChanges, AnUndoneSendIsToldAsCancelledAndNothingGoesOut) {
  const ComposeInput input{.accountId = u"acc_work"_s,
                           .to = {Address{.email = u"alan@bletchley.example"_s}},
                           .subject = u"Never mind"_s};
  const OutboxItem item = await(api->send(input));
  await(api->cancelSend(item.id));
  // Both steps are read in one call, which also checks that scheduling is told ahead of the
  // cancellation.
  EXPECT_EQ(told(), (QStringList{u"outbox " + item.id + u" scheduled",
                                 u"outbox " + item.id + u" cancelled"}));
  // The first told() emptied the frames, so the empty list after this round shows that the
  // cancelled item caused no event at all, not even counts.
  live.sendDueMail();
  EXPECT_EQ(told(), QStringList());
}

// An action tells each message it changed, with its new summary, and the counts once.
struct ActionCase {
  // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  MessageAction action;
  // Set for the action that adds tags and empty for the rest.
  std::optional<QStringList> tagIds;
  std::function<bool(const Json&)> picks;  // the messages acted on
  // How many messages picked() takes; the sample data must hold at least this many that fit.
  int count;
  const char* told;  // what is told of each: "updated", "deleted", or nothing at all
};

// The parameter comes from WithParamInterface and not from TestWithParam, because the fixture
// already derives from Test and a second Test base would be ambiguous. The other parameterised
// fixtures here do the same.
class DevServerActions : public DevServerChanges, public ::testing::WithParamInterface<ActionCase> {
 protected:
  // Takes the first `count` fitting messages in store order. It must run before the action, which
  // may change the very properties that `picks` looks at.
  QStringList picked() {
    QStringList ids;
    for (const auto& m : server.store().messages) {
      if (int(ids.size()) < GetParam().count && GetParam().picks(m))
        ids.append(QString::fromStdString(m["id"].get<std::string>()));
    }
    EXPECT_EQ(ids.size(), GetParam().count) << "the sample data has too few such messages";
    return ids;
  }
};

TEST_P(DevServerActions, TellsWhatTheActionChanged) {
  const ActionCase& c = GetParam();
  const QStringList ids = picked();
  // A message that does not exist changes nothing and is told of nowhere.
  const auto results =
      await(api->performAction(ids + QStringList{u"msg_none"_s}, c.action, c.tagIds));
  // The unknown id gets a result too: for 2 picked messages the answer has 3 entries.
  ASSERT_EQ(results.size(), ids.size() + 1);
  QStringList expected;
  // When nothing changes the list stays empty, so the case also checks that no counts are told.
  if (c.told) {
    for (const QString& id : ids) expected.append(QString::fromLatin1(c.told) + u' ' + id);
    expected.append(u"counts"_s);
  }
  EXPECT_EQ(told(), expected);
  // What is told is what the answer and a fresh read say.
  for (const ActionResult& r : results) {
    // A result without a message has no summary to compare, and a case that tells nothing leaves
    // none in `toldOf`.
    if (!r.message || !c.told) continue;
    SCOPED_TRACE(r.id.toStdString());
    // Fatal, because looking up a missing key below would insert an empty summary and compare
    // against that.
    ASSERT_TRUE(toldOf.contains(r.id));
    // Compared as JSON so that a difference in any field that is written out counts, not just in
    // the one the action sets.
    EXPECT_EQ(toldOf[r.id].toJson(), r.message->toJson());
    EXPECT_EQ(toldOf[r.id].toJson(), await(api->getMessage(r.id)).summary.toJson());
  }
}

// Marking such a message as read is sure to change it, which the case needs to expect an update
// for both.
bool unreadInInbox(const Json& m) {
  return m["location"] == "inbox" && !m["isRead"].get<bool>() && m["snoozedUntil"].is_null();
}
// Read, not pinned, not snoozed.
bool readInInbox(const Json& m) {
  // Serves both kinds of case: marking it read changes nothing, while pinning, archiving or
  // deleting it does.
  return m["location"] == "inbox" && m["isRead"].get<bool>() && !m["isPinned"].get<bool>() &&
         m["snoozedUntil"].is_null();
}
// With no tags at all, adding one cannot turn out to be a change already made.
bool untaggedInInbox(const Json& m) { return m["location"] == "inbox" && m["tagIds"].empty(); }
bool inTrash(const Json& m) { return m["location"] == "trash"; }

// Deleting from the inbox is told as "updated", since the message still exists afterwards; purging
// from the trash is told as "deleted". The second case has a null `told`: marking read what is
// read already must pass in silence.
INSTANTIATE_TEST_SUITE_P(
    Actions, DevServerActions,
    ::testing::Values(
        ActionCase{"MarkRead", MessageAction::markRead, std::nullopt, unreadInInbox, 2, "updated"},
        ActionCase{"MarkReadWhatIsRead", MessageAction::markRead, std::nullopt, readInInbox, 2,
                   nullptr},
        ActionCase{"Pin", MessageAction::pin, std::nullopt, readInInbox, 1, "updated"},
        ActionCase{"AddTags", MessageAction::addTags, QStringList{u"tag_family"_s},
                   untaggedInInbox, 1, "updated"},
        ActionCase{"Archive", MessageAction::archive, std::nullopt, readInInbox, 1, "updated"},
        ActionCase{"Delete", MessageAction::delete_, std::nullopt, readInInbox, 1, "updated"},
        ActionCase{"Purge", MessageAction::purge, std::nullopt, inTrash, 2, "deleted"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sent copy keeps what went with the message: its uploads and, when it forwards with them,
// the forwarded message's attachments, each downloadable from the copy.
struct SentAttachmentsCase {
  const char* name;
  // Whether the forwarded message's own files go along. The message is a forward in all four
  // cases, so "Nothing" shows that forwarding alone brings no files.
  bool forwardWithOriginals;
  bool withUpload;
  // Expected on the copy in this order: the forwarded files first, then the upload.
  QStringList filenames;
};

class DevServerSentAttachments : public DevServerChanges,
                                 public ::testing::WithParamInterface<SentAttachmentsCase> {};

TEST_P(DevServerSentAttachments, TheSentCopyHoldsTheAttachmentsItWasSentWith) {
  const SentAttachmentsCase& c = GetParam();
  const QString forwarded = u"msg_8"_s;  // with the sample's "notes.txt"
  // The length is given because the data begins with a zero byte, at which a plain C string would
  // end. It is 2 bytes, 13 characters of text with its spaces, and the 2 of the line end: 17.
  const QByteArray uploaded("\x00\x01 chart bytes \r\n", 17);
  ComposeInput input{.accountId = u"acc_home"_s,
                     .to = {Address{.email = u"alan@bletchley.example"_s}},
                     .subject = u"Fwd: the notes"_s,
                     .bodyText = u"See attached."_s,
                     .forwardOfId = forwarded,
                     .includeOriginalAttachments = c.forwardWithOriginals,
                     .sendAt = Timestamp::now()};
  // The upload comes before the send, because the message refers to it by the id the server
  // answers with.
  if (c.withUpload) {
    auto file = std::make_shared<QBuffer>();
    // Set before opening: QBuffer ignores setData() while it is open.
    file->setData(uploaded);
    file->open(QIODevice::ReadOnly);
    input.attachmentIds = {await(api->upload(file, u"chart.bin"_s, uploaded.size())).id};
  }
  await(api->send(input));
  // Here and after the delivery told() is called for what it notes in `toldOf`; the texts it
  // returns are not needed.
  told();
  live.sendDueMail();
  told();
  QString sentId;
  // `toldOf` holds just the messages told during this test, so a sent message of the sample data
  // cannot be mistaken for the copy.
  for (const MessageSummary& m : toldOf)
    if (m.location == Location::sent) sentId = m.id;
  ASSERT_FALSE(sentId.isEmpty()) << "no sent copy told";
  // The flag is checked twice: in the summary told on the stream and, below, in the message as
  // read.
  EXPECT_EQ(toldOf[sentId].hasAttachments, !c.filenames.isEmpty());

  const MessageDetail sent = await(api->getMessage(sentId));
  EXPECT_EQ(sent.summary.hasAttachments, !c.filenames.isEmpty());
  QStringList names;
  for (const Attachment& a : sent.attachments) {
    names.append(a.filename);
    // Fetched under the copy's id and the id the copy lists, not those of the upload or the
    // forwarded message.
    const Download download = await(api->downloadAttachment(sentId, a.id));
    EXPECT_EQ(download.bytes.size(), a.size) << a.filename.toStdString();
    if (a.filename == u"chart.bin") {
      EXPECT_EQ(download.bytes, uploaded);
    } else {
      // What is not the upload must be the forwarded file, so the bytes are compared with a
      // download from the original.
      EXPECT_EQ(download.bytes, await(api->downloadAttachment(forwarded, u"att_1"_s)).bytes);
    }
  }
  // Checks order and number as well as names, so a file that is missing or there twice fails here.
  EXPECT_EQ(names, c.filenames);
}

INSTANTIATE_TEST_SUITE_P(
    Sends, DevServerSentAttachments,
    ::testing::Values(SentAttachmentsCase{"Nothing", false, false, {}},
                      SentAttachmentsCase{"AnUpload", false, true, {u"chart.bin"_s}},
                      SentAttachmentsCase{"TheOriginals", true, false, {u"notes.txt"_s}},
                      SentAttachmentsCase{"Both", true, true, {u"notes.txt"_s, u"chart.bin"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of many sent copies of one forwarded file holds that file's bytes, however the store's
// table of files grows as the copies are filed into it.
TEST_F(DevServerChanges, ManySentCopiesOfOneForwardedFileEachHoldItsBytes) {
  const QString forwarded = u"msg_8"_s;
  // The table's keys are the message id, a slash and the attachment id, here "msg_8/att_1".
  const QString key = forwarded + u"/att_1"_s;
  // A copy of the entry, so it stays usable when the table is replaced below and filled by the
  // deliveries.
  const FakeStore::File original = server.store().files.value(key);
  // With no bytes in the original, comparing the copies with it would prove little.
  ASSERT_FALSE(original.bytes.isEmpty()) << "the sample's " << key.toStdString() << " is gone";
  // The forwarded file alone, so that the copies themselves fill the table through its growth.
  server.store().files = {{key, original}};
  constexpr int kCopies = 60;
  // All 60 are queued first and then go out in one round, so the copies are filed one after
  // another while the table holds the file they are made from.
  for (int i = 0; i < kCopies; ++i) {
    await(api->send({.accountId = u"acc_home"_s,
                     .to = {Address{.email = u"alan@bletchley.example"_s}},
                     .subject = u"Fwd: the notes "_s + QString::number(i),
                     .forwardOfId = forwarded,
                     .includeOriginalAttachments = true,
                     .sendAt = Timestamp::now()}));
  }
  live.sendDueMail();
  told();
  QStringList sentIds;
  for (const MessageSummary& m : toldOf)
    if (m.location == Location::sent) sentIds.append(m.id);
  // Also guards the loop below, which would pass without checking anything if no copy had been
  // told.
  ASSERT_EQ(sentIds.size(), kCopies);
  for (const QString& id : sentIds) {
    const MessageDetail sent = await(api->getMessage(id));
    // Fatal, because the next line takes the first attachment without looking whether there is
    // one.
    ASSERT_EQ(sent.attachments.size(), 1) << id.toStdString();
    const Download download = await(api->downloadAttachment(id, sent.attachments[0].id));
    EXPECT_EQ(download.bytes, original.bytes) << id.toStdString();
    EXPECT_EQ(download.filename, u"notes.txt"_s) << id.toStdString();
  }
}

// A new password the server accepted signs the account in again: it leaves "error".
TEST_F(DevServerChanges, AnAcceptedPasswordBringsTheAccountBackAndIsTold) {
  // The account is found by its place in the list; the check of its id further down confirms that
  // this place is acc_club. It must start in "error", or the change to "ok" would show nothing.
  ASSERT_EQ(await(api->listAccounts())[2].status, AccountStatus::error);
  const Account answered =
      await(api->updateAccount(u"acc_club"_s, AccountChanges{.password = u"n3w pass"_s}));
  EXPECT_EQ(answered.status, AccountStatus::ok);
  EXPECT_EQ(answered.lastError, std::nullopt);
  EXPECT_EQ(told(), QStringList{u"account updated acc_club Chess club ok"_s});
  const Account listed = await(api->listAccounts())[2];
  EXPECT_EQ(listed.id, u"acc_club"_s);
  // The answer to the change and a later listing must agree in all written fields, so the new
  // state was stored and not just answered.
  EXPECT_EQ(listed.toJson(), answered.toJson());
}

// The cases differ in the address alone, which also serves as user name; incoming and outgoing
// mail share one set of server settings.
ImapAccountInput newAccount(const QString& email) {
  const ServerSettings server{
      .host = u"mail.x.org"_s, .port = 993, .security = Security::tls, .username = email};
  return {.email = email, .color = u"#4A6FA5"_s, .imap = server, .smtp = server,
          .password = u"pw"_s};
}

// A save whose answer was lost is repeated by the user: the account is there once.
TEST_F(DevServerChanges, ASaveRepeatedAfterItsAnswerWasLostAddsNoSecondAccount) {
  auto lost = server.hold("POST", u"/accounts"_s);
  // Not awaited here: the answer has to be held back and dropped while the request is still open.
  auto first = api->createAccount(newAccount(u"ann@x.org"_s));
  // Waits until the request has reached the hold, so that the drop hits this one.
  ASSERT_TRUE(spinUntil([&] { return lost->held() == 1; }));
  lost->drop();
  EXPECT_ANY_THROW(await(first));

  // The second spelling differs only in case and must be refused like the first, so addresses are
  // compared without regard to case.
  for (const QString& again : {u"ann@x.org"_s, u"Ann@X.org"_s}) {
    const ApiException refused = awaitApiError(api->createAccount(newAccount(again)));
    EXPECT_EQ(refused.code(), u"conflict"_s) << again.toStdString();
  }
  int ann = 0;
  const QList<Account> accounts = await(api->listAccounts());
  // Counts the address as first typed; together with the two refusals this shows that one account
  // came out of three saves.
  for (const Account& a : accounts) ann += a.email == u"ann@x.org" ? 1 : 0;
  EXPECT_EQ(ann, 1);
  // The first save is told although its answer was lost, and the refused repeats add no event.
  EXPECT_EQ(told(), QStringList{u"account created ann@x.org"_s});
  // Another address is added as before.
  await(api->createAccount(newAccount(u"bob@x.org"_s)));
  EXPECT_EQ(told(), QStringList{u"account created bob@x.org"_s});
}

TEST_F(DevServerChanges, ARemovedAccountsMailIsGoneWithIt) {
  // Collects the accounts that have mail, asking the server at each call, so the same check serves
  // before and after the removal.
  const auto accountsOf = [&] {
    QSet<QString> accounts;
    const Paged<MessageSummary> page = await(api->listMessages({.view = MailView::all}, 500));
    for (const MessageSummary& m : page.items)
      accounts.insert(m.accountId);
    return accounts;
  };
  // Without mail of this account at the start, its absence afterwards would mean nothing.
  ASSERT_TRUE(accountsOf().contains(u"acc_work"_s));
  await(api->deleteAccount(u"acc_work"_s));
  EXPECT_FALSE(accountsOf().contains(u"acc_work"_s));
  EXPECT_FALSE(accountsOf().isEmpty()) << "the other accounts keep theirs";
  // Looks at the store itself, since the listing is a single page of at most 500 and goes through
  // a view.
  for (const Json& m : server.store().messages) EXPECT_NE(m.value("accountId", ""), "acc_work");
}

// Every change of an account or a tag is told on the event stream.
struct ToldChangeCase {
  const char* name;
  // Runs against the fixture's client through its interface, after the stream is attached.
  std::function<void(QuillpostApi&)> change;
  // The complete list: none of these changes is followed by counts.
  QStringList told;
};

class DevServerToldChanges : public DevServerChanges,
                             public ::testing::WithParamInterface<ToldChangeCase> {};

// The server is new for each case, so a case can rename or delete sample entries without
// disturbing the next one.
TEST_P(DevServerToldChanges, IsToldAsTheServerTellsIt) {
  GetParam().change(*api);
  EXPECT_EQ(told(), GetParam().told);
}

// An updated account is told as id, label and status: renaming acc_home gives "Private ok", while
// pausing it keeps the label and gives "Home paused". Removing acc_work takes its mail along, yet
// only the account's deletion is told, not one event per message.
INSTANTIATE_TEST_SUITE_P(
    Changes, DevServerToldChanges,
    ::testing::Values(
        ToldChangeCase{"AddAccount",
                       [](QuillpostApi& a) { await(a.createAccount(newAccount(u"ann@x.org"_s))); },
                       {u"account created ann@x.org"_s}},
        ToldChangeCase{"RenameAccount",
                       [](QuillpostApi& a) {
                         await(a.updateAccount(u"acc_home"_s, {.label = u"Private"_s}));
                       },
                       {u"account updated acc_home Private ok"_s}},
        ToldChangeCase{"PauseAccount",
                       [](QuillpostApi& a) {
                         await(a.updateAccount(u"acc_home"_s, {.paused = true}));
                       },
                       {u"account updated acc_home Home paused"_s}},
        ToldChangeCase{"RemoveAccount",
                       [](QuillpostApi& a) { await(a.deleteAccount(u"acc_work"_s)); },
                       {u"account deleted acc_work"_s}},
        ToldChangeCase{"AddTag",
                       [](QuillpostApi& a) { await(a.createTag(u"Chess"_s, u"#C62828"_s)); },
                       {u"tag created Chess"_s}},
        ToldChangeCase{"RenameTag",
                       [](QuillpostApi& a) {
                         await(a.updateTag(u"tag_bills"_s, {.name = u"Invoices"_s}));
                       },
                       {u"tag updated tag_bills Invoices"_s}},
        ToldChangeCase{"DeleteTag", [](QuillpostApi& a) { await(a.deleteTag(u"tag_travel"_s)); },
                       {u"tag deleted tag_travel"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// Applying a rule acts on the mail of the inboxes and archives that it matches, as arriving mail
// would be, tells what changed and answers how many matched.
struct ApplyCase {
  const char* name;
  // Just the part that differs between cases; the test adds the id, the name and the actions.
  Json rule;  // accountId, match and conditions
  // In the order of the store, because the events are compared in that order.
  QStringList matched;
};

class DevServerApplyRule : public DevServerChanges,
                           public ::testing::WithParamInterface<ApplyCase> {
 protected:
  // Builds a message with a fixed recipient and time, so that the cases turn on the sender,
  // subject, body, copies, account and location. The address lists use Json::array explicitly, as
  // nlohmann's JSON may read a braced list of pairs as an object.
  static Json message(const char* id, const char* account, const char* location, Json from,
                      const char* subject, const char* body, Json cc = Json::array()) {
    return FakeStore::messageJson(QString::fromLatin1(id),
                                  {{"accountId", account},
                                   {"location", location},
                                   {"from", std::move(from)},
                                   {"to", Json::array({{{"name", "Ada"}, {"email", "ada@x.org"}}})},
                                   {"cc", std::move(cc)},
                                   {"subject", subject},
                                   {"bodyText", body},
                                   {"receivedAt", "2026-12-01T10:00:00.000Z"}});
  }
};

TEST_P(DevServerApplyRule, ActsOnWhatMatchesAndCountsIt) {
  FakeStore& store = server.store();
  const Json billing = {{"name", "Billing Team"}, {"email", "billing@shop.example"}};
  const Json grace = {{"name", "Grace Hopper"}, {"email", "grace@navy.example"}};
  // m3 in the trash and m4 in sent both have "invoice" in the subject and are expected in no case:
  // they show that a rule leaves those locations alone. m5 has a copy recipient without a name, so
  // a condition on "cc" must cope with null there.
  store.messages = Json::array(
      {message("m1", "acc_home", "inbox", billing, "Your Invoice #1", "Total 12 EUR"),
       message("m2", "acc_work", "archive", grace, "Lunch", "The invoice is attached"),
       message("m3", "acc_home", "trash", billing, "Invoice #0", "Old"),
       message("m4", "acc_home", "sent", grace, "Re: invoice", "Thanks"),
       message("m5", "acc_work", "inbox", {{"name", "Ken"}, {"email", "ken@bell.example"}},
               "Plans", "Soon",
               Json::array({{{"name", nullptr}, {"email", "boss@work.example"}}}))});
  // A copy, since the test's parameter is constant and the missing keys are merged into it.
  Json rule = GetParam().rule;
  rule.update({{"id", "rul_t"}, {"name", "T"}, {"enabled", true}, {"sortOrder", 9},
               {"createdAt", "2026-12-01T10:00:00.000Z"},
               {"actions", {{"addTagIds", {"tag_family"}}, {"markRead", true}, {"flag", true},
                            {"pin", false}, {"archive", false}}}});
  store.rules.push_back(rule);

  // The answer is the number of matches, which on this first run is also the number of messages
  // changed.
  EXPECT_EQ(await(api->applyRule(u"rul_t"_s)), GetParam().matched.size());
  QStringList expected;
  for (const QString& id : GetParam().matched) expected.append(u"updated " + id);
  if (!expected.isEmpty()) expected.append(u"counts"_s);
  EXPECT_EQ(told(), expected);
  // Checks all five messages, so one that was changed without a match fails as surely as a match
  // left alone. It relies on new messages starting untagged, unread and unflagged.
  for (const auto& m : store.messages) {
    const QString id = QString::fromStdString(m["id"].get<std::string>());
    SCOPED_TRACE(id.toStdString());
    const bool acted = GetParam().matched.contains(id);
    EXPECT_EQ(m["tagIds"] == Json::array({"tag_family"}), acted);
    EXPECT_EQ(m["isRead"].get<bool>(), acted);
    EXPECT_EQ(m["isFlagged"].get<bool>(), acted);
  }
  // Again: the same matches, nothing left to change.
  EXPECT_EQ(await(api->applyRule(u"rul_t"_s)), GetParam().matched.size());
  EXPECT_EQ(told(), QStringList());
}

Json condition(const char* field, const char* op, const char* value) {
  return {{"field", field}, {"op", op}, {"value", value}};
}

// Text is compared without regard to case: "invoice" finds "Your Invoice #1" in m1, and "INVOICE"
// finds the body of m2. In AllOfTwo both m1 and m2 contain the word, but only m1 comes from the
// billing address. OnlyItsAccount drops m1, which belongs to acc_home. In StartsEndsAndPattern
// each condition brings in one message: the sender m2, the ending "#1" m1 and the pattern on the
// copies m5. "Nothing" asks for a recipient that no message has.
INSTANTIATE_TEST_SUITE_P(
    Rules, DevServerApplyRule,
    ::testing::Values(
        ApplyCase{"SubjectInAnyCase",
                  {{"accountId", nullptr}, {"match", "all"},
                   {"conditions", {condition("subject", "contains", "invoice")}}},
                  {u"m1"_s}},
        ApplyCase{"AnyOfTwo",
                  {{"accountId", nullptr}, {"match", "any"},
                   {"conditions", {condition("subject", "contains", "invoice"),
                                   condition("body", "contains", "INVOICE")}}},
                  {u"m1"_s, u"m2"_s}},
        ApplyCase{"AllOfTwo",
                  {{"accountId", nullptr}, {"match", "all"},
                   {"conditions", {condition("any", "contains", "invoice"),
                                   condition("from", "equals", "Billing@Shop.example")}}},
                  {u"m1"_s}},
        ApplyCase{"OnlyItsAccount",
                  {{"accountId", "acc_work"}, {"match", "all"},
                   {"conditions", {condition("any", "contains", "invoice")}}},
                  {u"m2"_s}},
        ApplyCase{"StartsEndsAndPattern",
                  {{"accountId", nullptr}, {"match", "any"},
                   {"conditions", {condition("from", "startsWith", "grace@"),
                                   condition("subject", "endsWith", "#1"),
                                   condition("cc", "matchesRegex", "^boss@")}}},
                  {u"m1"_s, u"m2"_s, u"m5"_s}},
        ApplyCase{"Nothing",
                  {{"accountId", nullptr}, {"match", "all"},
                   {"conditions", {condition("to", "equals", "nobody@x.org")}}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::test
