/*
 * Checks how a MessageQuery becomes request parameters, compares and hashes, decides whether a
 * message belongs to its view, and orders a list. Messages come from the shared fixture and are
 * then altered by small lambdas, so a case states just what differs from a plain read message in
 * the inbox. Helper functions build those lambdas; the match table stores them and runs them when
 * the test makes its message, while the order table builds its messages straight away. The current
 * time is passed in as the fixed kNow, so results don't depend on the machine's clock.
 */
#include "core/models/message_query.h"

#include "message_fixture.h"

#include <gtest/gtest.h>
#include <functional>

namespace qp {
namespace {

using testing::kNow;
using testing::message;
using Parameters = QList<std::pair<QString, QString>>;

// Both constants are in seconds, the unit that addSecs takes.
constexpr qint64 kMinute = 60;
constexpr qint64 kDay = 86400;

// The expected value is a list of pairs, not a map, so a wrong order, an extra key and a missing
// key all fail.
TEST(MessageQueryTest, QueryParametersInFixedOrder) {
  struct Case {
    const char* what;
    MessageQuery query;
    Parameters expected;
  };
  // Account ids are joined with commas into one value and sorted by code unit: B (0x42), _ (0x5F),
  // a (0x61), é (0xE9), where a locale sort would put a before B. Search text is trimmed and
  // dropped when nothing is left, but an empty tag id is still sent because only an absent one
  // means no tag. Values are not percent-encoded at this stage: the space in "t 1" stays.
  const Case cases[] = {
      {"view alone", {.view = MailView::inbox}, {{u"view"_qs, u"inbox"_qs}}},
      {"accounts sorted",
       {.view = MailView::inbox, .accountIds = {u"b"_qs, u"a"_qs}},
       {{u"view"_qs, u"inbox"_qs}, {u"accountIds"_qs, u"a,b"_qs}}},
      {"accounts by code unit",
       {.view = MailView::all, .accountIds = {u"a"_qs, u"B"_qs, u"_"_qs, u"\u00e9"_qs}},
       {{u"view"_qs, u"all"_qs}, {u"accountIds"_qs, u"B,_,a,\u00e9"_qs}}},
      {"everything",
       {.view = MailView::trash,
        .accountIds = {u"a2"_qs},
        .tagId = u"t 1"_qs,
        .q = u"  from:ann  "_qs},
       {{u"view"_qs, u"trash"_qs},
        {u"accountIds"_qs, u"a2"_qs},
        {u"tagId"_qs, u"t 1"_qs},
        {u"q"_qs, u"from:ann"_qs}}},
      {"blank search", {.view = MailView::sent, .q = u" \t "_qs}, {{u"view"_qs, u"sent"_qs}}},
      {"empty tag id still sent",
       {.view = MailView::all, .tagId = u""_qs},
       {{u"view"_qs, u"all"_qs}, {u"tagId"_qs, u""_qs}}},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, since the failing line is the same for the whole
    // table.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.query.toQueryParameters(), c.expected);
  }
}

// Follows the same blank rule as the q parameter: absent, empty and all-space text are not a
// search, while " x " is one because x remains after trimming.
TEST(MessageQueryTest, IsSearch) {
  EXPECT_FALSE(MessageQuery{}.isSearch());
  EXPECT_FALSE(MessageQuery{.q = u""_qs}.isSearch());
  EXPECT_FALSE(MessageQuery{.q = u"   "_qs}.isSearch());
  EXPECT_TRUE(MessageQuery{.q = u" x "_qs}.isSearch());
}

// The same three accounts go in as x, y, z and as z, x, y, so a hash that mixed them in iteration
// order could differ between two equal queries.
TEST(MessageQueryTest, EqualityAndHashIgnoreAccountOrder) {
  MessageQuery a{.view = MailView::inbox, .tagId = u"t"_qs};
  a.accountIds.insert(u"x"_qs);
  a.accountIds.insert(u"y"_qs);
  a.accountIds.insert(u"z"_qs);
  MessageQuery b{.view = MailView::inbox, .tagId = u"t"_qs};
  b.accountIds.insert(u"z"_qs);
  b.accountIds.insert(u"x"_qs);
  b.accountIds.insert(u"y"_qs);
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // A seeded hash must agree too, because QHash passes its own seed when it looks up a key.
  EXPECT_EQ(qHash(a, 7), qHash(b, 7));

  EXPECT_NE(a, a.copyWith({u"x"_qs, u"y"_qs}));
  EXPECT_NE(a, (MessageQuery{.view = MailView::all, .accountIds = a.accountIds, .tagId = u"t"_qs}));
  // Equality compares the raw search text. These two differ as keys even though trimming makes
  // both send q as "x".
  EXPECT_NE(MessageQuery{.q = u"x"_qs}, MessageQuery{.q = u"x "_qs});
  // No tag and an empty tag stay distinct, in line with the parameter test, where only the second
  // sends tagId.
  EXPECT_NE(MessageQuery{}, MessageQuery{.tagId = u""_qs});
}

TEST(MessageQueryTest, WorksAsAHashKey) {
  QHash<MessageQuery, int> lists;
  lists.insert(MessageQuery{.view = MailView::inbox, .accountIds = {u"a"_qs, u"b"_qs}}, 1);
  // QHash::value gives 0 for an absent key, so getting 1 proves that the entry was found with its
  // accounts listed the other way round.
  EXPECT_EQ(lists.value(MessageQuery{.view = MailView::inbox, .accountIds = {u"b"_qs, u"a"_qs}}),
            1);
  // A query without accounts covers all of them when matching, but as a key it is a separate entry
  // and does not find the list stored for a and b.
  EXPECT_FALSE(lists.contains(MessageQuery{.view = MailView::inbox}));
}

TEST(MessageQueryTest, CopyWithReplacesOnlyTheAccounts) {
  const MessageQuery query{
      .view = MailView::flagged, .accountIds = {u"a"_qs}, .tagId = u"t"_qs, .q = u"x"_qs};
  // Empty braces here mean an empty account set, not "keep the old one", so the copy covers all
  // accounts.
  const MessageQuery copy = query.copyWith({});
  EXPECT_TRUE(copy.accountIds.isEmpty());
  EXPECT_EQ(copy.view, MailView::flagged);
  EXPECT_EQ(copy.tagId, u"t"_qs);
  EXPECT_EQ(copy.q, u"x"_qs);
}

// Accounts are printed sorted, so the text is the same whatever order they were given in. Absent
// optionals appear as null.
TEST(MessageQueryTest, DiagnosticTextShowsTheViewByName) {
  EXPECT_EQ((MessageQuery{.view = MailView::junk, .accountIds = {u"b"_qs, u"a"_qs}}).toString(),
            u"MessageQuery(view: junk, accountIds: {a, b}, tagId: null, q: null)");
}

// --- matches ------------------------------------------------------------------------------

struct MatchCase {
  // Serves as the test's name as well, so it is limited to letters, digits and underscores.
  const char* what;
  MailView view;
  // Runs on a fixture message after its defaults are set, so it can override any of them.
  std::function<void(MessageSummary&)> change;
  bool expected;
};

// GoogleTest uses this to print the parameter; without it a failure would show the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& os, const MatchCase& c) {
  return os << c.what;
}

class MessageQueryMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MessageQueryMatchTest, ViewDecides) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(MessageQuery{.view = c.view}.matches(message(u"m"_qs, c.change), kNow), c.expected);
}

