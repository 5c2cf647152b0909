/*
 * Checks that a message read in the Unread list stays visible while it is open. withKeptMessage is
 * tested first as a plain function on hand-built rows. The KeptMessages fixture then drives the
 * controller through the selected message, local events and server events, and compares the list's
 * own rows with the rows a user sees. AutoAdvanced covers related state: the message opened by
 * advancing, and the ones to be kept unread. Order matters in the helpers, since a message has to
 * be selected before it can be kept.
 */
#include "core/providers/kept_message.h"
#include "core/providers/local_message_events.h"
#include "features/mailbox/selection_bar.h"
#include "mailbox_fixture.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// A larger minutesAgo means an older message and so a lower row: with a at 0, b at 1 and c at 2
// the order is a, b, c.
MessageSummary message(const QString& id, int minutesAgo, const Json& overrides = {}) {
  return MessageSummary::fromJson(
      FakeStore::summaryOf(MessageListFixture::messageAt(id, minutesAgo, overrides)));
}

// The queries are the lists the copy is handed to. A list outside the set gets its rows back
// without it.
KeptMessagePtr kept(const MessageSummary& m, std::initializer_list<MessageQuery> queries) {
  return std::make_shared<const KeptMessage>(KeptMessage{m, QSet<MessageQuery>(queries)});
}

const MessageQuery kUnread{.view = MailView::unread};
const MessageQuery kInboxQuery{.view = MailView::inbox};

TEST(WithKeptMessage, InsertsTheKeptCopyAtItsPlaceOnlyWhereItBelongs) {
  const QList<MessageSummary> items{message(u"a"_s, 0), message(u"c"_s, 2)};
  const MessageSummary read = message(u"b"_s, 1, {{"isRead", true}});
  // Handed to the inbox below, yet its location keeps it out. Being in the query set is not
  // enough: the message must fit the list once its read state is disregarded.
  const MessageSummary archived = message(u"b"_s, 1, {{"isRead", true}, {"location", "archive"}});
  struct Case {
    const char* name;
    MessageQuery query;
    KeptMessagePtr kept;
    QStringList rows;
  };
  const QList<Case> cases{
      {"nothing kept", kUnread, nullptr, {u"a"_s, u"c"_s}},
      {"kept between its neighbours", kUnread, kept(read, {kUnread}), {u"a"_s, u"b"_s, u"c"_s}},
      {"a list not handed over", kInboxQuery, kept(read, {kUnread}), {u"a"_s, u"c"_s}},
      {"would not belong even unread",
       kInboxQuery,
       kept(archived, {kInboxQuery}),
       {u"a"_s, u"c"_s}},
      {"older than every row",
       kUnread,
       kept(message(u"z"_s, 9, {{"isRead", true}}), {kUnread}),
       {u"a"_s, u"c"_s, u"z"_s}},
      {"the list's own copy wins", kUnread, kept(message(u"c"_s, 2), {kUnread}), {u"a"_s, u"c"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(idsOf(withKeptMessage(c.query, items, c.kept)), c.rows);
  }
  // Ids alone cannot show which copy was inserted. Row 1 is b, and it must still be read although
  // the query is for unread messages.
  EXPECT_TRUE(withKeptMessage(kUnread, items, kept(read, {kUnread}))[1].isRead);
}

class KeptMessages : public MailboxFixture {
 protected:
  // Seeding comes before signing in so that the first load finds m000 to m003, and the list is
  // loaded here because the helper below takes its message from it.
  void SetUp() override {
    MailboxFixture::SetUp();
    seedMessages(4);
    startSignedIn();
    loadedList(kUnread);
  }
  // Inside the fixture this name hides the free function kept() above, so the tests below reach
  // the controller and not the builder.
  std::shared_ptr<KeptMessageController> kept() { return scope().notifier(keptMessageProvider); }
  // What the message view does when it marks the open message read.
  MessageSummary markReadAsTheMessageViewDoes(const QString& id) {
    // Selecting comes first because keep() ignores a message that is not open. The copy is taken
    // from the list while the row is still there, as applyEvent() below removes it from Unread.
    scope().notifier(selectedMessageIdProvider)->select(id);
    const MessageSummary read = messagesOf(kUnread, {id}).first().copyWith({.isRead = true});
    kept()->keep(read, {kUnread});
    scope().read(localMessageEventsProvider)->publish(std::make_shared<MessageUpdatedEvent>(read));
    controller(kUnread)->applyEvent(std::make_shared<MessageUpdatedEvent>(read));
    return read;
  }
  // The rows as displayed, with the kept message merged in, whereas shown() gives the list's own
  // rows. After m001 is read, shown() has three ids and this has four.
  QStringList visible() { return idsOf(visibleMessages(scope(), kUnread)); }
};

TEST_F(KeptMessages, ReadMessageStaysInTheUnreadListUntilAnotherOpens) {
  markReadAsTheMessageViewDoes(u"m001"_s);
  EXPECT_EQ(shown(kUnread), (QStringList{u"m000"_s, u"m002"_s, u"m003"_s}));
  EXPECT_EQ(visible(), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s, u"m003"_s}));
  // Opening another message is enough to drop the kept one; no event or reload is involved.
  scope().notifier(selectedMessageIdProvider)->select(u"m002"_s);
  EXPECT_EQ(visible(), (QStringList{u"m000"_s, u"m002"_s, u"m003"_s}));
}

