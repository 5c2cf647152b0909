/*
 * Checks which commands a set of messages offers, in what order, how they are labelled, and what
 * running them does. The state of the messages and a given time decide the commands; the bulk
 * variant leaves out those for a single message and puts moves first. The ExecuteCommand tests
 * then run commands on a loaded inbox and look at the selection, the list, the open message and
 * the actions sent to the server.
 */
#include "features/mailbox/list_commands.h"

#include "core/providers/local_state.h"
#include "core/providers/kept_message.h"
#include "mailbox_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

using C = MailCommand;

// A fixed time handed to the functions as now, so whether a snooze has passed never depends on the
// clock.
const Timestamp kNow = Timestamp::fromMSecsSinceEpoch(1'772'000'000'000);

// The counter gives each message its own id, so a case with two messages never holds a duplicate.
// Without changes a message is unread, unflagged and unpinned.
MessageSummary m(Location location, MessageSummary::Changes changes = {}) {
  static int next = 0;
  MessageSummary message{.id = u"m%1"_s.arg(++next), .location = location};
  return message.copyWith(changes);
}

// Open, the replies, forward and select appear only for exactly one message. Drafts and trash
// narrow this further: neither offers a reply.
TEST(CommandsFor, OffersWhatAppliesInMenuOrder) {
  const auto inbox = Location::inbox;
  // An hour ahead, so the snooze still holds and unsnooze is offered beside snooze. In the last
  // case the time is five seconds past, and only snooze remains.
  const Timestamp later = kNow.addSecs(3600);
  struct Case {
    const char* name;
    QList<MessageSummary> messages;
    QList<C> commands;
  };
  // With several messages a state command is offered if one message needs it: a read, flagged,
  // pinned inbox message beside a plain unread archived one gives markRead, flag and pin, and both
  // archive and moveToInbox. Restore needs every message to be in trash; one inbox message among
  // them brings back the ordinary commands.
  const QList<Case> cases{
      {"nothing", {}, {}},
      {"one unread inbox message",
       {m(inbox)},
       {C::open, C::reply, C::replyAll, C::forward, C::markRead, C::flag, C::pin, C::tags,
        C::snooze, C::archive, C::spam, C::delete_, C::select}},
      {"one read, flagged, pinned archived message",
       {m(Location::archive, {.isRead = true, .isFlagged = true, .isPinned = true})},
       {C::open, C::reply, C::replyAll, C::forward, C::markUnread, C::unflag, C::unpin, C::tags,
        C::snooze, C::moveToInbox, C::spam, C::delete_, C::select}},
      {"junk",
       {m(Location::junk)},
       {C::open, C::reply, C::replyAll, C::forward, C::markRead, C::flag, C::notSpam, C::delete_,
        C::select}},
      {"draft",
       {m(Location::drafts)},
       {C::open, C::markRead, C::flag, C::pin, C::tags, C::delete_, C::select}},
      {"trash",
       {m(Location::trash, {.isRead = true})},
       {C::open, C::restore, C::deleteForever, C::markUnread, C::select}},
      {"several in trash",
       {m(Location::trash), m(Location::trash, {.isRead = true})},
       {C::restore, C::deleteForever, C::markRead}},
      {"trash and inbox are mixed",
       {m(Location::trash), m(inbox)},
       {C::markRead, C::flag, C::pin, C::tags, C::snooze, C::archive, C::spam, C::delete_}},
      {"sent",
       {m(Location::sent)},
       {C::open, C::reply, C::replyAll, C::forward, C::markRead, C::flag, C::pin, C::tags,
        C::snooze, C::spam, C::delete_, C::select}},
      {"snoozed offers both",
       {m(inbox, {.snoozedUntil = later})},
       {C::open, C::reply, C::replyAll, C::forward, C::markRead, C::flag, C::pin, C::tags,
        C::snooze, C::unsnooze, C::archive, C::spam, C::delete_, C::select}},
      {"any wins: read, flag, pin",
       {m(inbox, {.isRead = true, .isFlagged = true, .isPinned = true}),
        m(Location::archive, {.isRead = false})},
       {C::markRead, C::flag, C::pin, C::tags, C::snooze, C::archive, C::moveToInbox, C::spam,
        C::delete_}},
      {"snooze that has passed",
       {m(inbox, {.isRead = true, .snoozedUntil = kNow.addSecs(-5)})},
       {C::open, C::reply, C::replyAll, C::forward, C::markUnread, C::flag, C::pin, C::tags,
        C::snooze, C::archive, C::spam, C::delete_, C::select}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commandsFor(c.messages, kNow), c.commands);
  }
}

