// The list model against Qt's model checker: each kind of change arrives as the row signals it
// stands for, and the entries end as the content says.

#include "core/models/message.h"
#include "features/mailbox/list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

using Kind = MessageListModel::Kind;

// Each call makes a new object, so a row built again under the same id stands for an updated
// message, while rows left alone in a transition keep their pointers.
MessageRow msg(const QString& id, bool pinned = false, const QString& subject = u"s"_s) {
  MessageSummary m;
  m.id = id;
  m.isPinned = pinned;
  m.subject = subject;
  return std::make_shared<const MessageSummary>(m);
}

// "P" and "E" for the sections, "F" for the footer, ids otherwise.
QStringList shape(const MessageListModel& model) {
  QStringList out;
  for (const auto& e : model.entries()) {
    switch (e.kind) {
      case Kind::message:
        out << e.message->id;
        break;
      case Kind::section:
        // Any title other than Pinned counts as the second section.
        out << (e.title == u"Pinned" ? u"P"_s : u"E"_s);
        break;
      case Kind::footer:
        out << u"F"_s;
        break;
      case Kind::skeleton:
        out << u"S"_s;
        break;
      case Kind::placeholder:
        out << u"X"_s;
        break;
      case Kind::banner:
        out << u"B"_s;
        break;
    }
  }
  return out;
}

// Counts signals, not rows: fifty rows appended together are one insert. The braces in the
// transitions below follow the field order, so {2, 0, 1, 1, 0} means two inserts, one move and one
// change. PrintTo lets a failed comparison show the counts by name.
struct Signals {
  int inserts = 0, removes = 0, moves = 0, changes = 0, resets = 0;
  friend bool operator==(const Signals&, const Signals&) = default;
  friend void PrintTo(const Signals& s, std::ostream* os) {
    *os << "inserts " << s.inserts << ", removes " << s.removes << ", moves " << s.moves
        << ", changes " << s.changes << ", resets " << s.resets;
  }
};

struct Transition {
  const char* name;
  // Receives the starting rows and returns the new ones.
  std::function<QList<MessageRow>(const QList<MessageRow>&)> change;
  // Permits section headers but does not force them: with no pinned row the entries are the same
  // as without sections.
  bool sections;
  QStringList expected;
  // The trailing underscore matters, because Qt normally defines the plain word as a macro.
  Signals signals_;
};

QList<MessageRow> base() {
  return {msg(u"a"_s), msg(u"b"_s), msg(u"c"_s), msg(u"d"_s), msg(u"e"_s)};
}

class ModelTransitions : public ::testing::TestWithParam<Transition> {};