TEST_F(KeptMessages, ClosingTheOpenMessageDropsIt) {
  markReadAsTheMessageViewDoes(u"m001"_s);
  scope().notifier(selectedMessageIdProvider)->select(std::nullopt);
  EXPECT_EQ(scope().read(keptMessageProvider), nullptr);
}

TEST_F(KeptMessages, FollowsUpdatesAndDeletionsFromBothStreams) {
  const MessageSummary read = markReadAsTheMessageViewDoes(u"m001"_s);
  // Flagged on another device.
  sendMessageEvent("message.updated",
                   messageAt(u"m001"_s, 1, {{"isRead", true}, {"isFlagged", true}}));
  // The server's event arrives later, so the test spins until the copy is flagged. The state is
  // tested for null first because the copy could be dropped instead of updated.
  ASSERT_TRUE(spinUntil([&] { return kept()->state() && kept()->state()->message.isFlagged; }));
  EXPECT_EQ(visible().size(), 4);
  // A local event takes effect within publish(), so the next line checks without spinning.
  scope().read(localMessageEventsProvider)->publish(std::make_shared<MessageDeletedEvent>(read.id));
  EXPECT_EQ(scope().read(keptMessageProvider), nullptr);

  markReadAsTheMessageViewDoes(u"m002"_s);
  // This event names an account and no message, so the copy must go without its own id being
  // mentioned.
  sendEvent({{"type", "account.deleted"}, {"data", {{"id", "acc_1"}}}});
  EXPECT_TRUE(spinUntil([&] { return scope().read(keptMessageProvider) == nullptr; }));
}

TEST_F(KeptMessages, KeepIsIgnoredForAnotherMessageAndClearedWithoutQueries) {
  scope().notifier(selectedMessageIdProvider)->select(u"m000"_s);
  const MessageSummary other = messagesOf(kUnread, {u"m001"_s}).first();
  // m000 is the open message, so keeping m001 changes nothing.
  kept()->keep(other, {kUnread});
  EXPECT_EQ(scope().read(keptMessageProvider), nullptr);
  const MessageSummary read = markReadAsTheMessageViewDoes(u"m002"_s);
  // Without this check the last expectation would also pass if nothing had been kept in the first
  // place.
  ASSERT_NE(scope().read(keptMessageProvider), nullptr);
  // An empty query set clears the copy even though m002 is still open.
  kept()->keep(read, {});
  EXPECT_EQ(scope().read(keptMessageProvider), nullptr);
}

TEST_F(KeptMessages, NewSessionStartsWithNothingKept) {
  markReadAsTheMessageViewDoes(u"m001"_s);
  await(session().logout());
  EXPECT_EQ(scope().read(keptMessageProvider), nullptr);
}

TEST_F(KeptMessages, ArchivingTheKeptMessageAdvancesOverTheRowsThatTheListShows) {
  markReadAsTheMessageViewDoes(u"m001"_s);
  // m001 is no longer among the list's own rows, so the next message has to be found in the rows
  // as displayed: after m001 comes m002. Both expectations stand before the await, so the advance
  // and the removal may not wait for the action to finish.
  auto archiving = runMailAction(context(), MessageAction::archive,
                                 {scope().read(keptMessageProvider)->message}, kUnread);
  EXPECT_EQ(openMessage(), u"m002"_s);
  EXPECT_EQ(visible(), (QStringList{u"m000"_s, u"m002"_s, u"m003"_s}));
  await(archiving);
}

