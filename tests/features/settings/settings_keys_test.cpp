// The settings page by keyboard: a change keeps the focus on its control, the undo-send slider
// saves once its value has settled, and quick saves end on what the server holds.
#include "settings_fixture.h"

#include "core/providers/settings_controller.h"
#include "platform/ui/focus_ring.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"
#include "test_server.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// The two accounts go into the store before start() signs in, and give the default-account box
// entries to move to.
class SettingsKeysTest : public SettingsFixture {
 public:
  void SetUp() override {
    SettingsFixture::SetUp();
    server.store().accounts.push_back(accountJson(u"a1"_s, 0, u"Work"_s));
    server.store().accounts.push_back(accountJson(u"a2"_s, 1, u"Home"_s));
  }
  void startActive() {
    start();
    // focusWidget() is null while none of the application's windows is active, so every key press
    // in these tests depends on this.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  Json stored(const char* key) { return server.store().settings[key]; }
  // What the client holds, including a change whose save is still on its way; stored() reads the
  // server's copy instead.
  std::optional<Settings> shown() { return scope().read(settingsProvider).value; }
  QWidget* focused() { return QApplication::focusWidget(); }
  // The key goes to whatever has the focus, not to a named control, so a control that lost the
  // focus makes the following steps fail.
  void press(Qt::Key key) {
    ASSERT_NE(focused(), nullptr);
    QTest::keyClick(focused(), key);
  }
  // Two quick saves, both held, that the server refuses unless a test answers otherwise: images
  // first, then notifications.
  std::shared_ptr<FakeGate> holdTwoSaves() {
    auto gate = server.hold("PATCH", u"/settings"_s);
    // The one scripted error belongs to the request that arrives first, whichever is released
    // first. The tests below count on that: releasing the second save ahead of the first still
    // lets the second succeed.
    server.script("PATCH", u"/settings"_s,
                  FakeAnswer::error(500, u"internal"_s, u"Database is down"_s));
    click(u"blockImagesSwitch"_s);
    // Waiting for the first save to reach the gate before the next click fixes the order of
    // arrival, and with it the indexes given to releaseAt().
    EXPECT_TRUE(spinUntil([&] { return gate->held() == 1; }));
    click(u"notificationsSwitch"_s);
    EXPECT_TRUE(spinUntil([&] { return gate->held() == 2; }));
    return gate;
  }
  QList<Json> patches() {
    QList<Json> bodies;
    for (const auto& r : server.requestsTo("PATCH", u"/settings"_s)) bodies << r.json();
    return bodies;
  }
};

// Each control keeps the focus after its change has been shown and saved, and Tab goes on
// from it.
struct KeepCase {
  const char* name;
  const char* control;
  Qt::Key key;
  const char* prefKey;  // a server setting that changed, or empty for a local preference
};

// GoogleTest finds this function by argument lookup. Without it a failure would print the raw
// bytes of the struct instead of the case's name.
void PrintTo(const KeepCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsKeepFocusTest : public SettingsKeysTest,
                              public ::testing::WithParamInterface<KeepCase> {};

TEST_P(SettingsKeepFocusTest, TheChangedControlKeepsTheFocus) {
  const KeepCase& c = GetParam();
  startActive();
  QWidget* control = child(QString::fromLatin1(c.control));
  ASSERT_NE(control, nullptr);
  control->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(focused(), control);
  // start() has already settled, so the settings are loaded and the optional holds a value.
  const Settings before = *shown();
  press(c.key);
  settle();
  if (*c.prefKey) {
    // Asks only that the value differs, so the table need not repeat what each key press leads to.
    EXPECT_NE(shown()->toJson()[c.prefKey], before.toJson()[c.prefKey]);
  }
  // Compares the widget itself: a page that rebuilt the control under the same name would fail
  // here, even if it gave the new one the focus.
  EXPECT_EQ(focused(), control) << (focused() ? focused()->objectName().toStdString() : "none");
  press(Qt::Key_Tab);
  EXPECT_NE(focused(), control);
  // Also fails when Tab leaves nothing focused, since a null widget has no ancestor.
  EXPECT_TRUE(page()->isAncestorOf(focused()));
}

// The retention case picks 90 days because the store starts at 30: a shorter time would open a
// dialog, which would take the focus from the chip.
INSTANTIATE_TEST_SUITE_P(
    Controls, SettingsKeepFocusTest,
    ::testing::Values(KeepCase{"BlockImagesSwitch", "blockImagesSwitch", Qt::Key_Space,
                               "blockRemoteImages"},
                      KeepCase{"NotificationsSwitch", "notificationsSwitch", Qt::Key_Space,
                               "notificationsEnabled"},
                      KeepCase{"LongerRetentionChip", "retention_90", Qt::Key_Space,
                               "trashRetentionDays"},
                      KeepCase{"ThemeSegment", "segment_Dark", Qt::Key_Space, ""},
                      KeepCase{"DensitySegment", "segment_Compact", Qt::Key_Space, ""},
                      KeepCase{"SwipeDropDown", "swipeLeftBox", Qt::Key_Down, ""},
                      KeepCase{"DefaultAccountDropDown", "defaultAccountBox", Qt::Key_Down,
                               "defaultAccountId"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsKeysTest, ArrowKeysOnTheUndoSendSliderSaveOnceTheValueSettles) {
  startActive();
  auto* slider = child<QSlider>(u"undoSendSlider"_s);
  slider->setFocus(Qt::TabFocusReason);
  // Each key moves the value by 10 seconds: from 10, three presses give 20, 30 and 40.
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  EXPECT_EQ(child<ui::TextLabel>(u"undoSendValue"_s)->text(), u"40 seconds");
  // Every key starts the 500 ms wait again. 499 ms after the third press nothing is sent; Left
  // then restarts the wait, so another 499 ms still send nothing and one more reaches 500.
  advance(499);
  EXPECT_TRUE(patches().isEmpty());  // the keys are still moving it
  press(Qt::Key_Left);
  advance(499);
  EXPECT_TRUE(patches().isEmpty());
  advance(1);
  settle();
  // Four key presses make one request, and it carries the last value, 40 - 10 = 30.
  ASSERT_EQ(patches().size(), 1);
  EXPECT_EQ(patches()[0]["undoSendSeconds"], Json(30));
  EXPECT_EQ(stored("undoSendSeconds"), Json(30));
  EXPECT_EQ(child<ui::TextLabel>(u"undoSendValue"_s)->text(), u"30 seconds");
  EXPECT_EQ(focused(), slider);

  // Moved away and back before it settles: nothing to send.
  press(Qt::Key_Right);
  press(Qt::Key_Left);
  advance(500);
  settle();
  // The slider went from 30 to 40 and back to the saved 30, so the one request is still the one
  // from above.
  EXPECT_EQ(patches().size(), 1);
  EXPECT_EQ(focused(), slider);
}

// Two quick saves of whole settings; the server answers the second before the first.
TEST_F(SettingsKeysTest, AFirstSaveRefusedAfterALaterOneSucceededKeepsWhatTheServerHolds) {
  startActive();
  auto gate = holdTwoSaves();
  ASSERT_EQ(gate->held(), 2);

  gate->releaseAt(1);  // the second is saved
  // One request left in flight means the client's second save has been answered before the refusal
  // of the first is let through.
  ASSERT_TRUE(spinUntil([&] { return network->inFlight() == 1; }));
  gate->release();  // the first is refused
  settle();
  // The second save was made after the first switch had changed and carries the whole settings, so
  // it stored both values although the first was refused.
  EXPECT_EQ(stored("blockRemoteImages"), Json(false));
  EXPECT_EQ(stored("notificationsEnabled"), Json(false));
  // The screen shows what the server holds, not the value from before the first save.
  EXPECT_FALSE(shown()->blockRemoteImages);
  EXPECT_FALSE(shown()->notificationsEnabled);
  EXPECT_FALSE(child<ui::Switch>(u"blockImagesSwitch"_s)->isChecked());
  EXPECT_FALSE(child<ui::Switch>(u"notificationsSwitch"_s)->isChecked());
  EXPECT_TRUE(snackText().startsWith(u"Not saved: ")) << snackText().toStdString();
}

TEST_F(SettingsKeysTest, ARefusalWhileALaterSaveIsOnItsWayRollsNothingBack) {
  startActive();
  auto gate = holdTwoSaves();
  ASSERT_EQ(gate->held(), 2);

  gate->releaseAt(0);  // the first is refused; the second still travels
  ASSERT_TRUE(spinUntil([&] { return network->inFlight() == 1; }));
  // Lets the client handle the refusal first; otherwise the checks below could pass only because
  // it had not yet been noticed.
  QCoreApplication::processEvents();
  // Going back to the values from before the first save would switch image blocking on again,
  // although the save still travelling is about to store it as off.
  EXPECT_FALSE(shown()->blockRemoteImages);
  EXPECT_FALSE(child<ui::Switch>(u"blockImagesSwitch"_s)->isChecked());
  EXPECT_FALSE(shown()->notificationsEnabled);

  gate->release();
  settle();
  EXPECT_EQ(stored("blockRemoteImages"), Json(false));
  EXPECT_FALSE(shown()->blockRemoteImages);
  EXPECT_FALSE(shown()->notificationsEnabled);
}

TEST_F(SettingsKeysTest, TheLastOfQuickSavesRefusedShowsWhatTheServerConfirmed) {
  startActive();
  auto gate = server.hold("PATCH", u"/settings"_s);
  click(u"blockImagesSwitch"_s);
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  // Scripted only once the first save is at the gate, so the error falls to the second.
  server.script("PATCH", u"/settings"_s,
                FakeAnswer::error(500, u"internal"_s, u"Database is down"_s));
  click(u"notificationsSwitch"_s);
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 2; }));
  gate->release();  // the first is saved, the second refused
  settle();
  EXPECT_EQ(stored("blockRemoteImages"), Json(false));
  EXPECT_EQ(stored("notificationsEnabled"), Json(true));
  // The rollback goes to what the first save confirmed, images off and notifications on, not to
  // the state before both clicks, where the two were on.
  EXPECT_FALSE(shown()->blockRemoteImages);
  EXPECT_TRUE(shown()->notificationsEnabled);
  EXPECT_TRUE(child<ui::Switch>(u"notificationsSwitch"_s)->isChecked());
}

// Tag tiles and rule cards are the only way to edit a tag or a rule: Tab reaches them, the
// focus ring shows on them, and Enter or Space opens them as a click does.
struct OpenCase {
  const char* name;
  const char* location;
  const char* card;
  Qt::Key key;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsCardKeysTest : public SettingsKeysTest,
                             public ::testing::WithParamInterface<OpenCase> {
 public:
  void SetUp() override {
    SettingsKeysTest::SetUp();
    // The ids come back in the object names that the table looks for, tagTile_t1 and rule_r1; the
    // rule's action names this same tag.
    server.store().tags.push_back(tagJson(u"t1"_s, u"Invoices"_s, 0));
    server.store().rules.push_back({{"id", "r1"},
                                    {"name", "Bank mail"},
                                    {"enabled", true},
                                    {"accountId", nullptr},
                                    {"match", "all"},
                                    {"conditions", Json::array({{{"field", "from"},
                                                                 {"op", "contains"},
                                                                 {"value", "bank"}}})},
                                    {"actions", {{"addTagIds", Json::array({"t1"})},
                                                 {"markRead", true},
                                                 {"flag", false},
                                                 {"pin", false},
                                                 {"archive", false}}},
                                    {"sortOrder", 0},
                                    {"createdAt", "2024-01-01T00:00:00.000Z"}});
  }
};

TEST_P(SettingsCardKeysTest, TabReachesTheCardAndTheKeyOpensIt) {
  const OpenCase& c = GetParam();
  // Installed before the page is shown, so the ring is there when Tab first moves the focus.
  ui::FocusRing::install();
  start(QString::fromLatin1(c.location));
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QWidget* card = child(QString::fromLatin1(c.card));
  ASSERT_NE(card, nullptr);
  // This local hides the fixture's start(), which can't be called by its plain name from here on.
  QWidget* const start = page();
  // The walk begins at the page itself, not at whatever took the focus when the window appeared.
  start->setFocus(Qt::OtherFocusReason);
  // The limit of 30 ends the walk when the card can't be reached by Tab; the assertion after the
  // loop then reports it.
  for (int i = 0; i < 30 && focused() != card; ++i) press(Qt::Key_Tab);
  ASSERT_EQ(focused(), card) << "Tab never reached the card";
  ASSERT_NE(ui::FocusRing::current(), nullptr);
  EXPECT_EQ(ui::FocusRing::current()->target(), card);
  EXPECT_TRUE(ui::FocusRing::current()->isVisible());
  // A tag opens a dialog while a rule opens another route, so the wait below ends on either sign.
  const QString before = router().location().toString();
  press(c.key);
  ASSERT_TRUE(spinUntil([&] {
    return dialogCount() == 1 || router().location().toString() != before;
  }));
  if (QString::fromLatin1(c.location) == u"/settings/tags")
    EXPECT_TRUE(dialogText().contains(u"Edit tag")) << dialogText().toStdString();
  else
    EXPECT_EQ(router().location().path(), u"/settings/rules/edit");
}

INSTANTIATE_TEST_SUITE_P(
    Cards, SettingsCardKeysTest,
    ::testing::Values(OpenCase{"TagTileEnter", "/settings/tags", "tagTile_t1", Qt::Key_Return},
                      OpenCase{"TagTileSpace", "/settings/tags", "tagTile_t1", Qt::Key_Space},
                      OpenCase{"RuleCardEnter", "/settings/rules", "rule_r1", Qt::Key_Return},
                      OpenCase{"RuleCardSpace", "/settings/rules", "rule_r1", Qt::Key_Space}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::test