// One inbox message has thirteen menu commands. Dropping open, reply, replyAll, forward and select
// leaves these eight, reordered so that archive and delete lead and spam ends the row.
TEST(BulkCommandsFor, MovesFirstThenStateTagsAndSnoozingAndSpamLast) {
  EXPECT_EQ(bulkCommandsFor({m(Location::inbox)}, kNow),
            (QList<C>{C::archive, C::delete_, C::markRead, C::flag, C::pin, C::tags, C::snooze,
                      C::spam}));
  EXPECT_EQ(bulkCommandsFor({m(Location::trash)}, kNow),
            (QList<C>{C::restore, C::deleteForever, C::markRead}));
  EXPECT_EQ(bulkCommandsFor({m(Location::junk, {.isRead = true})}, kNow),
            (QList<C>{C::notSpam, C::delete_, C::markUnread, C::flag}));
}

TEST(MailCommand, LabelsGroupsAndBulk) {
  struct Case {
    C command;
    const char16_t* label;
    int group;
    bool bulk;
  };
  // Groups rise in menu order from 0 to 3. Groups 1 and 2 are bulk commands throughout, while
  // groups 0 and 3 hold those for a single message.
  const QList<Case> cases{
      {C::open, u"Open", 0, false},
      {C::reply, u"Reply", 0, false},
      {C::replyAll, u"Reply all", 0, false},
      {C::forward, u"Forward", 0, false},
      {C::markRead, u"Mark as read", 1, true},
      {C::markUnread, u"Mark as unread", 1, true},
      {C::flag, u"Flag", 1, true},
      {C::unflag, u"Remove flag", 1, true},
      {C::pin, u"Pin", 1, true},
      {C::unpin, u"Unpin", 1, true},
      {C::tags, u"Tags\u2026", 1, true},
      {C::snooze, u"Snooze\u2026", 1, true},
      {C::unsnooze, u"Unsnooze", 1, true},
      {C::archive, u"Archive", 2, true},
      {C::moveToInbox, u"Move to inbox", 2, true},
      {C::spam, u"Mark as spam", 2, true},
      {C::notSpam, u"Not spam", 2, true},
      {C::delete_, u"Delete", 2, true},
      {C::restore, u"Restore", 2, true},
      {C::deleteForever, u"Delete forever", 2, true},
      {C::select, u"Select", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.label).toStdString());
    EXPECT_EQ(commandLabel(c.command), QString::fromUtf16(c.label));
    EXPECT_EQ(commandGroup(c.command), c.group);
    EXPECT_EQ(isBulk(c.command), c.bulk);
    EXPECT_NE(commandIcon(c.command), ui::Icon::None);
  }
}

class ExecuteCommand : public MailboxFixture {};

TEST_F(ExecuteCommand, RunsTheActionOfTheSameNameOrSelects) {
  startWithInbox(3);
  const auto messages = messagesOf(kInbox, {u"m000"_s, u"m001"_s});
  // Selecting only fills the selection, in the order of the messages. It must send nothing, which
  // the count at the end confirms.
  await(executeCommand(context(), C::select, messages, kInbox));
  EXPECT_EQ(scope().read(selectionProvider), (QStringList{u"m000"_s, u"m001"_s}));
  // The deleted rows are also the selected ones, so the selection has to empty along with the
  // list.
  await(executeCommand(context(), C::delete_, messages, kInbox));
  EXPECT_EQ(shown(kInbox), QStringList{u"m002"_s});
  EXPECT_TRUE(scope().read(selectionProvider).isEmpty());
  EXPECT_EQ(snackText(), u"2 messages moved to Recently deleted"_s);
  // With no messages the command does nothing: the one action counted is the delete above.
  await(executeCommand(context(), C::archive, {}, kInbox));
  EXPECT_EQ(sentActions().size(), 1);
}

TEST_F(ExecuteCommand, OpenShowsTheMessageInTheReadingPaneOfAWideWindow) {
  startWithInbox(3);
  // Advancing first gives the open command something to clear. Opening m001 must both replace the
  // open message and forget m002 as the advanced one.
  scope().notifier(autoAdvancedMessageProvider)->advanceTo(u"m002"_s);
  await(executeCommand(context(), C::open, messagesOf(kInbox, {u"m001"_s}), kInbox));
  EXPECT_EQ(openMessage(), u"m001"_s);
  EXPECT_EQ(scope().read(autoAdvancedMessageProvider), std::nullopt);
}

}  // namespace
}  // namespace qp::test
