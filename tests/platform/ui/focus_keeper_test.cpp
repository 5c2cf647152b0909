#include "platform/ui/focus_keeper.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::ui {
namespace {

// A page as the screens build theirs: Back above a column of rows that is made anew from a list
// of ids, each row with an "open" and a "remove" button, and a footer button below the column.
class RebuiltPage {
 public:
  RebuiltPage() {
    auto* column = new QVBoxLayout(&window);
    back = new QPushButton(u"Back"_s, &window);
    back->setObjectName(u"back"_s);
    column->addWidget(back);
    area = new QWidget(&window);
    rows = new QVBoxLayout(area);
    column->addWidget(area);
    footer = new QPushButton(u"Footer"_s, &window);
    footer->setObjectName(u"footer"_s);
    column->addWidget(footer);
    keeper = new FocusKeeper(area);
    window.show();
    QApplication::setActiveWindow(&window);
  }

  // Every row made anew, the new ones in before the old ones go, as the screens do.
  void show(const QStringList& ids) {
    keeper->hold();
    QList<QWidget*> old = shown;
    shown.clear();
    for (const QString& id : ids) {
      auto* row = new QWidget(area);
      row->setObjectName(u"row_"_s + id);
      auto* line = new QHBoxLayout(row);
      for (const char* name : {"open", "remove"}) {
        auto* button = new QPushButton(QString::fromLatin1(name), row);
        button->setObjectName(QString::fromLatin1(name));
        line->addWidget(button);
      }
      rows->addWidget(row);
      row->show();
      shown << row;
    }
    keeper->restore(old);
    for (QWidget* row : old) {
      rows->removeWidget(row);
      row->hide();
      row->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QPushButton* button(const QString& id, const QString& name) const {
    for (QWidget* row : shown)
      if (row->objectName() == u"row_"_s + id) return row->findChild<QPushButton*>(name);
    return nullptr;
  }

  QWidget window;
  QPushButton* back;
  QWidget* area;
  QVBoxLayout* rows;
  QPushButton* footer;
  FocusKeeper* keeper;
  QList<QWidget*> shown;
};

struct RebuildCase {
  const char* name;
  QStringList before;
  QString focusedRow;
  QString focusedButton;
  QStringList after;
  QString heirRow;  // empty: the focus waits on the column
  QString heirButton;
};

class RebuildUnderTheFocus : public testing::TestWithParam<RebuildCase> {};

// Qt alone hands the focus of a control that goes to the next in the Tab order (the footer, or
// Back once it wraps); the keeper gives it to the same control made anew or to its neighbour.
TEST_P(RebuildUnderTheFocus, HandsItToTheSameControlOrItsNeighbour) {
  const RebuildCase& c = GetParam();
  RebuiltPage page;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
  page.show(c.before);
  page.button(c.focusedRow, c.focusedButton)->setFocus(Qt::TabFocusReason);
  QList<QWidget*> onTheWay;
  QObject recording;  // ends before the list, so the page's end records nothing
  QObject::connect(qApp, &QApplication::focusChanged, &recording,
                   [&](QWidget*, QWidget* now) { onTheWay << now; });
  page.show(c.after);
  QWidget* expected =
      c.heirRow.isEmpty() ? page.area : static_cast<QWidget*>(page.button(c.heirRow, c.heirButton));
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), expected);
  EXPECT_FALSE(onTheWay.contains(page.back));
  EXPECT_FALSE(onTheWay.contains(page.footer));
  if (!c.heirRow.isEmpty()) {
    EXPECT_EQ(onTheWay, QList<QWidget*>{expected}) << "straight there";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildUnderTheFocus,
    testing::Values(
        RebuildCase{"madeAnew", {u"a"_s, u"b"_s, u"c"_s}, u"b"_s, u"remove"_s,
                {u"a"_s, u"b"_s, u"c"_s}, u"b"_s, u"remove"_s},
        RebuildCase{"movedUp", {u"a"_s, u"b"_s, u"c"_s}, u"b"_s, u"remove"_s, {u"b"_s, u"a"_s},
                u"b"_s, u"remove"_s},
        RebuildCase{"goneToTheNextRowsSameButton", {u"a"_s, u"b"_s, u"c"_s}, u"b"_s, u"remove"_s,
                {u"a"_s, u"c"_s}, u"c"_s, u"remove"_s},
        RebuildCase{"lastGoneToTheRowBefore", {u"a"_s, u"b"_s}, u"b"_s, u"open"_s, {u"a"_s},
                u"a"_s, u"open"_s},
        RebuildCase{"allGoneWaitsOnTheColumn", {u"a"_s}, u"a"_s, u"open"_s, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A busy spell disables the focused control: the focus waits on the column, not on the next
// control, and comes back once it can.
TEST(FocusKeeper, TheFocusWaitsThroughABusySpellAndComesBack) {
  RebuiltPage page;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
  page.show({u"a"_s, u"b"_s});
  QPushButton* open = page.button(u"b"_s, u"open"_s);
  open->setFocus(Qt::TabFocusReason);
  for (QWidget* row : page.shown) row->setEnabled(false);
  EXPECT_EQ(QApplication::focusWidget(), page.area);
  page.keeper->restore();  // nothing to go to yet
  EXPECT_EQ(QApplication::focusWidget(), page.area);
  for (QWidget* row : page.shown) row->setEnabled(true);
  page.keeper->restore();
  EXPECT_EQ(QApplication::focusWidget(), open);
}

// Only the focused row is busy (its dialog open) when the column is rebuilt: the focus waits
// for that row instead of settling on the next one, and comes back to it.
TEST(FocusKeeper, ARebuildWhileOnlyItsRowIsBusyKeepsTheFocusForThatRow) {
  RebuiltPage page;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
  page.show({u"a"_s, u"b"_s, u"c"_s});
  QPushButton* open = page.button(u"b"_s, u"open"_s);
  open->setFocus(Qt::TabFocusReason);
  page.shown[1]->setEnabled(false);
  ASSERT_EQ(QApplication::focusWidget(), page.area);
  page.keeper->hold();
  page.keeper->restore();  // the rows kept, moved to a new column
  EXPECT_EQ(QApplication::focusWidget(), page.area) << "not on row c";
  page.shown[1]->setEnabled(true);
  page.keeper->restore();
  EXPECT_EQ(QApplication::focusWidget(), open);
}

// An overlay gives the focus back to the window when what had it is gone (the card was made
// anew while a dialog was open): the keeper takes it on to the new card.
TEST(FocusKeeper, AFocusGivenBackToTheWindowGoesToTheControlMadeAnew) {
  RebuiltPage page;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
  page.show({u"a"_s, u"b"_s});
  page.button(u"b"_s, u"open"_s)->setFocus(Qt::TabFocusReason);
  page.footer->setFocus(Qt::OtherFocusReason);  // the dialog's button
  page.show({u"a"_s, u"b"_s});
  EXPECT_EQ(QApplication::focusWidget(), page.footer) << "a focus elsewhere is left alone";
  page.window.setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(QApplication::focusWidget(), page.button(u"b"_s, u"open"_s));
}

TEST(FocusKeeper, AFocusTheUserMovedOutIsLeftAlone) {
  RebuiltPage page;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
  page.show({u"a"_s, u"b"_s});
  page.button(u"b"_s, u"open"_s)->setFocus(Qt::TabFocusReason);
  page.back->setFocus(Qt::BacktabFocusReason);
  page.show({u"a"_s});
  EXPECT_EQ(QApplication::focusWidget(), page.back);
}

// The Tab order of controls made after the ones below them follows their layouts: rows of a
// grid by row, then column, nested layouts in place, hidden controls left out.
TEST(OrderTabsByLayout, FollowsTheLayoutsNotTheOrderOfMaking) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* first = new QLineEdit(&window);
  column->addWidget(first);
  auto* box = new QWidget(&window);
  column->addWidget(box);
  auto* last = new QPushButton(u"Save"_s, &window);
  column->addWidget(last);
  // Made after Save, in an order unlike the layout's.
  auto* grid = new QGridLayout(box);
  auto* text = new QLineEdit(box);
  auto* remove = new QPushButton(u"Remove"_s, box);
  auto* hidden = new QPushButton(u"Hidden"_s, box);
  auto* field = new QPushButton(u"Field"_s, box);
  auto* op = new QPushButton(u"Op"_s, box);
  auto* line = new QHBoxLayout;
  line->addWidget(field);
  line->addWidget(op);
  grid->addWidget(remove, 1, 1);
  grid->addWidget(text, 1, 0);
  grid->addLayout(line, 0, 0, 1, 2);
  grid->addWidget(hidden, 2, 0);
  hidden->hide();
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(tabStops(&window), (QList<QWidget*>{first, field, op, text, remove, last}));

  orderTabsByLayout(box);
  first->setFocus(Qt::TabFocusReason);
  QList<QWidget*> reached;
  for (int i = 0; i < 6; ++i) {
    reached << QApplication::focusWidget();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(reached, (QList<QWidget*>{first, field, op, text, remove, last}));
}

}  // namespace
}  // namespace qp::ui
