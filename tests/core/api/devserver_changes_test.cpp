// The development server tells its event streams what its drafts, outbox, sending and message
// actions change, as the server does, and files a sent message in Sent with its attachments and a
// sent reply in the conversation it answers.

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

class DevServerChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::fillSampleData(server.store(), u"demo"_s, u"demo"_s);
    ASSERT_TRUE(server.start());
    HttpQuillpostApi anonymous(network, server.serverUrl(), std::nullopt);
    const AuthResult auth =
        await(anonymous.login(u"demo"_s, u"demo"_s, u"desk"_s, DevicePlatform::windows));
    api = std::make_shared<HttpQuillpostApi>(network, server.serverUrl(), auth.token);
    QObject::connect(&stream, &QWebSocket::textMessageReceived, &stream,
                     [this](const QString& text) { frames.append(text.toUtf8()); });
    stream.open(EventsClient::eventsUriFor(server.serverUrl(), auth.token));
    ASSERT_TRUE(spinUntil([&] { return !frames.isEmpty(); })) << "no greeting";
    frames.clear();
  }

  // What the stream told since the last call, each event as its type and what it names, read
  // as the client reads it. A ping's pong marks the end: the server answers it after all that
  // it told before.
  QStringList told() {
    stream.sendTextMessage(u"{\"type\":\"ping\"}"_s);
    QStringList events;
    const bool ponged = spinUntil([&] {
      events.clear();
      for (const QByteArray& frame : frames) {
        const auto event = EventsClient::readFrame(frame);
        if (event->kind() == ServerEvent::Kind::pong) return true;
        if (const auto* e = event->as<MessageCreatedEvent>()) toldOf[e->message.id] = e->message;
        if (const auto* e = event->as<MessageUpdatedEvent>()) toldOf[e->message.id] = e->message;
        events.append(describe(*event, frame));
      }
      return false;
    });
    EXPECT_TRUE(ponged) << "no pong";
    frames.clear();
    return events;
  }

  static QString describe(const ServerEvent& event, const QByteArray& frame) {
    if (const auto* e = event.as<MessageCreatedEvent>())
      return u"created " + e->message.id + u' ' + QLatin1StringView(wireName(e->message.location));
    if (const auto* e = event.as<MessageUpdatedEvent>()) return u"updated " + e->message.id;
    if (const auto* e = event.as<MessageDeletedEvent>()) return u"deleted " + e->id;
    if (const auto* e = event.as<OutboxUpdatedEvent>())
      return u"outbox " + e->item.id + u' ' + QLatin1StringView(wireName(e->item.status));
    if (event.kind() == ServerEvent::Kind::countsChanged) return u"counts"_s;
    return u"other " + QString::fromUtf8(frame);
  }

  int drafts() { return await(api->getCounts()).views.drafts; }

  // The newest inbox message of a conversation that nobody answered yet.
  MessageDetail unansweredTurn() {
    const Json* found = nullptr;
    for (const auto& m : server.store().messages) {
      if (m["location"] == "inbox" && m["threadCount"] > 1 && !m["isAnswered"].get<bool>() &&
          (!found || m["receivedAt"] > (*found)["receivedAt"]))
        found = &m;
    }
    EXPECT_NE(found, nullptr) << "the sample data has no such conversation";
    return MessageDetail::fromJson(found ? *found : Json::object());
  }

  static QStringList idsOf(const QList<MessageSummary>& thread) {
    QStringList ids;
    for (const MessageSummary& m : thread) ids.append(m.id);
    return ids;
  }
  // The conversation of `message` after a reply joined it, and the reply's id.
  std::pair<QList<MessageSummary>, QString> withReply(const MessageDetail& message,
                                                      const QStringList& before) {
    const QList<MessageSummary> thread = await(api->getThread(message.summary.id));
    for (const MessageSummary& m : thread)
      if (!before.contains(m.id)) return {thread, m.id};
    ADD_FAILURE() << "no reply in the conversation";
    return {thread, QString()};
  }

  ComposeInput replyTo(const MessageDetail& original) const {
    return {.accountId = original.summary.accountId,
            .to = {*original.summary.from},
            .subject = u"Re: "_s + original.summary.subject,
            .bodyText = u"Thursday works."_s,
            .inReplyToId = original.summary.id};
  }

  FakeServer server;
  devserver::LiveServer live{server};
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
  std::shared_ptr<HttpQuillpostApi> api;
  QWebSocket stream;
  QList<QByteArray> frames;
  // The last summary told of each message.
  QHash<QString, MessageSummary> toldOf;
};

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
  ASSERT_EQ(members.size(), original.summary.threadCount);
  ComposeInput input = replyTo(original);
  input.sendAt = Timestamp::now();
  const OutboxItem item = await(api->send(input));
  EXPECT_EQ(told(), QStringList{u"outbox " + item.id + u" scheduled"});

  live.sendDueMail();
  const auto [thread, reply] = withReply(original, members);
  // Every earlier turn counts one more now, and the original is answered: one update each.
  QStringList events = told();
  const int n = int(members.size());
  ASSERT_EQ(events.size(), n + 3) << events.join(u" | ").toStdString();
  std::sort(events.begin() + 2, events.begin() + 2 + n);
  QStringList expected{u"outbox " + item.id + u" sent", u"created " + reply + u" sent"};
  for (const QString& id : members) expected.append(u"updated " + id);
  std::sort(expected.begin() + 2, expected.end());
  expected.append(u"counts"_s);
  EXPECT_EQ(events, expected);
  EXPECT_EQ(idsOf(thread), members + QStringList{reply});
  for (const MessageSummary& m : thread) EXPECT_EQ(m.threadCount, n + 1) << m.id.toStdString();
  const MessageDetail sent = await(api->getMessage(reply));
  EXPECT_EQ(sent.summary.threadId, original.summary.threadId);
  EXPECT_EQ(sent.inReplyTo, original.messageIdHeader);
  EXPECT_EQ(sent.references.last(), *original.messageIdHeader);
  EXPECT_TRUE(await(api->getMessage(original.summary.id)).summary.isAnswered);
}

