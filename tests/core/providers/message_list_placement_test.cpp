/*
 * Checks how new copies of messages are placed into a sorted list and how the resulting change is
 * reported. A table runs the rules for one message, further tests cover batches and changes made
 * through a function, and a last test compares random batches with placeInTurn, a plain version
 * that handles one placement after another. Results are compared by id; where a change is asked
 * for, brief spells it out or expectDescribes holds it against the rows before and after. Ages
 * count back from one fixed time.
 */
#include "core/providers/message_list_placement.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// Fixed instead of read from the clock, so that orders and purge times come out the same on each
// run. The placement functions are given this time as well.
const Timestamp kNow = Timestamp::fromMSecsSinceEpoch(1'715'000'000'000);

// A message received `minutesAgo` before now, in the inbox.
MessageSummary message(const QString& id, int minutesAgo, bool pinned = false, bool read = false) {
  MessageSummary m;
  m.id = id;
  m.accountId = QStringLiteral("acc_1");
  // A larger minutesAgo means an older message, which sorts further down.
  m.receivedAt = kNow.addSecs(-60 * minutesAgo);
  m.date = m.receivedAt;
  m.location = Location::inbox;
  m.isPinned = pinned;
  m.isRead = read;
  return m;
}

QStringList ids(const MessageRows& items) {
  QStringList out;
  for (const auto& m : items) out << m.id;
  return out;
}

// a (1 min ago), b (2), c (3), d (4): newest first.
MessageRows loaded() {
  return {message(QStringLiteral("a"), 1), message(QStringLiteral("b"), 2),
          message(QStringLiteral("c"), 3), message(QStringLiteral("d"), 4)};
}

// Appends without placing, whatever the order and even if the id is already there, which is how
// the tests build a list holding b twice. The rows already present stay the same records.
MessageRows plus(const MessageRows& items, const MessageSummary& m) {
  QList<MessageRow> rows = items.rows();
  rows.append(std::make_shared<const MessageSummary>(m));
  return MessageRows(rows);
}

// "-removed +inserted >moved ~changed", each in the change's order.
std::string brief(const MessageListChange& change) {
  if (change.replaced) return "replaced";
  QStringList parts;
  const auto add = [&](QChar mark, const QStringList& list) {
    for (const QString& id : list) parts << mark + id;
  };
  // The marks come in a fixed order, so a message that moves and gets a new record reads ">c ~c".
  // A change with nothing in it gives an empty string.
  add(u'-', change.removed);
  add(u'+', change.inserted);
  add(u'>', change.moved);
  add(u'~', change.changed);
  return parts.join(u' ').toStdString();
}

// What a list model relies on: applying the change to the rows before gives the rows after.
void expectDescribes(const MessageRows& before, const MessageRows& after,
                     const MessageListChange& change) {
  // A replaced list has no row by row description to check. A failure here leaves only this
  // function; the calling test goes on.
  ASSERT_FALSE(change.replaced);
  // No change must mean the very same list, not just an equal one, so that a caller can compare
  // cheaply by identity.
  if (change.isEmpty()) {
    EXPECT_TRUE(after.isSharedWith(before));
    return;
  }
  // Keyed by id, so the check holds only for lists in which no id occurs twice.
  QHash<QString, MessageRow> was, now;
  for (const MessageRow& row : before.rows()) was.insert(row->id, row);
  for (const MessageRow& row : after.rows()) now.insert(row->id, row);
  QStringList gone, added, changed;
  for (const MessageRow& row : before.rows())
    if (!now.contains(row->id)) gone << row->id;
  for (const MessageRow& row : after.rows()) {
    // Rows are compared as pointers: changed means that a new record stands in the row, whatever
    // its contents.
    if (!was.contains(row->id))
      added << row->id;
    else if (was[row->id] != row)
      changed << row->id;
  }
  // The order inside the three lists is not checked here; brief shows it where a test needs it.
  const auto sorted = [](QStringList list) {
    list.sort();
    return list;
  };
  EXPECT_EQ(sorted(change.removed), sorted(gone));
  EXPECT_EQ(sorted(change.inserted), sorted(added));
  EXPECT_EQ(sorted(change.changed), sorted(changed));
  // Without the removed, inserted and moved ids both lists must read the same. For a, b, c, d
  // turned into c, a, b, d with c moved, both give a, b, d. A move left out of the change would
  // show up here.
  QStringList keptBefore, keptAfter;
  for (const QString& id : ids(before))
    if (!change.removed.contains(id) && !change.moved.contains(id)) keptBefore << id;
  for (const QString& id : ids(after))
    if (!change.inserted.contains(id) && !change.moved.contains(id)) keptAfter << id;
  EXPECT_EQ(keptBefore, keptAfter) << "the ids not moved keep their order";
  for (const QString& id : change.moved) EXPECT_TRUE(was.contains(id) && now.contains(id)) << id.toStdString();
}

