/*
 * Checks the helpers that turn a mail action into undo operations, announcements and failure
 * texts, using hand-built message summaries and no server or window. Undo helpers receive the
 * messages as they stood before the action and must return the operations that lead back to that
 * state. Most tests are tables compared by whole values, so the order of operations, the order of
 * ids and the exact punctuation all count.
 */
#include "features/mailbox/mail_actions.h"

#include "core/api/api_exception.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

using A = MessageAction;

// A fixed instant passed to undoOpsFor in place of the clock, so snooze times an hour before or
// after it are past or future on every run.
const Timestamp kNow = Timestamp::fromMSecsSinceEpoch(1'772'000'000'000);

// Starts from an inbox message and lays the changes over it with copyWith, so m("i1") stays in the
// inbox while m("j1", {.location = Location::junk}) ends up in junk.
MessageSummary m(const char* id, MessageSummary::Changes changes = {}) {
  MessageSummary message{.id = QString::fromLatin1(id), .location = Location::inbox};
  return message.copyWith(changes);
}

// Keeps the order given, which matters because QStringList compares element by element: {"b", "c"}
// and {"c", "b"} are different expectations.
QStringList ids(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* id : list) out.append(QString::fromLatin1(id));
  return out;
}

// Messages with the same way back share one operation, and the operations follow the first message
// of each group.
TEST(UndoOpsFor, InvertsEachActionOverTheMessagesItChanged) {
  const Timestamp later = kNow.addSecs(3600);
  const Timestamp past = kNow.addSecs(-3600);
  // i1 and i2 are separated by j1 on purpose: they must still land in one operation, which merging
  // only neighbours would not achieve.
  const QList<MessageSummary> mixed{m("i1"),
                                    m("j1", {.location = Location::junk}),
                                    m("i2"),
                                    m("a1", {.location = Location::archive}),
                                    m("s1", {.location = Location::sent}),
                                    m("t1", {.location = Location::trash}),
                                    m("d1", {.location = Location::drafts})};
  // An empty undo list is a real expectation: the action changed nothing, or it cannot be
  // reversed.
  struct Case {
    const char* name;
    QList<MessageSummary> messages;
    A action;
    QList<MailOp> undo;
  };
  // Archiving the mixed list shows the rule: i1 and i2 go back to the inbox, j1 to junk, t1 to the
  // trash, while a1 was archived already and s1 and d1 yield no operation. Snooze goes by the old
  // time: c's time lies before kNow, so c counts as not snoozed and joins b under unsnooze. Unlike
  // the read, flag and pin rows, unsnoozing also lists b, which had no snooze to lose.
  const QList<Case> cases{
      {"read: only those that were unread",
       {m("a", {.isRead = true}), m("b"), m("c")},
       A::markRead,
       {{.ids = ids({"b", "c"}), .action = A::markUnread}}},
      {"unread",
       {m("a", {.isRead = true}), m("b")},
       A::markUnread,
       {{.ids = ids({"a"}), .action = A::markRead}}},
      {"flag",
       {m("a", {.isFlagged = true}), m("b")},
       A::flag,
       {{.ids = ids({"b"}), .action = A::unflag}}},
      {"unflag",
       {m("a", {.isFlagged = true}), m("b")},
       A::unflag,
       {{.ids = ids({"a"}), .action = A::flag}}},
      {"pin",
       {m("a"), m("b", {.isPinned = true})},
       A::pin,
       {{.ids = ids({"a"}), .action = A::unpin}}},
      {"unpin",
       {m("a"), m("b", {.isPinned = true})},
       A::unpin,
       {{.ids = ids({"b"}), .action = A::pin}}},
      {"flagging the flagged needs nothing", {m("a", {.isFlagged = true})}, A::flag, {}},
      {"archive: back by place, in order of first occurrence",
       mixed,
       A::archive,
       {{.ids = ids({"i1", "i2"}), .action = A::moveToInbox},
        {.ids = ids({"j1"}), .action = A::spam},
        {.ids = ids({"t1"}), .action = A::delete_}}},
      {"archiving the archived needs nothing",
       {m("a", {.location = Location::archive})},
       A::archive,
       {}},
      {"to inbox",
       mixed,
       A::moveToInbox,
       {{.ids = ids({"j1"}), .action = A::spam},
        {.ids = ids({"a1"}), .action = A::archive},
        {.ids = ids({"t1"}), .action = A::delete_}}},
      {"not spam",
       {m("j", {.location = Location::junk})},
       A::notSpam,
       {{.ids = ids({"j"}), .action = A::spam}}},
      {"spam",
       mixed,
       A::spam,
       {{.ids = ids({"i1", "i2"}), .action = A::moveToInbox},
        {.ids = ids({"a1"}), .action = A::archive},
        {.ids = ids({"t1"}), .action = A::delete_}}},
      {"delete",
       mixed,
       A::delete_,
       {{.ids = ids({"i1", "j1", "i2", "a1", "s1", "d1"}), .action = A::restore}}},
      {"restore", mixed, A::restore, {{.ids = ids({"t1"}), .action = A::delete_}}},
      {"snooze: by old time",
       {m("a", {.snoozedUntil = later}), m("b"), m("c", {.snoozedUntil = past})},
       A::snooze,
       {{.ids = ids({"a"}), .action = A::snooze, .snoozedUntil = later},
        {.ids = ids({"b", "c"}), .action = A::unsnooze}}},
      {"unsnooze",
       {m("b"), m("a", {.snoozedUntil = later})},
       A::unsnooze,
       {{.ids = ids({"b"}), .action = A::unsnooze},
        {.ids = ids({"a"}), .action = A::snooze, .snoozedUntil = later}}},
      {"purge has no way back", mixed, A::purge, {}},
  };
  for (const Case& c : cases) {
    // All rows share one assertion, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(undoOpsFor(c.messages, c.action, kNow), c.undo);
  }
}

