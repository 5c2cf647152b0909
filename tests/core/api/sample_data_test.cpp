/*
 * Signs in to a fake server filled with the development sample data and reads that data back
 * through the real client, so a sample the client's models cannot read makes a test fail. The
 * first test goes through the lists, the mail views and the downloads. The second gathers the
 * messages of several views by thread and compares each group with what the server returns for
 * that thread.
 */
#include "api_fixture.h"

#include "sample_server.h"

#include <QMap>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Everything the development server offers must read back through the client.
TEST(DevelopmentServerData, ReadsBackThroughTheClient) {
  SampleServer sample;
  const auto api = sample.signIn();
  ASSERT_TRUE(api);

  EXPECT_EQ(await(api->listAccounts()).size(), 3);
  EXPECT_EQ(await(api->listTags()).size(), 3);
  EXPECT_FALSE(await(api->listRules()).isEmpty());
  EXPECT_EQ(await(api->listSessions()).size(), 2);
  const auto outbox = await(api->listOutbox());
  EXPECT_TRUE(std::any_of(outbox.begin(), outbox.end(),
                          [](const OutboxItem& i) { return i.status == OutboxStatus::failed; }));
  await(api->getCounts());
  int total = 0;
  for (const MailView view : enumValues<MailView>()) {
    SCOPED_TRACE(enumName(view));
    MessageQuery query;
    query.view = view;
    const auto page = await(api->listMessages(query, 500));
    EXPECT_FALSE(page.items.isEmpty());
    // Only the view of all mail adds to the total, as the same message can be listed in other
    // views too.
    total += view == MailView::all ? int(page.items.size()) : 0;
    for (const MessageSummary& m : page.items) {
      // Only messages whose id ends in 7 are also fetched in full, a sample of each view.
      if (m.id.endsWith(u'7')) await(api->getMessage(m.id));
    }
  }
  EXPECT_GE(total, 200);
  const Download raw = await(api->downloadRaw(u"msg_8"_s));
  EXPECT_TRUE(raw.bytes.startsWith("Subject: "));
  EXPECT_EQ(await(api->downloadAttachment(u"msg_8"_s, u"att_1"_s)).filename, u"notes.txt");
}

// A conversation of the sample mail is about one thing, and the server tells it from its start.
TEST(DevelopmentServerData, ThreadsHoldOneSubjectInOrderOfArrival) {
  SampleServer sample;
  // Storage order is no promise: the answer must not depend on it.
  auto& stored = sample.server.store().messages;
  std::reverse(stored.begin(), stored.end());
  const auto api = sample.signIn();
  ASSERT_TRUE(api);

  QMap<QString, QList<MessageSummary>> threads;
  // The view of all mail leaves out junk and trash. Without those two, a thread with a deleted
  // message would hold fewer messages here than its threadCount says.
  for (const MailView view : {MailView::all, MailView::junk, MailView::trash}) {
    const auto page = await(api->listMessages({.view = view}, 500));
    for (const MessageSummary& m : page.items) threads[m.threadId].append(m);
  }
  const auto topic = [](QString subject) {
    // Takes off one "Re: ", four characters, so that a reply and the message it answers compare as
    // the same topic.
    return subject.startsWith(u"Re: ") ? subject.mid(4) : subject;
  };
  int conversations = 0;
  for (auto it = threads.cbegin(); it != threads.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    const QList<MessageSummary>& listed = it.value();
    for (const MessageSummary& m : listed) {
      EXPECT_EQ(topic(m.subject), topic(listed.first().subject));
      EXPECT_EQ(m.threadCount, listed.size());
    }
    if (listed.size() < 2) continue;
    ++conversations;
    const QList<MessageSummary> thread = await(api->getThread(listed.first().id));
    ASSERT_EQ(thread.size(), listed.size());
    // Starts at the second message, as the first opens the conversation and need not be a reply.
    // Two equal times would fail as well.
    for (qsizetype i = 1; i < thread.size(); ++i) {
      EXPECT_LT(thread[i - 1].receivedAt, thread[i].receivedAt);
      EXPECT_TRUE(thread[i].subject.startsWith(u"Re: "));
    }
  }
  EXPECT_GE(conversations, 20);
}

}  // namespace
}  // namespace qp::test