void at(MessageSummary& m, Location l) {
  m.location = l;
}
// The lambda captures by value because it is stored in the table and runs long after this call has
// returned.
auto in(Location l) {
  return [l](MessageSummary& m) { at(m, l); };
}
// The offset is signed: -60 is a snooze that ended a minute ago, 0 ends exactly at kNow and 60 is
// still running.
auto snoozedIn(Location l, qint64 seconds) {
  return [l, seconds](MessageSummary& m) {
    at(m, l);
    m.snoozedUntil = kNow.addSecs(seconds);
  };
}
// Taking a pointer to member lets one helper set isPinned, isFlagged or isRead. The value is
// needed because the fixture starts read, so an unread message means setting isRead to false.
auto with(Location l, bool MessageSummary::*flag, bool value) {
  return [l, flag, value](MessageSummary& m) {
    at(m, l);
    m.*flag = value;
  };
}

// A running snooze hides a message from the inbox, but not from the pinned, sent, archive, all or
// trash views. It has ended once snoozedUntil equals kNow, so the 0 row is back in the inbox.
// Pinned, flagged and unread look beyond the inbox, to sent for example, yet leave out junk or
// trash; pinned leaves out drafts too. Snoozed takes drafts but not junk or trash, and all does
// the same.
const MatchCase kMatchCases[] = {
    {"inbox_plain", MailView::inbox, in(Location::inbox), true},
    {"inbox_archived", MailView::inbox, in(Location::archive), false},
    {"inbox_snoozed_until_a_minute_ago", MailView::inbox, snoozedIn(Location::inbox, -kMinute),
     true},
    {"inbox_snoozed_until_now", MailView::inbox, snoozedIn(Location::inbox, 0), true},
    {"inbox_snoozed_for_a_minute", MailView::inbox, snoozedIn(Location::inbox, kMinute), false},
    {"pinned_in_archive", MailView::pinned,
     with(Location::archive, &MessageSummary::isPinned, true), true},
    {"pinned_in_sent", MailView::pinned, with(Location::sent, &MessageSummary::isPinned, true),
     true},
    {"pinned_in_junk", MailView::pinned, with(Location::junk, &MessageSummary::isPinned, true),
     false},
    {"pinned_in_drafts", MailView::pinned, with(Location::drafts, &MessageSummary::isPinned, true),
     false},
    {"pinned_not_pinned", MailView::pinned, in(Location::inbox), false},
    {"pinned_snoozed", MailView::pinned,
     [](MessageSummary& m) {
       // Two fields change at once, which the helpers can't do. The message stays in the pinned
       // view although it is snoozed for another day.
       m.isPinned = true;
       m.snoozedUntil = kNow.addSecs(kDay);
     },
     true},
    {"flagged_in_inbox", MailView::flagged, with(Location::inbox, &MessageSummary::isFlagged, true),
     true},
    {"flagged_in_trash", MailView::flagged, with(Location::trash, &MessageSummary::isFlagged, true),
     false},
    {"flagged_not_flagged", MailView::flagged, in(Location::archive), false},
    {"unread_in_sent", MailView::unread, with(Location::sent, &MessageSummary::isRead, false),
     true},
    {"unread_but_read", MailView::unread, in(Location::inbox), false},
    {"unread_in_junk", MailView::unread, with(Location::junk, &MessageSummary::isRead, false),
     false},
    {"snoozed_in_inbox", MailView::snoozed, snoozedIn(Location::inbox, kMinute), true},
    {"snoozed_in_archive", MailView::snoozed, snoozedIn(Location::archive, kMinute), true},
    {"snoozed_in_drafts", MailView::snoozed, snoozedIn(Location::drafts, kMinute), true},
    {"snoozed_woken", MailView::snoozed, snoozedIn(Location::inbox, -kMinute), false},
    {"snoozed_in_trash", MailView::snoozed, snoozedIn(Location::trash, kMinute), false},
    {"snoozed_in_junk", MailView::snoozed, snoozedIn(Location::junk, kMinute), false},
    {"sent_sent", MailView::sent, in(Location::sent), true},
    {"sent_snoozed", MailView::sent, snoozedIn(Location::sent, kDay), true},
    {"sent_inbox", MailView::sent, in(Location::inbox), false},
    {"drafts_drafts", MailView::drafts, in(Location::drafts), true},
    {"drafts_sent", MailView::drafts, in(Location::sent), false},
    {"archive_archive", MailView::archive, in(Location::archive), true},
    {"archive_snoozed", MailView::archive, snoozedIn(Location::archive, kDay), true},
    {"archive_inbox", MailView::archive, in(Location::inbox), false},
    {"all_inbox_snoozed", MailView::all, snoozedIn(Location::inbox, kDay), true},
    {"all_drafts", MailView::all, in(Location::drafts), true},
    {"all_junk", MailView::all, in(Location::junk), false},
    {"all_trash", MailView::all, in(Location::trash), false},
    {"junk_junk", MailView::junk, in(Location::junk), true},
    {"junk_trash", MailView::junk, in(Location::trash), false},
    {"trash_trash", MailView::trash, in(Location::trash), true},
    {"trash_snoozed", MailView::trash, snoozedIn(Location::trash, kDay), true},
    {"trash_inbox", MailView::trash, in(Location::inbox), false},
};