// Ctrl+A ticks every row shown, the kept one too: the selection bar's commands act on all the
// ticked rows, so marking them read in Unread ends the selection instead of leaving "4 selected"
// over one ticked row and no commands.
TEST_F(KeptMessages, TheSelectionBarActsOnTheTickedKeptRowToo) {
  markReadAsTheMessageViewDoes(u"m001"_s);
  scope().notifier(selectionProvider)->selectAll(visible());  // as Ctrl+A does
  SelectionBar bar(scope(), kUnread, window.get());
  bar.resize(700, 64);
  bar.show();
  // Four is the three unread rows plus the kept one.
  ASSERT_TRUE(spinUntil([&] { return bar.title() == u"4 selected"_s; }));
  QToolButton* markRead = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    for (QToolButton* b : bar.inlineButtons())
      if (b->toolTip() == u"Mark as read"_s) markRead = b;
    return markRead != nullptr;
  }));
  markRead->click();
  ASSERT_TRUE(spinUntil([&] { return !sentActions().isEmpty(); }));
  // m001 is sent along although it is already read, because the command covers the whole
  // selection.
  EXPECT_EQ(sentActions().last(),
            (std::pair{u"markRead"_s, QStringList{u"m000"_s, u"m001"_s, u"m002"_s, u"m003"_s}}));
  EXPECT_TRUE(scope().read(selectionProvider).isEmpty());
}

// Only a scope is made here, with no messages and no session, since most of these tests need just
// the selection state. The last one seeds and signs in for itself.
class AutoAdvanced : public MailboxFixture {
 protected:
  void SetUp() override {
    MailboxFixture::SetUp();
    makeScope();
  }
  std::shared_ptr<AutoAdvancedMessageController> advanced() {
    return scope().notifier(autoAdvancedMessageProvider);
  }
  std::optional<QString> held() { return scope().read(autoAdvancedMessageProvider); }
};

TEST_F(AutoAdvanced, AdvanceOpensTheMessageAndSelectingAnotherForgetsIt) {
  advanced()->advanceTo(u"m1"_s);
  EXPECT_EQ(openMessage(), u"m1"_s);
  EXPECT_EQ(held(), u"m1"_s);
  // The advanced id is held only while that message is the open one, so opening m2 forgets m1.
  scope().notifier(selectedMessageIdProvider)->select(u"m2"_s);
  EXPECT_EQ(held(), std::nullopt);
}

TEST_F(AutoAdvanced, ClosingTheOpenMessageForgetsIt) {
  advanced()->advanceTo(u"m1"_s);
  scope().notifier(selectedMessageIdProvider)->select(std::nullopt);
  EXPECT_EQ(held(), std::nullopt);
}

TEST_F(AutoAdvanced, AdvancingToNothingClosesTheOpenMessage) {
  scope().notifier(selectedMessageIdProvider)->select(u"m0"_s);
  advanced()->advanceTo(std::nullopt);
  EXPECT_EQ(openMessage(), std::nullopt);
}

TEST_F(AutoAdvanced, MarkedUnreadIsKeptUnreadUntilTheNextAdvanceOrClear) {
  advanced()->advanceTo(u"m1"_s);
  // m7 is not the advanced message, so m1 stays held. The next call includes m1, which moves it
  // from held to kept unread.
  advanced()->keepUnread({u"m7"_s});
  EXPECT_EQ(held(), u"m1"_s);
  advanced()->keepUnread({u"m7"_s, u"m1"_s});
  EXPECT_EQ(held(), std::nullopt);
  EXPECT_TRUE(advanced()->keptUnread(u"m1"_s));
  scope().notifier(selectedMessageIdProvider)->select(u"m2"_s);
  EXPECT_TRUE(advanced()->keptUnread(u"m1"_s));  // selecting leaves it
  advanced()->clear();
  EXPECT_FALSE(advanced()->keptUnread(u"m1"_s));
}

TEST_F(AutoAdvanced, MarkingUnreadThroughTheActionsKeepsTheAdvancedMessageUnread) {
  seedMessages(3);
  signIn();
  loadedList(kInbox);
  advanced()->advanceTo(u"m001"_s);
  auto marking =
      runMailAction(context(), MessageAction::markUnread, messagesOf(kInbox, {u"m001"_s}), kInbox);
  // Checked before the await: the message must count as kept unread while the action is still
  // running.
  EXPECT_TRUE(advanced()->keptUnread(u"m001"_s));
  EXPECT_EQ(held(), std::nullopt);
  await(marking);
}

}  // namespace
}  // namespace qp::test
