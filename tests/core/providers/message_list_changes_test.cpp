// Each change of a loaded list says what it did, so a list model can follow with granular row
// signals: checked by a follower that applies the descriptions as a model would and must end on
// the list the controller holds, keeping every record that did not change.

#include "core/providers/message_list_placement.h"
#include "message_list_fixture.h"

#include <QHash>
#include <functional>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Turns a change into one comparable string with the groups in fixed order, so a pinned message
// that moves and changes reads ">m040 ~m040". A replaced list gives no ids, since its rows are to
// be taken whole.
std::string brief(const MessageListChange& change) {
  if (change.replaced) return "replaced";
  QStringList parts;
  const auto add = [&](QChar mark, const QStringList& list) {
    for (const QString& id : list) parts << mark + id;
  };
  add(u'-', change.removed);
  add(u'+', change.inserted);
  add(u'>', change.moved);
  add(u'~', change.changed);
  return parts.join(u' ').toStdString();
}

// Follows a list as its model would: by the descriptions where they fit, else by a reset.
class Follower {
 public:
  // Takes one published state in one of three ways: skip it when the revision is the one already
  // held, apply the description when it starts from that revision, or reset. Revision 0 stands for
  // nothing followed yet, so the first state is taken whole.
  void follow(const MessageListState& state) {
    if (state.revision != 0 && state.revision == revision_) {
      EXPECT_TRUE(state.items.isSharedWith(rows_)) << "the same revision, other items";
      return;
    }
    const MessageListChange* change = state.change.get();
    // A description is valid only on top of the exact revision it was made from; after a missed
    // revision its ids would be applied to the wrong rows.
    if (revision_ != 0 && change && !change->replaced && change->fromRevision == revision_) {
      apply(state, *change);
      ++granular;
      changes.push_back(brief(*change));
    } else {
      ++resets;
      changes.push_back("replaced");
    }
    // Taken from the state itself even after apply(), so one wrong description fails its own check
    // and does not spoil the following ones.
    rows_ = state.items;
    revision_ = state.revision;
  }

  int granular = 0;
  int resets = 0;
  std::vector<std::string> changes;

 private:
  // Replays the description on a copy of the old rows and compares the result with the new list.
  // Its assertions leave this function alone, not the calling test.
  void apply(const MessageListState& state, const MessageListChange& change) {
    QList<MessageRow> rows = rows_.rows();
    // Remembers the old record of each id, because the rows are rearranged below and the final
    // checks compare old and new records by pointer.
    QHash<QString, MessageRow> before;
    for (const MessageRow& row : rows) before.insert(row->id, row);
    const auto leaves = [&](const MessageRow& row) {
      return change.removed.contains(row->id) || change.moved.contains(row->id);
    };
    // Moved rows are taken out together with the removed ones and come back in the loop below as
    // if they were new.
    rows.removeIf(leaves);
    // Insert the new and the moved where the new list has them.
    const MessageRows& next = state.items;
    // Must run upwards: on reaching i, all rows before it are final, so i is the right place to
    // insert. When m002 of m000 to m003 moves up, m000, m001, m003 remain and m002 goes in at 0.
    for (qsizetype i = 0; i < next.size(); ++i) {
      const QString& id = next[i].id;
      if (change.inserted.contains(id) || change.moved.contains(id)) {
        // Inserting past the end is invalid; a larger index means that the description left out an
        // earlier row.
        ASSERT_LE(i, rows.size()) << id.toStdString();
        rows.insert(i, next.row(i));
      }
    }
    ASSERT_EQ(rows.size(), next.size());
    for (qsizetype i = 0; i < next.size(); ++i) {
      const QString& id = next[i].id;
      ASSERT_EQ(rows[i]->id, id) << "at " << i;
      if (change.changed.contains(id)) {
        // An id that was not shown before falls back to the new record, compares equal and fails,
        // so a change may name only rows the list already had.
        EXPECT_NE(before.value(id, next.row(i)), next.row(i)) << id.toStdString();
      } else if (before.contains(id)) {
        // Not named as changed: the very record the model shows.
        EXPECT_EQ(before[id], next.row(i)) << id.toStdString();
      }
    }
  }