// Undoing a tag change sets the full old tag list again, so it does not depend on which tags the
// action added or removed.
TEST(UndoOpsFor, TagActionsGiveEveryMessageItsOwnTagsBack) {
  // a and c hold the same two tags in different order. They count as equal and share one
  // operation, which carries the order of a, the first of them.
  const QList<MessageSummary> messages{m("a", {.tagIds = ids({"t2", "t1"})}), m("b"),
                                       m("c", {.tagIds = ids({"t1", "t2"})}),
                                       m("d", {.tagIds = ids({"t3"})})};
  // b had no tags, so its operation carries an explicit empty list; leaving the field unset would
  // not say that its tags are to be cleared.
  const QList<MailOp> expected{
      {.ids = ids({"a", "c"}), .action = A::setTags, .tagIds = ids({"t2", "t1"})},
      {.ids = ids({"b"}), .action = A::setTags, .tagIds = QStringList()},
      {.ids = ids({"d"}), .action = A::setTags, .tagIds = ids({"t3"})}};
  // The three actions must give identical undo lists, since each can only be reversed by the old
  // tags.
  for (A action : {A::addTags, A::removeTags, A::setTags})
    EXPECT_EQ(undoOpsFor(messages, action, kNow), expected);
  // The same result is available without an action or a time, as neither affects it.
  EXPECT_EQ(tagUndoOps(messages), expected);
}

TEST(MailOp, EqualityHashAndDiagnosticText) {
  const MailOp a{.ids = ids({"m1", "m2"}), .action = A::setTags, .tagIds = ids({"t1"})};
  MailOp b = a;
  EXPECT_EQ(a, b);
  // Equal values must have equal hashes, or QHash and QSet would fail to find an operation that is
  // in them.
  EXPECT_EQ(qHash(a), qHash(b));
  // tagIds is optional, so there are two ways to have no tags: a value that is empty, set here,
  // and no value at all, set by the reset below. Each must differ from [t1].
  b.tagIds = QStringList();
  EXPECT_NE(a, b);  // no tags is not "none"
  b.tagIds.reset();
  EXPECT_NE(a, b);
  // An unset field prints as null, which keeps it apart from an empty list in a log or a failed
  // assertion.
  EXPECT_EQ(a.toString(), u"MailOp(setTags, [m1, m2], tagIds: [t1], snoozedUntil: null)"_s);
}