TEST_P(ModelTransitions, ArriveAsGranularSignals) {
  const Transition& t = GetParam();
  MessageListModel model;
  // Attached while the model is still empty so that it follows every change. With Fatal, a signal
  // that does not match the rows ends the test run at once.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QList<MessageRow> before = base();
  model.setContent({.rows = before, .sections = t.sections, .footer = true});

  // The counters are connected after the first setContent(), so filling the model is not counted
  // and only the transition is.
  Signals seen;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++seen.inserts; });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++seen.removes; });
  QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++seen.moves; });
  QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++seen.changes; });
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++seen.resets; });
  model.setContent({.rows = t.change(before), .sections = t.sections, .footer = true});

  EXPECT_EQ(shape(model), t.expected);
  EXPECT_EQ(seen, t.signals_);
  // Looks up each message by id and expects the row it was found at. An index left stale by a move
  // or insert would fail here even if the entries were right. Headers and the footer are skipped,
  // having no message id.
  for (int r = 0; r < model.rowCount(); ++r) {
    if (model.entry(r).kind != Kind::message) continue;
    EXPECT_EQ(model.rowOf(model.entry(r).message->id), r);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Model, ModelTransitions,
    ::testing::Values(
        Transition{"updateInPlace",
                   [](QList<MessageRow> rows) {
                     // Same id and place but another subject, so the row is updated with one
                     // dataChanged and nothing moves.
                     rows[2] = msg(u"c"_s, false, u"read now"_s);
                     return rows;
                   },
                   true, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"F"_s}, {0, 0, 0, 1, 0}},
        Transition{"pinMovesToTopWithSections",
                   [](QList<MessageRow> rows) {
                     // d goes from the fourth row to the top, which is one move, and its pinned
                     // state is one change. The headers end at rows 0 and 2, apart from each
                     // other, so they arrive as two inserts.
                     rows.removeAt(3);
                     rows.prepend(msg(u"d"_s, true));
                     return rows;
                   },
                   true,
                   {u"P"_s, u"d"_s, u"E"_s, u"a"_s, u"b"_s, u"c"_s, u"e"_s, u"F"_s},
                   {2, 0, 1, 1, 0}},
        Transition{"pinWithoutSections",
                   [](QList<MessageRow> rows) {
                     // The same change as above without headers: the move and the change remain,
                     // the two inserts disappear.
                     rows.removeAt(3);
                     rows.prepend(msg(u"d"_s, true));
                     return rows;
                   },
                   false, {u"d"_s, u"a"_s, u"b"_s, u"c"_s, u"e"_s, u"F"_s}, {0, 0, 1, 1, 0}},
        Transition{"newMessageAtTop",
                   [](QList<MessageRow> rows) {
                     rows.prepend(msg(u"n"_s));
                     return rows;
                   },
                   true, {u"n"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"F"_s},
                   {1, 0, 0, 0, 0}},
        Transition{"pageAppended",
                   [](QList<MessageRow> rows) {
                     // The new rows form one block between e and the footer, so a page of fifty
                     // costs a single insert.
                     for (int i = 0; i < 50; ++i) rows << msg(u"p%1"_s.arg(i));
                     return rows;
                   },
                   true,
                   [] {
                     QStringList ids{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
                     for (int i = 0; i < 50; ++i) ids << u"p%1"_s.arg(i);
                     return ids << u"F"_s;
                   }(),
                   {1, 0, 0, 0, 0}},
        Transition{"messageLeaves",
                   [](QList<MessageRow> rows) {
                     // Rows on both sides of the gap keep their entries; only b is reported, as
                     // one remove.
                     rows.removeAt(1);
                     return rows;
                   },
                   true, {u"a"_s, u"c"_s, u"d"_s, u"e"_s, u"F"_s}, {0, 1, 0, 0, 0}},
        Transition{"lastMessageLeavesBecomesEmptyOfRows",
                   [](QList<MessageRow>) { return QList<MessageRow>(); }, true, {u"F"_s},
                   {0, 1, 0, 0, 0}},
        Transition{"refreshReplacesEverything",
                   [](QList<MessageRow>) {
                     // None of the forty new ids is among the five old ones, so one reset replaces
                     // the lot. Emptying the list, by contrast, is one remove and no reset.
                     QList<MessageRow> rows;
                     for (int i = 0; i < 40; ++i) rows << msg(u"r%1"_s.arg(i));
                     return rows;
                   },
                   true,
                   [] {
                     QStringList ids;
                     for (int i = 0; i < 40; ++i) ids << u"r%1"_s.arg(i);
                     return ids << u"F"_s;
                   }(),
                   {0, 0, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelSections, UnpinningTheLastPinnedDropsBothSections) {
  MessageListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // With a pinned and b not, both headers are present. Once a is unpinned neither has a purpose,
  // and both must go without a reset, which would cost a view its scroll position and selection.
  model.setContent({.rows = {msg(u"a"_s, true), msg(u"b"_s)}, .sections = true, .footer = true});
  EXPECT_EQ(shape(model), (QStringList{u"P"_s, u"a"_s, u"E"_s, u"b"_s, u"F"_s}));
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  model.setContent({.rows = {msg(u"a"_s), msg(u"b"_s)}, .sections = true, .footer = true});
  EXPECT_EQ(shape(model), (QStringList{u"a"_s, u"b"_s, u"F"_s}));
  EXPECT_EQ(resets.count(), 0);
}

TEST(ModelSections, OnlyPinnedRowsHaveNoSecondSection) {
  MessageListModel model;
  // The second header only parts pinned rows from the rest, so with nothing below the pinned rows
  // it is left out.
  model.setContent({.rows = {msg(u"a"_s, true), msg(u"b"_s, true)}, .sections = true});
  EXPECT_EQ(shape(model), (QStringList{u"P"_s, u"a"_s, u"b"_s}));
}

TEST(ModelStates, SkeletonThenRowsThenPlaceholderKeepBannersOnTop) {
  MessageListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Two banners and eight skeleton rows make ten entries.
  model.setContent({.banners = 2, .skeleton = true});
  EXPECT_EQ(shape(model), (QStringList{u"B"_s, u"B"_s, u"S"_s, u"S"_s, u"S"_s, u"S"_s, u"S"_s,
                                       u"S"_s, u"S"_s, u"S"_s}));
  model.setContent({.banners = 2, .rows = {msg(u"a"_s)}, .footer = true});
  EXPECT_EQ(shape(model), (QStringList{u"B"_s, u"B"_s, u"a"_s, u"F"_s}));
  // The placeholder takes the place of the rows and the footer, but the banners stay.
  model.setContent({.banners = 2, .placeholder = true});
  EXPECT_EQ(shape(model), (QStringList{u"B"_s, u"B"_s, u"X"_s}));
  // Row numbers include the banners: they take rows 0 and 1, so the placeholder is at 2. A missing
  // footer is reported as -1.
  EXPECT_EQ(model.placeholderRow(), 2);
  EXPECT_EQ(model.footerRow(), -1);
}

TEST(ModelMoves, ManyMovesBecomeOneReset) {
  MessageListModel model;
  QList<MessageRow> rows;
  for (int i = 0; i < 100; ++i) rows << msg(u"m%1"_s.arg(i));
  model.setContent({.rows = rows});
  // The ids are the same and only their order differs. Reversing a hundred rows takes 99 single
  // moves, so the model gives up on moves and resets once.
  QList<MessageRow> reversed(rows.crbegin(), rows.crend());
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
  // The return value tells the caller which way the content was applied, and must agree with the
  // signals counted below.
  EXPECT_EQ(model.setContent({.rows = reversed}), MessageListModel::Applied::reset);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(moves.count(), 0);
  EXPECT_EQ(model.entry(0).message->id, u"m99");
}

}  // namespace
}  // namespace qp