  MessageRows rows_;
  std::uint64_t revision_ = 0;
};

// Loads a list with a follower attached from the start. The step methods are public because the
// lambdas in the table call them from outside the class; they act on the query that
// startWithList() stored, so it has to run first.
class MessageListChanges : public MessageListFixture {
 public:
  // What the table's steps do.
  void sendEventFrame(const Json& frame) { sendEvent(frame); }
  static Json message(const QString& id, int minutesAgo, const Json& overrides = {}) {
    return messageAt(id, minutesAgo, overrides);
  }
  Future<QList<ActionResult>> act(const QStringList& ids, MessageAction action) {
    return controller(query_)->performAction(ids, action);
  }
  void refuseActions() {
    server.script("POST", u"/messages/actions"_s, FakeAnswer::error(500, u"oops"_s, u"Broken"_s));
  }
  Future<void> more() { return controller(query_)->loadMore(); }

 protected:
  void startWithList(const MessageQuery& query, int count) {
    query_ = query;
    seedMessages(count);
    startSignedIn();
    // Subscribed before waiting for the load, so the first page reaches the follower and counts as
    // its one reset. States without a value are passed over.
    subs_ += scope().listen(messageListProvider(query), [this](const auto& value) {
      if (value.current()) follower.follow(*value.current());
    });
    loaded(messageListProvider(query));
    server.clearRequests();
  }
  // The reference points into held_, which the next call overwrites; a test that needs an older
  // state must copy it.
  const MessageListState& current(const MessageQuery& query) {
    held_ = value(query);
    return *held_.current();
  }

  Follower follower;
  // Declared after the follower so that it is destroyed first and no callback can reach a follower
  // that is gone.
  state::SubscriptionBag subs_;

 private:
  MessageQuery query_;
  state::AsyncValue<MessageListState> held_;
};

struct ChangeCase {
  const char* name;
  MessageQuery query;
  int seeded;
  std::function<void(MessageListChanges&)> step;
  std::string expected;  // the description of the step's last change
};

// GoogleTest finds this overload by argument lookup and prints the case's name in place of its raw
// bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class DescribedChange : public MessageListChanges,
                        public ::testing::WithParamInterface<ChangeCase> {};

// A step may publish several changes; the last one is compared by text, while the follower checks
// every one as it arrives.
TEST_P(DescribedChange, FollowsGranularlyToTheListHeld) {
  const ChangeCase& c = GetParam();
  startWithList(c.query, c.seeded);
  const std::size_t before = follower.changes.size();
  c.step(*this);
  ASSERT_GT(follower.changes.size(), before) << "the step changed nothing";
  EXPECT_EQ(follower.changes.back(), c.expected);
  EXPECT_EQ(follower.resets, 1) << "only the first load is taken whole";
}

const MessageQuery kInboxQuery{.view = MailView::inbox};
const MessageQuery kUnread{.view = MailView::unread};
const MessageQuery kAll{.view = MailView::all};

