/*
 * Checks where the keyboard focus ends up when a settings page rebuilds its widgets after a
 * change. Each FocusStep pairs an action with a lookup of the control that should have the focus
 * afterwards, and one parameterized test runs them all and also rules out the app bar. The lookup
 * runs only after the action, because the expected widget may have been made by the rebuild. Two
 * further tests use the same fixture to follow the Tab order through the rule editor and to
 * measure its narrow layout. The window must be active for any of the focus checks to work, which
 * open() takes care of.
 */
#include "settings_fixture.h"

#include "features/settings/devices_screen.h"
#include "features/settings/rule_editor.h"
#include "features/settings/rules_controller.h"
#include "features/settings/rules_screen.h"
#include "features/settings/tag_manager.h"
#include "core/widgets/form_field.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/switch.h"
#include "helpers/screenshot.h"
#include "helpers/tab_walk.h"
#include "test_server.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// A complete rule as the server stores it. Its action adds the tag t1, which SetUp() puts in the
// store as well.
Json rule(const char* id, const char* name, int sortOrder) {
  return {{"id", id},
          {"name", name},
          {"enabled", true},
          {"accountId", nullptr},
          {"match", "all"},
          {"conditions", Json::array({{{"field", "from"}, {"op", "contains"}, {"value", "bank"}}})},
          {"actions", {{"addTagIds", Json::array({"t1"})}, {"markRead", true}, {"flag", false},
                       {"pin", false}, {"archive", false}}},
          {"sortOrder", sortOrder},
          {"createdAt", "2024-01-01T00:00:00.000Z"}};
}

// The token's prefix keeps these sessions apart from the one the sign-in creates.
Json device(const char* id, const char* name, qint64 secsAgo) {
  return {{"id", id},
          {"deviceName", name},
          {"platform", "linux"},
          {"createdAt", "2025-03-05T12:00:00.000Z"},
          {"lastSeenAt", QDateTime::currentDateTimeUtc()
                             .addSecs(-secsAgo)
                             .toString(Qt::ISODateWithMs)
                             .toStdString()},
          {"current", false},
          {"token", std::string("token-") + id}};
}

// Declared early because the steps take the fixture as a parameter, while the parameterized class
// further down needs FocusStep to be complete.
class SettingsFocus;

// One step of a settings page that rebuilds what it shows, with the control that must hold the
// focus afterwards.
struct FocusStep {
  const char* name;
  std::function<void(SettingsFocus&)> act;
  // A function rather than a pointer, so that it finds the widget that exists after the rebuild
  // and not one that the rebuild deleted.
  std::function<QWidget*(SettingsFocus&)> heir;
};

// The members are public, and server is made so by the using line, because the steps are plain
// lambdas outside the class.
class SettingsFocus : public SettingsFixture {
 public:
  using ProvidersFixture::server;
  void SetUp() override {
    SettingsFixture::SetUp();
    server.store().tags.push_back(tagJson(u"t1"_s, u"Invoices"_s, 0));
    server.store().tags.push_back(tagJson(u"t2"_s, u"Bank"_s, 1));
    server.store().rules.push_back(rule("r1", "Bank mail", 0));
    server.store().rules.push_back(rule("r2", "Receipts", 1));
    // The ages decide the order on the page: s1, s2, s3. The device step depends on s3 following
    // s2.
    server.store().sessions.push_back(device("s1", "Old laptop", 60));
    server.store().sessions.push_back(device("s2", "Phone", 3600));
    server.store().sessions.push_back(device("s3", "Tablet", 7200));
  }
  void open(const QString& location) {
    start(location);
    // Qt reports no focus widget while none of the application's windows is active, so nothing can
    // be focused or compared before this has succeeded.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    settle();
  }
  // Looks inside one card, since names such as ruleSwitch repeat in every card. The result is null
  // when the card or the control is missing.
  template <class W = QWidget>
  W* in(const QString& parent, const QString& name) {
    QWidget* box = child(parent);
    return box ? box->findChild<W*>(name) : nullptr;
  }
  // A key on the focused control, as the user presses it.
  void press(Qt::Key key) {
    // The key goes to whatever has the focus at that moment, not to a given control. A second
    // press() in a step therefore already depends on the focus having survived the first.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key);
    settle();
  }
  void focus(QWidget* w) {
    ASSERT_NE(w, nullptr);
    w->setFocus(Qt::TabFocusReason);
  }