// Continued in a draft first: the draft stands in the conversation until the message is sent.
TEST_F(DevServerChanges, ASentDraftLeavesDraftsAndItsConversation) {
  const MessageDetail original = unansweredTurn();
  const QStringList members = idsOf(await(api->getThread(original.summary.id)));
  const int before = drafts();
  const MessageSummary draft = await(api->saveDraft(replyTo(original)));
  told();
  EXPECT_EQ(drafts(), before + 1);
  // Where the compose screen looks for the message an edited draft answers.
  EXPECT_TRUE(idsOf(await(api->getThread(draft.id))).contains(original.summary.id));
  EXPECT_EQ(await(api->getMessage(draft.id)).inReplyTo, original.messageIdHeader);

  ComposeInput input = replyTo(original);
  input.draftId = draft.id;
  input.sendAt = Timestamp::now();
  const OutboxItem item = await(api->send(input));
  told();
  live.sendDueMail();
  // The draft's place goes to the reply: the other turns keep their count.
  const auto [thread, reply] = withReply(original, members);
  EXPECT_EQ(told(), (QStringList{u"outbox " + item.id + u" sent", u"deleted " + draft.id,
                                 u"created " + reply + u" sent", u"updated " + original.summary.id,
                                 u"counts"_s}));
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
  EXPECT_EQ(told(), (QStringList{u"outbox " + item.id + u" scheduled",
                                 u"outbox " + item.id + u" cancelled"}));
  live.sendDueMail();
  EXPECT_EQ(told(), QStringList());
}

// An action tells each message it changed, with its new summary, and the counts once.
struct ActionCase {
  const char* name;
  MessageAction action;
  std::optional<QStringList> tagIds;
  std::function<bool(const Json&)> picks;  // the messages acted on
  int count;
  const char* told;  // what is told of each: "updated", "deleted", or nothing at all
};