struct PlaceCase {
  const char* name;
  MailView view;
  // Written in the table as the id, the new copy or none, then insert and force. Left out, insert
  // is true and force is false.
  Placement placement;
  // True while further pages are still to be loaded. It decides whether a new message that sorts
  // after all rows may join.
  bool hasNextCursor;
  QStringList expected;
  const char* change;  // as `brief` writes it
};

class PlaceOne : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceOne, PutsTheMessageInItsPlaceAndSaysWhatItDid) {
  const PlaceCase& c = GetParam();
  const MessageQuery query{.view = c.view};
  const MessageRows items = loaded();
  MessageListChange change;
  const auto out = placeMessage(items, c.placement, {query, kNow, c.hasNextCursor}, &change);
  EXPECT_EQ(ids(out), c.expected);
  EXPECT_EQ(brief(change), c.change);
  expectDescribes(items, out, change);
}

const auto s = [](const char* text) { return QString::fromLatin1(text); };

// The rows start as a, b, c, d, aged 1 to 4 minutes. An equal copy of b changes nothing. A held
// message may go to the end at age 9 even with more pages, but a new n of that age waits unless it
// is forced or the list is whole. A pinned d rises to the top of the inbox, while in the view of
// all messages it stays and only its record changes.
INSTANTIATE_TEST_SUITE_P(Rules, PlaceOne,
                         ::testing::Values(PlaceCase{"UpdateInPlace",
                                                     MailView::inbox,
                                                     {s("b"), message(s("b"), 2)},
                                                     true,
                                                     {s("a"), s("b"), s("c"), s("d")}, ""},
                                           PlaceCase{"NewerCopyMovesUp",
                                                     MailView::inbox,
                                                     {s("c"), message(s("c"), 0)},
                                                     true,
                                                     {s("c"), s("a"), s("b"), s("d")}, ">c ~c"},
                                           PlaceCase{"OlderCopyMovesToTheEndEvenWithMorePages",
                                                     MailView::inbox,
                                                     {s("a"), message(s("a"), 9)},
                                                     true,
                                                     {s("b"), s("c"), s("d"), s("a")}, ">a ~a"},
                                           PlaceCase{"PinnedComesFirstInTheInbox",
                                                     MailView::inbox,
                                                     {s("d"), message(s("d"), 4, true)},
                                                     true,
                                                     {s("d"), s("a"), s("b"), s("c")}, ">d ~d"},
                                           PlaceCase{"PinnedKeepsTimeOrderElsewhere",
                                                     MailView::all,
                                                     {s("d"), message(s("d"), 4, true)},
                                                     true,
                                                     {s("a"), s("b"), s("c"), s("d")}, "~d"},
                                           PlaceCase{"NoLongerMatchingLeaves",
                                                     MailView::unread,
                                                     {s("b"), message(s("b"), 2, false, true)},
                                                     true,
                                                     {s("a"), s("c"), s("d")}, "-b"},
                                           PlaceCase{"NoneRemoves",
                                                     MailView::inbox,
                                                     {s("c"), std::nullopt},
                                                     true,
                                                     {s("a"), s("b"), s("d")}, "-c"},
                                           PlaceCase{"NewInTheMiddle",
                                                     MailView::inbox,
                                                     {s("n"), message(s("n"), 2)},
                                                     true,
                                                     // same time as b: the greater id first
                                                     {s("a"), s("n"), s("b"), s("c"), s("d")}, "+n"},
                                           PlaceCase{"NewAfterAllWaitsForItsPage",
                                                     MailView::inbox,
                                                     {s("n"), message(s("n"), 9)},
                                                     true,
                                                     {s("a"), s("b"), s("c"), s("d")}, ""},
                                           PlaceCase{"NewAfterAllJoinsAWholeList",
                                                     MailView::inbox,
                                                     {s("n"), message(s("n"), 9)},
                                                     false,
                                                     {s("a"), s("b"), s("c"), s("d"), s("n")}, "+n"},
                                           PlaceCase{"ForcedAfterAllJoinsDespiteMorePages",
                                                     MailView::inbox,
                                                     {s("n"), message(s("n"), 9), true, true},
                                                     true,
                                                     {s("a"), s("b"), s("c"), s("d"), s("n")}, "+n"},
                                           PlaceCase{"NewWithoutInsertStaysOut",
                                                     MailView::inbox,
                                                     {s("n"), message(s("n"), 0), false},
                                                     false,
                                                     {s("a"), s("b"), s("c"), s("d")}, ""},
                                           PlaceCase{"HeldWithoutInsertIsUpdated",
                                                     MailView::inbox,
                                                     {s("d"), message(s("d"), 0), false},
                                                     true,
                                                     {s("d"), s("a"), s("b"), s("c")}, ">d ~d"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlaceMessage, TakesOutEveryCopyOfTheIdAndThenDescribesANewList) {
  // The rows are a, b, c, d and a second b aged 7 minutes.
  const MessageRows items = plus(loaded(), message(QStringLiteral("b"), 7));
  const MessageQuery inbox{};
  MessageListChange change;
  const auto out = placeMessage(items, {QStringLiteral("b"), message(QStringLiteral("b"), 2)},
                                {inbox, kNow, false}, &change);
  EXPECT_EQ(ids(out), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
  // A change names rows by id, which can't tell two rows with the same id apart, so the list is
  // reported as a new one.
  EXPECT_TRUE(change.replaced);
}

TEST(PlaceMessage, NewMessageIntoAnEmptyListWaitsWhileMorePagesExist) {
  const MessageQuery inbox{};
  const Placement p{QStringLiteral("n"), message(QStringLiteral("n"), 1)};
  // In an empty list the first place is also the end, so the rule for messages after all rows
  // applies: wait while there is a next cursor, otherwise join.
  EXPECT_TRUE(placeMessage({}, p, {inbox, kNow, true}).isEmpty());
  EXPECT_EQ(ids(placeMessage({}, p, {inbox, kNow, false})), QStringList{u"n"_s});
}

TEST(PlaceMessages, PlacementsOfManyMessagesInOnePass) {
  const MessageQuery inbox{};
  const QList<Placement> batch{
      {QStringLiteral("a"), message(QStringLiteral("a"), 5)},  // moves below c
      {QStringLiteral("d"), std::nullopt},                     // leaves
      {QStringLiteral("n"), message(QStringLiteral("n"), 0)},  // new at the top
      {QStringLiteral("o"), message(QStringLiteral("o"), 6)},  // sorts after all: waits
      {QStringLiteral("a"), message(QStringLiteral("a"), 3)},  // the last placement of a wins
  };
  const MessageRows items = loaded();
  MessageListChange change;
  // With a counted at 3 minutes the ages run n 0, b 2, c 3, a 3; d is gone, and o at 6 would come
  // last, so it stays out.
  const auto out = placeMessages(items, batch, {inbox, kNow, true}, &change);
  // a and c share a time: the greater id first.
  EXPECT_EQ(ids(out), (QStringList{u"n"_s, u"b"_s, u"c"_s, u"a"_s}));
  // Two placements carry a, yet it is named once under each mark. The change compares the list
  // before with the list after and doesn't record the steps between.
  EXPECT_EQ(brief(change), "-d +n >a ~a");
  expectDescribes(items, out, change);
}

TEST(PlaceMessages, NewMessageAfterAnotherNewOneStillWaitsForItsPage) {
  const MessageQuery inbox{};
  // n lands at the end by force; o sorts after n as well and is new: its page is not loaded.
  const QList<Placement> batch{
      {QStringLiteral("n"), message(QStringLiteral("n"), 8), true, true},
      {QStringLiteral("o"), message(QStringLiteral("o"), 9)},
  };
  // The forced n doesn't count as proof that the list reaches down to 8 minutes and beyond, so o
  // is still held back. The change argument may be left out, as here.
  const auto out = placeMessages(loaded(), batch, {inbox, kNow, true});
  EXPECT_EQ(ids(out), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"n"_s}));
}

TEST(PlaceMessages, NothingToChangeKeepsTheSameList) {
  const MessageRows items = loaded();
  const MessageQuery search{.q = QStringLiteral("x")};
  // n is not held and may not be inserted, so there is nothing to do and the list comes back
  // shared, not copied.
  const auto out = placeMessages(
      items, {{QStringLiteral("n"), message(QStringLiteral("n"), 0), false}}, {search, kNow, true});
  EXPECT_TRUE(out.isSharedWith(items));
}

TEST(PlaceMessages, EchoOfWhatTheListShowsKeepsTheSameList) {
  const MessageRows items = loaded();
  const MessageQuery inbox{};
  // The copies equal the rows they stand for, as when the server reports back a change the list
  // already shows.
  const QList<Placement> echo{{u"b"_s, items[1]}, {u"d"_s, items[3]}};
  MessageListChange none;
  EXPECT_TRUE(placeMessages(items, echo, {inbox, kNow, true}, &none).isSharedWith(items));
  EXPECT_TRUE(none.isEmpty());
  const QList<Placement> changed{{u"b"_s, items[1].copyWith({.isFlagged = true})}};
  MessageListChange change;
  const auto out = placeMessages(items, changed, {inbox, kNow, true}, &change);
  EXPECT_FALSE(out.isSharedWith(items));
  EXPECT_TRUE(out[1].isFlagged);
  // The flag plays no part in the order, so b gets a new record but doesn't move.
  EXPECT_EQ(brief(change), "~b");
  // Only the changed row is a new record; every other row is the record shown before.
  for (qsizetype i : {0, 2, 3}) EXPECT_EQ(out.row(i), items.row(i));
}

TEST(ChangeMessages, ChangesHeldMessagesAsPlacingTheirNewCopies) {
  const MessageQuery unread{.view = MailView::unread};
  const MessageRows items = plus(loaded(), message(u"b"_s, 7));  // b twice: the first counts
  QList<MessageRow> before;
  // Under the unread query a message marked as read no longer matches, so this change takes it out
  // of the list.
  const auto read = [](const MessageSummary& m) { return m.copyWith({.isRead = true}); };
  // Sets the time to now, which sends the message to the top; it leaves isPinned alone.
  const auto pin = [](MessageSummary m) {
    m.receivedAt = kNow;
    return std::optional(m);
  };
  // Deliberately untidy: not in row order, with d twice and x not in the list. The repeat and the
  // unknown id must have no effect.
  const QStringList wanted{u"d"_s, u"b"_s, u"x"_s, u"d"_s};

  EXPECT_EQ(ids(changeMessages(items, wanted, read, {unread, kNow, true}, &before)),
            (QStringList{u"a"_s, u"c"_s}));
  // The records as they were before the change, one for each message found. They come in row
  // order, b and then d, not in the order asked for, and for b it is the first copy at row 1, not
  // the one at row 4.
  ASSERT_EQ(before.size(), 2);
  EXPECT_EQ(before[0], items.row(1));
  EXPECT_EQ(before[1], items.row(3));
  // d and b now share the time, so the greater id goes first. The second b, at the end of the
  // list, is gone too.
  EXPECT_EQ(ids(changeMessages(items, wanted, pin, {unread, kNow, true})),
            (QStringList{u"d"_s, u"b"_s, u"a"_s, u"c"_s}));
  const auto gone = [](const MessageSummary&) { return std::optional<MessageSummary>(); };
  // Only a was asked for, so both copies of b stay: a duplicate is cleared only when its own id is
  // changed.
  EXPECT_EQ(ids(changeMessages(items, {u"a"_s}, gone, {unread, kNow, false})),
            (QStringList{u"b"_s, u"c"_s, u"d"_s, u"b"_s}));
  // No row has the id x, so even a change that removes messages returns the same list.
  EXPECT_TRUE(changeMessages(items, {u"x"_s}, gone, {unread, kNow, false}).isSharedWith(items));
}

// The one-pass placement against placing each message in turn, literally by the rule.
QList<MessageSummary> placeInTurn(QList<MessageSummary> items, const QList<Placement>& batch,
                                  const MessageQuery& query, bool hasNextCursor) {
  // Each placement works on the list the one before it left behind.
  for (const Placement& p : batch) {
    bool held = false;
    QList<MessageSummary> rest;
    // Both branches name held as the target of the assignment. A row with another id is also
    // appended to rest on the way, and held stays true once a row has matched. For b in a, b, c
    // this leaves a, c and held true.
    for (const auto& m : items)
      (m.id == p.id ? held : (rest.append(m), held)) = held || m.id == p.id;
    items = rest;
    // The old copy is already out at this point, so going on to the next placement means that the
    // message has left the list, or never enters it.
    if (!p.message || (!held && !p.insert) || !query.matches(*p.message, kNow)) continue;
    // Walks to the first row that must come after the message; an empty list gives 0.
    qsizetype at = 0;
    while (at < items.size() && query.compare(*p.message, items[at]) >= 0) ++at;
    // Nothing loaded comes after the message and it is new, so it belongs to a page still to come.
    // A held message goes back in even here.
    if (at == items.size() && !p.force && !held && hasNextCursor) continue;
    items.insert(at, *p.message);
  }
  return items;
}

TEST(PlaceMessages, MatchesPlacingEachInTurn) {
  // The fixed seed repeats the same trials on each run, so the number in the trace is enough to
  // find a failing one again.
  QRandomGenerator random(20240501);
  const MailView views[] = {MailView::inbox, MailView::all, MailView::unread, MailView::trash};
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const MessageQuery query{.view = views[trial % 4]};
    const auto randomMessage = [&](const QString& id) {
      // Ages from 0 to 19 minutes over 12 messages make equal times likely, which puts the order
      // by id to the test.
      auto m = message(id, random.bounded(20), random.bounded(4) == 0, random.bounded(3) == 0);
      if (random.bounded(3) == 0) m.location = Location::trash;
      if (m.location == Location::trash && random.bounded(2))
        m.purgeAt = kNow.addSecs(60 * random.bounded(10));
      return m;
    };
    QList<MessageSummary> items;
    for (int i = 0; i < 12; ++i) {
      auto m = randomMessage(QString::number(i));
      // Messages that don't match are left out, so the list is often shorter than 12, and a later
      // placement of such an id counts as new.
      if (query.matches(m, kNow)) items.append(m);
    }
    // Placing relies on rows already in the query's order, so the start list is sorted by the same
    // comparison.
    std::stable_sort(items.begin(), items.end(),
                     [&](const auto& a, const auto& b) { return query.compare(a, b) < 0; });
    // Distinct ids; held ones first, so no new message is judged against one still to move.
    QList<Placement> batch;
    // Steps of 1 to 3 skip some ids and never repeat one.
    for (int i = 0; i < 12; i += 1 + int(random.bounded(3))) {
      const QString id = QString::number(i);
      std::optional<MessageSummary> m;
      // One draw in five leaves the message empty, which makes the placement a removal.
      if (random.bounded(5)) m = randomMessage(id);
      batch.append({id, m, random.bounded(4) != 0, random.bounded(4) == 0});
    }
    // The ids 20 to 23 are never in the start list, so each batch has messages that are new for
    // certain.
    for (int i = 20; i < 24; ++i)
      batch.append(
          {QString::number(i), randomMessage(QString::number(i)), true, random.bounded(2) == 0});
    std::stable_partition(batch.begin(), batch.end(), [&](const Placement& p) {
      return std::any_of(items.begin(), items.end(), [&](const auto& m) { return m.id == p.id; });
    });
    const bool hasNextCursor = random.bounded(2);
    const MessageRows rows = items;
    MessageListChange change;
    const MessageRows out = placeMessages(rows, batch, {query, kNow, hasNextCursor}, &change);
    // The ids show that the order is right; the call after it checks that the reported change
    // leads there.
    EXPECT_EQ(ids(out), ids(placeInTurn(items, batch, query, hasNextCursor)));
    expectDescribes(rows, out, change);
  }
}

}  // namespace
}  // namespace qp