  // Becomes null if the card is deleted, so the comparison with the current card fails after a
  // rebuild and never touches a dead widget.
  QPointer<QWidget> untouched;  // a card that must stay the same widget
};

// Kept apart from SettingsFocus so that the plain tests at the end can use the fixture without a
// parameter.
class FocusAfterRebuild : public SettingsFocus, public testing::WithParamInterface<FocusStep> {};

TEST_P(FocusAfterRebuild, StaysOnTheSameControlOrGoesToItsNeighbourNeverToBack) {
  // A failed ASSERT inside the action leaves only its lambda, so the checks below still run and
  // may report a second failure that follows from the first.
  GetParam().act(*this);
  settle();
  QWidget* heir = GetParam().heir(*this);
  ASSERT_NE(heir, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), heir)
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                      : std::string("nothing"));
  // Climbs from the focused widget through its parents, so any control inside the app bar is
  // caught, not just the bar itself.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    EXPECT_EQ(qobject_cast<ui::AppBar*>(w), nullptr) << "never on the app bar's Back";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FocusAfterRebuild,
    testing::Values(
        // Space on a rule's switch, twice: the card stays, and so do the others.
        FocusStep{"rulesSwitchTurnedTwice",
                  [](SettingsFocus& t) {
                    t.open(u"/settings/rules"_s);
                    // Remembered before the first change. At the end the same widget must still
                    // stand for r2, although the list was updated twice.
                    t.untouched = t.child(u"rule_r2"_s);
                    t.focus(t.in(u"rule_r1"_s, u"ruleSwitch"_s));
                    t.press(Qt::Key_Space);
                    // Read from the server's store, so the key did reach the switch and the change
                    // was saved.
                    EXPECT_EQ(t.server.store().rules[0]["enabled"], false);
                    t.press(Qt::Key_Space);
                    EXPECT_EQ(t.server.store().rules[0]["enabled"], true);
                    EXPECT_EQ(t.untouched.data(), t.child(u"rule_r2"_s)) << "kept by id";
                  },
                  [](SettingsFocus& t) { return t.in(u"rule_r1"_s, u"ruleSwitch"_s); }},
        // A device signed out: the next device's button, not the app bar.
        FocusStep{"deviceSignedOut",
                  [](SettingsFocus& t) {
                    t.open(u"/settings/devices"_s);
                    // The middle device is taken so that there is a neighbour after it as well as
                    // before it. The one after must get the focus.
                    t.focus(t.in(u"session_s2"_s, u"signOutButton"_s));
                    t.press(Qt::Key_Space);
                    t.clickText(u"Sign out"_s);
                    t.settle();
                    // More than one widget can carry this name while the list is being replaced,
                    // so all of them are looked at and none may be visible.
                    ASSERT_TRUE(spinUntil([&] {
                      for (auto* w : t.page()->findChildren<QWidget*>(u"session_s2"_s))
                        if (w->isVisible()) return false;
                      return true;
                    }));
                  },
                  [](SettingsFocus& t) { return t.in(u"session_s3"_s, u"signOutButton"_s); }},
        // A new rule's name takes the first keys typed.
        FocusStep{"newRuleName",
                  [](SettingsFocus& t) {
                    t.open(u"/settings/rules"_s);
                    t.clickText(u"New rule"_s);
                    t.settle();
                    // Nothing is clicked first. The text only lands in the name field if the page
                    // gave it the focus by itself.
                    QTest::keyClicks(QApplication::focusWidget(), u"Bank"_s);
                    EXPECT_EQ(t.child(u"ruleNameField"_s)->findChild<QLineEdit*>()->text(),
                              u"Bank"_s);
                  },
                  [](SettingsFocus& t) {
                    return t.child(u"ruleNameField"_s)->findChild<QLineEdit*>();
                  }},
        // The second condition removed with its own button: the focus goes to what took its
        // place, "Add condition".
        FocusStep{"conditionRemoved",
                  [](SettingsFocus& t) {
                    t.open(u"/settings/rules"_s);
                    t.clickText(u"New rule"_s);
                    t.settle();
                    t.clickText(u"Add condition"_s);
                    auto* editor = t.pageAs<RuleEditorScreen>();
                    // A new rule starts with one condition, so a single "Add condition" makes two.
                    // The one at index 1 is the last, and no further row can take its place when
                    // it goes.
                    ASSERT_EQ(editor->conditionRows().size(), 2);
                    t.focus(editor->conditionRows()[1]->removeButton());
                    t.press(Qt::Key_Space);
                    ASSERT_EQ(editor->conditionRows().size(), 1);
                  },
                  [](SettingsFocus& t) { return t.child(u"addConditionButton"_s); }},
        // A tag edited in its dialog: the card made anew takes the focus back.
        FocusStep{"tagEdited",
                  [](SettingsFocus& t) {
                    t.open(u"/settings/tags"_s);
                    t.focus(t.child(u"tagTile_t1"_s));
                    t.press(Qt::Key_Space);
                    ASSERT_EQ(t.dialogCount(), 1);
                    auto* name =
                        t.dialogPanel()->findChild<QWidget*>(u"tagNameField"_s)->findChild<QLineEdit*>();
                    // Typing then replaces "Invoices" instead of adding to it.
                    name->selectAll();
                    QTest::keyClicks(name, u"Bills"_s);
                    t.clickText(u"Save"_s);
                    t.settle();
                    // The dialog has to be closed before the focus is checked, since an open one
                    // would hold it.
                    ASSERT_EQ(t.dialogCount(), 0);
                  },
                  [](SettingsFocus& t) { return t.child(u"tagTile_t1"_s); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Conditions added after the page was made still come before Save, and every stop can be seen.
TEST_F(SettingsFocus, TabWalksTheRuleEditorInTheOrderItShows) {
  open(u"/settings/rules"_s);
  clickText(u"New rule"_s);
  settle();
  clickText(u"Add condition"_s);
  auto* editor = pageAs<RuleEditorScreen>();
  ASSERT_EQ(editor->conditionRows().size(), 2);
  QWidget* save = child(u"saveRuleButton"_s);
  // The walk starts in the name field and should end at Save. If its last stop is another widget,
  // Save was not reached and the checks below would say little.
  const QList<QWidget*> way = tabWalk(child(u"ruleNameField"_s)->findChild<QLineEdit*>(), save);
  ASSERT_EQ(way.last(), save);
  EXPECT_EQ(outOfOrder(way), QStringList{}) << outOfOrder(way).join(u"; "_s).toStdString();
  // The row added last is the critical one: its widgets are made after Save, and by default Qt
  // would place them after it in the Tab order.
  for (ConditionRow* row : editor->conditionRows())
    EXPECT_TRUE(way.contains(row->textField()->edit())) << "reached before Save";
}

// Narrow, Field and Condition share their line equally.
TEST_F(SettingsFocus, ANarrowConditionRowSplitsFieldAndConditionEqually) {
  // Set before the page is opened, so the editor is laid out narrow from the start.
  window->resize(420, 1000);
  open(u"/settings/rules"_s);
  // Gone to rather than pushed, so no page transition is caught half way.
  router().go(u"/settings/rules/edit"_s);
  settle();
  ConditionRow* row = pageAs<RuleEditorScreen>()->conditionRows()[0];
  // Makes sure that the row really is narrow, as the checks below describe that layout only.
  ASSERT_LT(row->width(), 560);
  // The parent of each combo box is measured, not the box itself, since that is the part placed in
  // the row.
  QWidget* field = row->fieldBox()->parentWidget();
  QWidget* op = row->opBox()->parentWidget();
  // One pixel of difference is allowed because an odd width cannot be halved. With 353 pixels to
  // share, the parts get 176 and 177.
  EXPECT_NEAR(field->width(), op->width(), 1);
  // QRect::right() is the last pixel inside, one less than x plus width, hence the minus one here
  // and in the next check. A field from 0 to 175 and a condition starting at 184 are 184 - 175 - 1
  // = 8 pixels apart.
  EXPECT_EQ(op->geometry().right(), row->width() - 1) << "the line's whole width";
  EXPECT_EQ(op->x() - field->geometry().right() - 1, 8);
  // The value's text field is placed lower than the two boxes, so it does not take any of their
  // width.
  EXPECT_GT(row->textField()->y(), field->y());
  shootBoth(u"rule-editor-narrow"_s);
}

}  // namespace
}  // namespace qp::test