// GoogleTest accepts only unique names of letters, digits and underscores here, so two rows with
// the same text would stop the suite.
INSTANTIATE_TEST_SUITE_P(Views, MessageQueryMatchTest, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(MessageQueryTest, AccountsAndTagNarrowTheView) {
  const MessageSummary tagged = message(u"m"_qs, [](MessageSummary& m) {
    m.accountId = u"a2"_qs;
    m.tagIds = {u"t1"_qs, u"t2"_qs};
  });
  struct Case {
    const char* what;
    MessageQuery query;
    bool expected;
  };
  // The conditions are joined by "and": the right tag does not help in the wrong view. An empty
  // account set lets all accounts through, and tag ids are case-sensitive, so T1 is not t1. Search
  // text is ignored, so a true result does not mean that the message fits the search.
  const Case cases[] = {
      {"all accounts", {.view = MailView::inbox}, true},
      {"its account among others",
       {.view = MailView::inbox, .accountIds = {u"a1"_qs, u"a2"_qs}},
       true},
      {"other accounts", {.view = MailView::inbox, .accountIds = {u"a1"_qs}}, false},
      {"its tag", {.view = MailView::inbox, .tagId = u"t2"_qs}, true},
      {"another tag", {.view = MailView::inbox, .tagId = u"t3"_qs}, false},
      {"tag in another case", {.view = MailView::inbox, .tagId = u"T1"_qs}, false},
      {"right tag, wrong view", {.view = MailView::archive, .tagId = u"t1"_qs}, false},
      {"search text plays no part", {.view = MailView::inbox, .q = u"nothing like it"_qs}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.query.matches(tagged, kNow), c.expected);
  }
}

// --- compare ------------------------------------------------------------------------------

struct OrderCase {
  const char* what;
  MailView view;
  MessageSummary a;
  MessageSummary b;
  int expected;  // sign of compare(a, b)
};

// Reduces a result to -1, 0 or 1, since compare promises a sign and not a size: -5 gives 0 - 1 =
// -1.
int sign(int v) {
  return (v > 0) - (v < 0);
}

// Counts backwards from kNow, so a larger number is an older message.
auto received(qint64 secondsAgo, bool pinned = false) {
  return [secondsAgo, pinned](MessageSummary& m) {
    m.receivedAt = kNow.addSecs(-secondsAgo);
    m.isPinned = pinned;
  };
}
// With no value the field stays unset as in the fixture, which is how the "none last" rows are
// made.
auto snoozedUntil(std::optional<qint64> seconds) {
  return [seconds](MessageSummary& m) {
    if (seconds) m.snoozedUntil = kNow.addSecs(*seconds);
  };
}
// Moves the message to trash as well, and leaves purgeAt unset when given no value.
auto purgedIn(std::optional<qint64> seconds) {
  return [seconds](MessageSummary& m) {
    m.location = Location::trash;
    if (seconds) m.purgeAt = kNow.addSecs(*seconds);
  };
}

TEST(MessageQueryTest, ListOrder) {
  // A result of -1 puts a above b. The inbox lists pinned messages first, then the newest, and
  // breaks ties by greater id: m2 comes before m10 because '2' is greater than '1' at the second
  // character. Sent and archive break ties the same way, by code unit, so é (0xE9) precedes z
  // (0x7A). Snoozed and trash run the other way: earliest time first, messages without one last,
  // and ties by smaller id.
  const OrderCase cases[] = {
      {"inbox: pinned last week before unpinned today", MailView::inbox,
       message(u"a"_qs, received(7 * kDay, true)), message(u"b"_qs, received(60)), -1},
      {"inbox: unpinned after pinned", MailView::inbox, message(u"a"_qs, received(60)),
       message(u"b"_qs, received(7 * kDay, true)), 1},
      {"inbox: both pinned, newest first", MailView::inbox,
       message(u"a"_qs, received(7 * kDay, true)), message(u"b"_qs, received(60, true)), 1},
      {"all: pin plays no part", MailView::all, message(u"a"_qs, received(7 * kDay, true)),
       message(u"b"_qs, received(60)), 1},
      {"flagged: newest first", MailView::flagged, message(u"a"_qs, received(10)),
       message(u"b"_qs, received(20)), -1},
      {"inbox: same time, greater id first", MailView::inbox, message(u"m2"_qs, received(60)),
       message(u"m10"_qs, received(60)), -1},
      {"sent: same time, smaller id after", MailView::sent, message(u"A"_qs, received(60)),
       message(u"a"_qs, received(60)), 1},
      {"archive: ids by code unit, not locale", MailView::archive,
       message(u"\u00e9"_qs, received(60)), message(u"z"_qs, received(60)), -1},
      {"inbox: microseconds count", MailView::inbox,
       message(u"a"_qs, [](MessageSummary& m) { m.receivedAt = kNow.addMicros(1); }),
       message(u"b"_qs, [](MessageSummary& m) { m.receivedAt = kNow; }), -1},
      {"snoozed: wakes first on top", MailView::snoozed, message(u"b"_qs, snoozedUntil(60)),
       message(u"a"_qs, snoozedUntil(120)), -1},
      {"snoozed: none last", MailView::snoozed, message(u"a"_qs, snoozedUntil(std::nullopt)),
       message(u"b"_qs, snoozedUntil(kDay)), 1},
      {"snoozed: same time, smaller id first", MailView::snoozed,
       message(u"a"_qs, snoozedUntil(60)), message(u"b"_qs, snoozedUntil(60)), -1},
      {"snoozed: received time plays no part", MailView::snoozed,
       message(u"a"_qs,
               [](MessageSummary& m) {
                 // Message a arrived a day ago and b an hour ago. Newest first would put b on top,
                 // but with equal wake times the smaller id decides.
                 m.snoozedUntil = kNow.addSecs(60);
                 m.receivedAt = kNow.addSecs(-kDay);
               }),
       message(u"b"_qs, snoozedUntil(60)), -1},
      {"snoozed: both without a time, by id", MailView::snoozed,
       message(u"b"_qs, snoozedUntil(std::nullopt)), message(u"a"_qs, snoozedUntil(std::nullopt)),
       1},
      {"trash: purged first on top", MailView::trash, message(u"z"_qs, purgedIn(kDay)),
       message(u"a"_qs, purgedIn(2 * kDay)), -1},
      {"trash: same purge time, smaller id first", MailView::trash,
       message(u"m1"_qs, purgedIn(kDay)), message(u"m2"_qs, purgedIn(kDay)), -1},
      {"trash: without a purge time after every one with it", MailView::trash,
       message(u"a"_qs, purgedIn(std::nullopt)), message(u"b"_qs, purgedIn(30 * kDay)), 1},
      {"trash: pin plays no part", MailView::trash,
       message(u"b"_qs,
               [](MessageSummary& m) {
                 // Builds the helper's lambda and calls it at once, so that the pin can be added
                 // to the same message.
                 purgedIn(kDay)(m);
                 m.isPinned = true;
               }),
       message(u"a"_qs, purgedIn(kDay)), 1},
      {"same id", MailView::inbox, message(u"a"_qs, received(60)), message(u"a"_qs, received(60)),
       0},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MessageQuery query{.view = c.view};
    EXPECT_EQ(sign(query.compare(c.a, c.b)), c.expected);
    // The swapped call must give the opposite sign, which shows up a comparison that favours its
    // first argument.
    EXPECT_EQ(sign(query.compare(c.b, c.a)), -c.expected);
  }
}

// std::sort needs a strict weak order: check every triple of a mixed set in every view.
// Ids are distinct, so only a message compared with itself may give zero.
TEST(MessageQueryTest, ListOrderIsConsistentInEveryView) {
  // Two pin states, two ages, two dates and two id letters make 16 messages, so 4096 triples are
  // visited per view.
  QList<MessageSummary> set;
  int n = 0;
  for (bool pinned : {false, true}) {
    for (qint64 age : {0LL, 60LL}) {
      for (std::optional<qint64> date : {std::optional<qint64>(), std::optional<qint64>(60)}) {
        for (const char* id : {"a", "b"}) {
          // The running number makes ids distinct (a0, b1, a2 and so on), while messages still tie
          // on the other fields and so reach the id rule.
          set << message(QString::fromLatin1(id) + QString::number(n++), [=](auto& m) {
            m.isPinned = pinned;
            m.receivedAt = kNow.addSecs(-age);
            // Sets both dates so that the same set has messages with and without a time in the
            // snoozed view and in trash.
            if (date) m.snoozedUntil = m.purgeAt = kNow.addSecs(*date);
          });
        }
      }
    }
  }
  for (MailView view : enumValues<MailView>()) {
    SCOPED_TRACE(enumText(view).toStdString());
    const MessageQuery query{.view = view};
    for (const auto& a : set) {
      EXPECT_EQ(query.compare(a, a), 0);
      for (const auto& b : set) {
        const int ab = sign(query.compare(a, b));
        // ASSERT leaves the test at the first failure; otherwise one broken rule could report
        // thousands.
        ASSERT_EQ(ab, -sign(query.compare(b, a)));
        ASSERT_EQ(ab == 0, a.id == b.id);
        for (const auto& c : set) {
          // If a comes before b and b before c, then a must come before c. Without this std::sort
          // has undefined behaviour.
          if (ab < 0 && query.compare(b, c) < 0) {
            ASSERT_LT(query.compare(a, c), 0);
          }
        }
      }
    }
  }
}

TEST(MessageQueryTest, SortsAListIntoItsOrder) {
  // pin-old is the oldest of all but still comes second, and new-b precedes new-a because equal
  // times put the greater id first.
  QList<MessageSummary> list = {
      message(u"old"_qs, received(3 * kDay)), message(u"pin-old"_qs, received(9 * kDay, true)),
      message(u"new-b"_qs, received(60)),     message(u"pin-new"_qs, received(kDay, true)),
      message(u"new-a"_qs, received(60)),
  };
  const MessageQuery inbox{.view = MailView::inbox};
  // The test must be "< 0": with "<= 0" an element would count as less than itself, which
  // std::sort does not allow.
  std::sort(list.begin(), list.end(),
            [&inbox](const auto& a, const auto& b) { return inbox.compare(a, b) < 0; });
  QStringList ids;
  for (const auto& m : list) ids << m.id;
  EXPECT_EQ(ids, (QStringList{u"pin-new"_qs, u"pin-old"_qs, u"new-b"_qs, u"new-a"_qs, u"old"_qs}));
}

}  // namespace
}  // namespace qp