class DevServerActions : public DevServerChanges, public ::testing::WithParamInterface<ActionCase> {
 protected:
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
  ASSERT_EQ(results.size(), ids.size() + 1);
  QStringList expected;
  if (c.told) {
    for (const QString& id : ids) expected.append(QString::fromLatin1(c.told) + u' ' + id);
    expected.append(u"counts"_s);
  }
  EXPECT_EQ(told(), expected);
  // What is told is what the answer and a fresh read say.
  for (const ActionResult& r : results) {
    if (!r.message || !c.told) continue;
    SCOPED_TRACE(r.id.toStdString());
    ASSERT_TRUE(toldOf.contains(r.id));
    EXPECT_EQ(toldOf[r.id].toJson(), r.message->toJson());
    EXPECT_EQ(toldOf[r.id].toJson(), await(api->getMessage(r.id)).summary.toJson());
  }
}

bool unreadInInbox(const Json& m) {
  return m["location"] == "inbox" && !m["isRead"].get<bool>() && m["snoozedUntil"].is_null();
}
// Read, not pinned, not snoozed.
bool readInInbox(const Json& m) {
  return m["location"] == "inbox" && m["isRead"].get<bool>() && !m["isPinned"].get<bool>() &&
         m["snoozedUntil"].is_null();
}
bool untaggedInInbox(const Json& m) { return m["location"] == "inbox" && m["tagIds"].empty(); }
bool inTrash(const Json& m) { return m["location"] == "trash"; }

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
  bool forwardWithOriginals;
  bool withUpload;
  QStringList filenames;
};

class DevServerSentAttachments : public DevServerChanges,
                                 public ::testing::WithParamInterface<SentAttachmentsCase> {};

TEST_P(DevServerSentAttachments, TheSentCopyHoldsTheAttachmentsItWasSentWith) {
  const SentAttachmentsCase& c = GetParam();
  const QString forwarded = u"msg_8"_s;  // with the sample's "notes.txt"
  const QByteArray uploaded("\x00\x01 chart bytes \r\n", 17);
  ComposeInput input{.accountId = u"acc_home"_s,
                     .to = {Address{.email = u"alan@bletchley.example"_s}},
                     .subject = u"Fwd: the notes"_s,
                     .bodyText = u"See attached."_s,
                     .forwardOfId = forwarded,
                     .includeOriginalAttachments = c.forwardWithOriginals,
                     .sendAt = Timestamp::now()};
  if (c.withUpload) {
    auto file = std::make_shared<QBuffer>();
    file->setData(uploaded);
    file->open(QIODevice::ReadOnly);
    input.attachmentIds = {await(api->upload(file, u"chart.bin"_s, uploaded.size())).id};
  }
  await(api->send(input));
  told();
  live.sendDueMail();
  told();
  QString sentId;
  for (const MessageSummary& m : toldOf)
    if (m.location == Location::sent) sentId = m.id;
  ASSERT_FALSE(sentId.isEmpty()) << "no sent copy told";
  EXPECT_EQ(toldOf[sentId].hasAttachments, !c.filenames.isEmpty());

  const MessageDetail sent = await(api->getMessage(sentId));
  EXPECT_EQ(sent.summary.hasAttachments, !c.filenames.isEmpty());
  QStringList names;
  for (const Attachment& a : sent.attachments) {
    names.append(a.filename);
    const Download download = await(api->downloadAttachment(sentId, a.id));
    EXPECT_EQ(download.bytes.size(), a.size) << a.filename.toStdString();
    if (a.filename == u"chart.bin") {
      EXPECT_EQ(download.bytes, uploaded);
    } else {
      EXPECT_EQ(download.bytes, await(api->downloadAttachment(forwarded, u"att_1"_s)).bytes);
    }
  }
  EXPECT_EQ(names, c.filenames);
}

INSTANTIATE_TEST_SUITE_P(
    Sends, DevServerSentAttachments,
    ::testing::Values(SentAttachmentsCase{"Nothing", false, false, {}},
                      SentAttachmentsCase{"AnUpload", false, true, {u"chart.bin"_s}},
                      SentAttachmentsCase{"TheOriginals", true, false, {u"notes.txt"_s}},
                      SentAttachmentsCase{"Both", true, true, {u"notes.txt"_s, u"chart.bin"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::test