void event(MessageListChanges& t, const char* type, const Json& message) {
  t.sendEventFrame({{"type", type}, {"data", {{"message", FakeStore::summaryOf(message)}}}});
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DescribedChange,
    ::testing::Values(
        ChangeCase{"Created", kInboxQuery, 60,
                   [](auto& t) { event(t, "message.created", t.message(u"new"_s, 2)); },
                   "+new"},
        ChangeCase{"UpdatedInPlace", kInboxQuery, 60,
                   [](auto& t) {
                     // Same age as when seeded, so the row keeps its place and is named as changed
                     // only.
                     event(t, "message.updated", t.message(u"m003"_s, 3, {{"isFlagged", true}}));
                   },
                   "~m003"},
        ChangeCase{"PinnedMovesUp", kInboxQuery, 60,
                   [](auto& t) {
                     // Pinning alters the record and its position, so the id must appear in both
                     // groups.
                     event(t, "message.updated", t.message(u"m040"_s, 40, {{"isPinned", true}}));
                   },
                   ">m040 ~m040"},
        ChangeCase{"NoLongerMatching", kUnread, 60,
                   [](auto& t) {
                     event(t, "message.updated", t.message(u"m003"_s, 3, {{"isRead", true}}));
                   },
                   "-m003"},
        ChangeCase{"Deleted", kInboxQuery, 60,
                   [](auto& t) {
                     t.sendEventFrame({{"type", "message.deleted"}, {"data", {{"id", "m001"}}}});
                   },
                   "-m001"},
        ChangeCase{"AccountDeleted", kInboxQuery, 3,
                   [](auto& t) {
                     t.sendEventFrame({{"type", "account.deleted"}, {"data", {{"id", "acc_1"}}}});
                   },
                   "-m000 -m001 -m002"},
        ChangeCase{"ActionShownAtOnce", kInboxQuery, 6,
                   [](auto& t) {
                     // The ids are given as m004, m001, but the removals are described in list
                     // order. The answer must add no change, or this would not be the last.
                     auto archiving = t.act({u"m004"_s, u"m001"_s}, MessageAction::archive);
                     await(archiving);
                   },
                   "-m001 -m004"},
        ChangeCase{"RefusedActionPutsBack", kInboxQuery, 6,
                   [](auto& t) {
                     // Two changes follow: "-m001" for the guess and "+m001" when the refusal
                     // arrives; the table expects the latter.
                     t.refuseActions();
                     auto archiving = t.act({u"m001"_s}, MessageAction::archive);
                     EXPECT_ANY_THROW(await(archiving));
                   },
                   "+m001"},
        ChangeCase{"LoadMore", kInboxQuery, 53,
                   [](auto& t) {
                     // The first page holds 50 of the 53 messages, which leaves three to append.
                     auto more = t.more();
                     await(more);
                   },
                   "+m050 +m051 +m052"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageListChanges, DeletedTagChangesOnlyTheMessagesThatCarryIt) {
  seedMessages(2, {{"tagIds", Json::array({"t1"})}});
  // Seeded apart from the others because it must not carry the tag: its record has to survive the
  // event as the same pointer.
  server.store().messages.push_back(messageAt(u"m002"_s, 2));
  startSignedIn();
  subs_ += scope().listen(messageListProvider(kAll), [this](const auto& value) {
    if (value.current()) follower.follow(*value.current());
  });
  const MessageRows before = loaded(messageListProvider(kAll)).items;
  sendEvent({{"type", "tag.deleted"}, {"data", {{"id", "t1"}}}});
  EXPECT_EQ(follower.changes.back(), "~m000 ~m001");
  EXPECT_EQ(current(kAll).items.row(2), before.row(2));
}

TEST_F(MessageListChanges, ARefreshIsANewListThatKeepsTheRecordsThatDidNotChange) {
  startWithList(kInboxQuery, 5);
  const MessageRows before = current(kInboxQuery).items;
  server.store().messages[1]["isFlagged"] = true;
  auto refreshing = controller(kInboxQuery)->refresh();
  await(refreshing);
  const MessageListState& after = current(kInboxQuery);
  ASSERT_TRUE(after.change);
  // The list counts as replaced and the follower resets, yet rows with equal content must keep
  // their old records; just the flagged row gets a new one.
  EXPECT_TRUE(after.change->replaced);
  EXPECT_EQ(follower.changes.back(), "replaced");
  EXPECT_EQ(after.items.row(0), before.row(0));
  EXPECT_NE(after.items.row(1), before.row(1));
  EXPECT_TRUE(after.items[1].isFlagged);
  for (qsizetype i = 2; i < 5; ++i) EXPECT_EQ(after.items.row(i), before.row(i));
}

TEST_F(MessageListChanges, TheFooterFlagsOfALoadKeepTheRevision) {
  startWithList(kInboxQuery, 53);
  const std::uint64_t revision = current(kInboxQuery).revision;
  server.script("GET", u"/messages"_s, FakeAnswer::error(500, u"oops"_s, u"Broken"_s));
  auto more = controller(kInboxQuery)->loadMore();
  EXPECT_TRUE(current(kInboxQuery).isLoadingMore);
  // The loading flag and the error are published as new states, but the rows are the same, so the
  // revision stays and a model has nothing to do.
  EXPECT_EQ(current(kInboxQuery).revision, revision);
  // Returns normally in spite of the 500: a failed load shows in loadMoreError and is not thrown.
  await(more);
  EXPECT_TRUE(current(kInboxQuery).loadMoreError);
  EXPECT_EQ(current(kInboxQuery).revision, revision);
  EXPECT_EQ(follower.granular, 0);
}

TEST_F(MessageListChanges, AnEchoOfTheShownCopyIsNoChange) {
  startWithList(kInboxQuery, 10);
  // A copy, since the later call to current() overwrites the state behind the reference.
  const MessageListState before = current(kInboxQuery);
  const std::size_t seen = follower.changes.size();
  sendMessageEvent("message.updated", messageAt(u"m004"_s, 4));
  EXPECT_EQ(follower.changes.size(), seen);
  EXPECT_TRUE(current(kInboxQuery).items.isSharedWith(before.items));
}

// Ten thousand loaded: a change of one message shares every other record, so it costs a
// pointer per row, never a copy of a message.
TEST(MessageRowsAtScale, OneChangeSharesEveryOtherRecord) {
  QList<MessageSummary> messages;
  const Timestamp now = Timestamp::fromMSecsSinceEpoch(1'715'000'000'000);
  for (int i = 0; i < 10'000; ++i) {
    MessageSummary m;
    // Zero-padded ids and times one minute apart put the messages newest first, the order a placed
    // list has.
    m.id = u"msg_%1"_s.arg(i, 6, 10, QLatin1Char('0'));
    m.accountId = u"acc_1"_s;
    m.location = Location::inbox;
    m.receivedAt = now.addSecs(-60LL * i);
    messages << m;
  }
  const MessageRows rows = messages;
  const MessageQuery inbox{.view = MailView::inbox};
  const PlacementRules rules{inbox, now, true};
  MessageListChange change;
  // The pinned row goes from 5000 to 0, so the rows before it shift down by one and those after it
  // keep their index, as the two loops check.
  const MessageRows out = placeMessage(
      rows, {u"msg_005000"_s, rows[5000].copyWith({.isPinned = true})}, rules, &change);
  EXPECT_EQ(brief(change), ">msg_005000 ~msg_005000");
  ASSERT_EQ(out.size(), rows.size());
  EXPECT_EQ(out[0].id, u"msg_005000"_s);
  for (qsizetype i = 0; i < 5000; ++i) ASSERT_EQ(out.row(i + 1), rows.row(i)) << i;
  for (qsizetype i = 5001; i < rows.size(); ++i) ASSERT_EQ(out.row(i), rows.row(i)) << i;
  // The old list is untouched: readers holding it still see it as it was.
  EXPECT_FALSE(rows[5000].isPinned);
  // The old list alone still holds this record; the new one holds a changed copy.
  EXPECT_EQ(rows.row(5000).use_count(), 1);

  MessageListChange removal;
  const MessageRows without = removeMessages(
      out, [](const MessageSummary& m) { return m.id.endsWith(u"9999"); }, &removal);
  EXPECT_EQ(removal.removed, QStringList{u"msg_009999"_s});
  // Index 0 still belongs to the pinned message, which puts the former first row at 1.
  EXPECT_EQ(without.row(1), rows.row(0));
}

}  // namespace
}  // namespace qp::test