// The wording depends on the count: one message gets a short text or none, several get a text with
// the number in it.
TEST(ActionAnnouncement, OneAndSeveralInEveryAction) {
  struct Case {
    A action;
    // No value means that a single message is changed without an announcement, as for the read,
    // flag and pin actions and their opposites.
    std::optional<QString> one;
    QString three;
  };
  const QList<Case> cases{
      {A::archive, u"Archived"_s, u"3 messages archived"_s},
      {A::delete_, u"Moved to Recently deleted"_s, u"3 messages moved to Recently deleted"_s},
      {A::restore, u"Restored"_s, u"3 messages restored"_s},
      {A::purge, u"Deleted forever"_s, u"3 messages deleted forever"_s},
      {A::spam, u"Moved to Spam"_s, u"3 messages moved to Spam"_s},
      {A::notSpam, u"Moved to inbox"_s, u"3 messages moved to inbox"_s},
      {A::moveToInbox, u"Moved to inbox"_s, u"3 messages moved to inbox"_s},
      {A::snooze, u"Snoozed"_s, u"3 messages snoozed"_s},
      {A::unsnooze, u"Unsnoozed"_s, u"3 messages unsnoozed"_s},
      {A::addTags, u"Tags updated"_s, u"Tags of 3 messages updated"_s},
      {A::removeTags, u"Tags updated"_s, u"Tags of 3 messages updated"_s},
      {A::setTags, u"Tags updated"_s, u"Tags of 3 messages updated"_s},
      {A::markRead, std::nullopt, u"3 messages marked as read"_s},
      {A::markUnread, std::nullopt, u"3 messages marked as unread"_s},
      {A::flag, std::nullopt, u"3 messages flagged"_s},
      {A::unflag, std::nullopt, u"3 messages unflagged"_s},
      {A::pin, std::nullopt, u"3 messages pinned"_s},
      {A::unpin, std::nullopt, u"3 messages unpinned"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wireName(c.action));
    EXPECT_EQ(actionAnnouncement(c.action, 1), c.one);
    EXPECT_EQ(actionAnnouncement(c.action, 3), c.three);
  }
  // A time label is inserted as given after "until"; for one message as well as for several the
  // caller supplies it already formatted.
  EXPECT_EQ(actionAnnouncement(A::snooze, 1, u"Tomorrow, 8:00 AM"_s),
            u"Snoozed until Tomorrow, 8:00 AM"_s);
  EXPECT_EQ(actionAnnouncement(A::snooze, 2, u"Fri, 9:00"_s),
            u"2 messages snoozed until Fri, 9:00"_s);
}

// The two numbers are the failed and the total count. 2 of 5 gives "2 of 5 messages", while 3 of 3
// gives "the messages" and 1 of 1 "the message", with no numbers.
TEST(FailureTexts, CountDistinctMessagesAndNameTheAction) {
  // Only the second text of the refusal reaches the user; the code "not_found" appears in no
  // expected sentence.
  const ActionError refusal{u"not_found"_s, u"No such message"_s};
  EXPECT_EQ(partialFailureText(A::archive, 2, 5, refusal),
            u"Couldn't archive 2 of 5 messages: No such message"_s);
  // Without a reason the sentence ends in a full stop; with one, a colon and the reason follow.
  EXPECT_EQ(partialFailureText(A::flag, 1, 1, std::nullopt), u"Couldn't flag the message."_s);
  EXPECT_EQ(partialFailureText(A::addTags, 3, 3, refusal),
            u"Couldn't update the tags of the messages: No such message"_s);
  // When the whole call fails, the reason comes from the exception as a sentence of its own:
  // "Broken" is shown, the status and "oops" are not.
  const auto error = std::make_exception_ptr(ApiException(500, u"oops"_s, u"Broken"_s));
  EXPECT_EQ(callFailureText(A::archive, 1, error), u"Couldn't archive the message. Broken"_s);
  EXPECT_EQ(callFailureText(A::notSpam, 2, error),
            u"Couldn't move to inbox the messages. Broken"_s);
  struct Verb {
    A action;
    const char16_t* text;
  };
  // Each row names Verb because the loop deduces its list type from the elements, which bare
  // braces would not allow. The verb must fit between "Couldn't " and " the message.", so setTags
  // needs "update the tags of".
  for (const Verb& v : {Verb{A::markRead, u"mark as read"}, Verb{A::markUnread, u"mark as unread"},
                        Verb{A::unflag, u"unflag"}, Verb{A::pin, u"pin"}, Verb{A::unpin, u"unpin"},
                        Verb{A::setTags, u"update the tags of"}, Verb{A::delete_, u"delete"},
                        Verb{A::restore, u"restore"}, Verb{A::purge, u"delete forever"},
                        Verb{A::spam, u"mark as spam"}, Verb{A::snooze, u"snooze"},
                        Verb{A::unsnooze, u"unsnooze"}, Verb{A::moveToInbox, u"move to inbox"}})
    EXPECT_EQ(partialFailureText(v.action, 1, 1, std::nullopt),
              u"Couldn't "_s + QString::fromUtf16(v.text) + u" the message."_s);
}

}  // namespace
}  // namespace qp::test
