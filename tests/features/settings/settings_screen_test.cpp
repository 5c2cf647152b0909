/*
 * Drives the settings page through its widgets and compares what the fake server stored, what the
 * settings provider holds and what the page shows. Tests seed the store before start(), act by
 * click, key or slider, and settle before they check the outcome. Scripted errors make saves and
 * loads fail, and a gate holds a request back so that the state in between can be looked at.
 * Tables run the same checks over server settings, password input and dialogs. Layout is checked
 * by geometry and by the pixels of a grabbed window.
 */
#include "settings_fixture.h"

#include "core/providers/local_state.h"
#include "core/providers/session_providers.h"
#include "core/providers/settings_controller.h"
#include "core/api/server_url.h"
#include "core/widgets/feedback.h"
#include "features/settings/settings_dialogs.h"
#include "features/settings/settings_kit.h"
#include "features/settings/settings_screen.h"
#include "helpers/dialog_fit.h"
#include "helpers/fake_opener.h"
#include "helpers/screenshot.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"
#include "platform/ui/value_slider.h"
#include "test_server.h"

#include "platform/ui/overlays.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class SettingsScreenTest : public SettingsFixture {
 public:
  using SettingsFixture::server;  // the table of dialogs seeds it from outside the fixture
  // With these two the default-account box reads "First account", "Work" and "Home", at the
  // indexes 0, 1 and 2 that the tests choose by.
  void SetUp() override {
    SettingsFixture::SetUp();
    server.store().accounts.push_back(accountJson(u"a1"_s, 0, u"Work"_s));
    server.store().accounts.push_back(accountJson(u"a2"_s, 1, u"Home"_s));
  }
  // The provider's view, which a change reaches before the server has answered; stored() is the
  // server's own copy. A refused save must leave the two in agreement.
  std::optional<Settings> shown() { return scope().read(settingsProvider).value; }
  Json stored(const char* key) { return server.store().settings[key]; }
  QString text(const QString& name) { return child<ui::TextLabel>(name)->text(); }
  QString sectionText(const QString& name) { return textsOf(child(name)); }
  // Has to be called before the action whose save it should refuse. Loading the settings is a GET
  // and does not use the answer up.
  void refuseSave() {
    server.script("PATCH", u"/settings"_s,
                  FakeAnswer::error(500, u"internal"_s, u"Database is down"_s));
  }
};

// Each server setting: what the user does, the key it changes on the server, and the value.
struct SettingCase {
  const char* name;
  const char* key;
  // Takes the running test as its argument because the table is built before any fixture exists.
  std::function<void(SettingsScreenTest&)> act;
  Json expected;
};

class ServerSettingTest : public SettingsScreenTest,
                          public ::testing::WithParamInterface<SettingCase> {};

TEST_P(ServerSettingTest, ChangesOnTheServer) {
  start();
  GetParam().act(*this);
  settle();
  EXPECT_EQ(stored(GetParam().key), GetParam().expected);
  const std::optional<Settings> s = shown();
  ASSERT_TRUE(s.has_value());
  // Read through its JSON form, so the same key serves the server's copy and the client's, and one
  // test body fits every row.
  EXPECT_EQ(s->toJson()[GetParam().key], GetParam().expected) << s->toString().toStdString();
  // A save that works is silent; a message here would mean that it was refused.
  EXPECT_EQ(snackText(), QString());
}

TEST_P(ServerSettingTest, RefusedRollsBackWithASnackBar) {
  start();
  // Both copies are taken after start() and before the action, so the test proves a return to the
  // loaded values without naming them for each row.
  const Json before = stored(GetParam().key);
  const Json shownBefore = shown()->toJson()[GetParam().key];
  refuseSave();
  GetParam().act(*this);
  settle();
  EXPECT_EQ(stored(GetParam().key), before);
  EXPECT_EQ(shown()->toJson()[GetParam().key], shownBefore);
  EXPECT_TRUE(snackText().startsWith(u"Not saved: ")) << snackText().toStdString();
  // The page shows the old value again.
  const QString key = QString::fromLatin1(GetParam().key);
  // The expected texts are those of the settings the store starts with: images blocked, 10
  // seconds, 30 days and no default account.
  if (key == u"blockRemoteImages") {
    EXPECT_TRUE(child<ui::Switch>(u"blockImagesSwitch"_s)->isChecked());
  } else if (key == u"undoSendSeconds") {
    EXPECT_EQ(text(u"undoSendValue"_s), u"10 seconds");
  } else if (key == u"trashRetentionDays") {
    EXPECT_EQ(text(u"retentionText"_s), u"Keep deleted mail for 30 days");
  } else if (key == u"defaultAccountId") {
    EXPECT_EQ(child<QComboBox>(u"defaultAccountBox"_s)->currentText(), u"First account");
  }
}

// Retention goes up to 90 days here. A time below the current 30 would ask first, and the click
// alone would not save anything.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServerSettingTest,
    ::testing::Values(
        SettingCase{"BlockImages", "blockRemoteImages",
                    [](SettingsScreenTest& t) { t.click(u"blockImagesSwitch"_s); }, Json(false)},
        SettingCase{"Notifications", "notificationsEnabled",
                    [](SettingsScreenTest& t) { t.click(u"notificationsSwitch"_s); }, Json(false)},
        SettingCase{"LongerRetention", "trashRetentionDays",
                    [](SettingsScreenTest& t) { t.click(u"retention_90"_s); }, Json(90)},
        SettingCase{"DefaultAccount", "defaultAccountId",
                    [](SettingsScreenTest& t) {
                      auto* box = t.child<QComboBox>(u"defaultAccountBox"_s);
                      // Changing the index in code does not emit activated(), which Qt keeps for a
                      // choice by the user, so the test emits it. Index 2 is "Home", the account
                      // a2.
                      box->setCurrentIndex(2);
                      Q_EMIT box->activated(2);
                    },
                    Json("a2")},
        SettingCase{"UndoSend", "undoSendSeconds",
                    [](SettingsScreenTest& t) {
                      auto* slider = t.child<QSlider>(u"undoSendSlider"_s);
                      // Down, move and up make a drag. Letting go emits sliderReleased(), and the
                      // value is saved then.
                      slider->setSliderDown(true);
                      slider->setValue(30);
                      slider->setSliderDown(false);
                    },
                    Json(30)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsScreenTest, UndoSendDragShowsTheDraftAndSavesOnRelease) {
  start();
  auto* slider = child<QSlider>(u"undoSendSlider"_s);
  slider->setSliderDown(true);
  slider->setValue(0);
  EXPECT_EQ(text(u"undoSendValue"_s), u"Off");
  EXPECT_EQ(text(u"undoSendNote"_s), u"Mail is sent right away and cannot be taken back.");
  // Brings the network to rest while the handle is still down, so a save that had been started by
  // the move would be counted on the next line.
  settle();
  EXPECT_EQ(requestsTo("PATCH", "/settings"), 0);  // nothing while dragging
  slider->setSliderDown(false);
  settle();
  EXPECT_EQ(stored("undoSendSeconds"), Json(0));
  EXPECT_EQ(text(u"undoSendValue"_s), u"Off");
}

// The value beside "Undo send" is as wide as its text; the slider below keeps its length.
TEST_F(SettingsScreenTest, UndoSendSliderKeepsItsLengthWhateverItsValueReads) {
  start();
  settle();
  auto* slider = child<QSlider>(u"undoSendSlider"_s);
  slider->setSliderDown(true);
  slider->setValue(0);
  // The label's new text changes the layout only when events run; the geometry read before that
  // would be the old one.
  QApplication::processEvents();
  ASSERT_EQ(text(u"undoSendValue"_s), u"Off");
  const QRect off = slider->geometry();
  slider->setValue(60);
  QApplication::processEvents();
  ASSERT_EQ(text(u"undoSendValue"_s), u"60 seconds");
  // The full rectangle is compared, so the slider may neither shrink nor shift when "Off" grows to
  // "60 seconds".
  EXPECT_EQ(slider->geometry(), off);
  // It runs under the whole line of the title and the value.
  auto* value = child(u"undoSendValue"_s);
  // Both right edges are put into window coordinates, since the two widgets need not share a
  // parent. The slider may end at most 2 pixels short of the value.
  EXPECT_GE(slider->mapTo(window.get(), QPoint(slider->width(), 0)).x(),
            value->mapTo(window.get(), QPoint(value->width(), 0)).x() - 2);
  slider->setSliderDown(false);
  settle();
}

// Every control of the page says what it sets, not only what it shows.
TEST_F(SettingsScreenTest, ControlsWithoutTextOfTheirOwnAreNamedByTheirRow) {
  start();
  settle();
  const struct {
    const char* control;
    QString name;
  } cases[] = {{"blockImagesSwitch", u"Block remote images"_s},
               {"notificationsSwitch", u"New mail notifications"_s},
               {"undoSendSlider", u"Undo send"_s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    // Asks the accessibility interface, as a screen reader does, so the name counts wherever the
    // widget takes it from.
    QAccessibleInterface* node =
        QAccessible::queryAccessibleInterface(child(QString::fromLatin1(c.control)));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), c.name);
  }
  // Windows reads a drop-down's own name; Qt on Linux reads its current entry and its labels.
  EXPECT_EQ(child(u"defaultAccountBox"_s)->accessibleName(), u"Send new mail from");
}

TEST_F(SettingsScreenTest, DefaultAccountThatIsGoneShowsFirstAccountAndCanBeCleared) {
  // Set before start(), so the page loads an id that matches neither a1 nor a2.
  server.store().settings["defaultAccountId"] = "gone";
  start();
  auto* box = child<QComboBox>(u"defaultAccountBox"_s);
  EXPECT_EQ(box->currentText(), u"First account");
  QStringList entries;
  for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
  EXPECT_EQ(entries, (QStringList{u"First account"_s, u"Work"_s, u"Home"_s}));
  // "First account" is already the current entry, so no change of index would be signalled.
  // Choosing it again must still count as a choice and replace the stale id with null.
  Q_EMIT box->activated(0);
  settle();
  EXPECT_TRUE(stored("defaultAccountId").is_null());
}

TEST_F(SettingsScreenTest, RetentionChipsAndCustomValue) {
  server.store().settings["trashRetentionDays"] = 45;
  start();
  for (int p : {7, 14, 30, 60, 90})
    EXPECT_FALSE(child<QPushButton>(u"retention_"_s + QString::number(p))->isChecked()) << p;
  // 45 is none of the five presets, so the custom chip takes the check mark and carries the number
  // in its text.
  auto* custom = child<QPushButton>(u"retention_custom"_s);
  EXPECT_EQ(custom->text(), u"Custom: 45");
  EXPECT_TRUE(custom->isChecked());
  EXPECT_EQ(text(u"retentionText"_s), u"Keep deleted mail for 45 days");
}

TEST_F(SettingsScreenTest, ChoosingTheSelectedRetentionChangesNothing) {
  start();
  // 30 is the value in force, so the click must neither ask nor send anything.
  click(u"retention_30"_s);
  settle();
  EXPECT_EQ(dialogCount(), 0);
  EXPECT_EQ(requestsTo("PATCH", "/settings"), 0);
}

TEST_F(SettingsScreenTest, CustomRetentionDialogSavesItsNumber) {
  start();
  click(u"retention_custom"_s);
  ASSERT_EQ(dialogCount(), 1);
  auto* field = dialogPanel()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  // With everything selected, the typed digits replace what the field opened with instead of being
  // added to it.
  field->selectAll();
  QTest::keyClicks(field, u"120"_s);
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  // 120 is longer than the current 30 days, so no second dialog asks for confirmation.
  EXPECT_EQ(dialogCount(), 0);
  EXPECT_EQ(stored("trashRetentionDays"), Json(120));
}

struct TrashSeed {
  const char* name;
  std::vector<std::pair<int, bool>> messages;  // days since deletion, has a purge time
  int days;
  QString title;
  QString confirm;
};

class ShorterRetentionTest : public SettingsScreenTest,
                             public ::testing::WithParamInterface<TrashSeed> {};

// Seeds Recently deleted relative to the real clock, which the count reads.
void seedTrash(FakeStore& store, const std::vector<std::pair<int, bool>>& messages) {
  int n = 0;
  for (const auto& [age, purge] : messages) {
    // The extra minute puts the deletion just past the full day: age 10 means ten days and one
    // minute ago. The result then doesn't hang on the moment at which the count is taken.
    const QDateTime deleted = QDateTime::currentDateTimeUtc().addDays(-age).addSecs(-60);
    // The counter runs on across the seed, giving the ids t1, t2 and so on, so no two messages
    // share one.
    Json m = FakeStore::messageJson(u"t"_s + QString::number(++n),
                                    {{"location", "trash"},
                                     {"deletedAt", deleted.toString(Qt::ISODateWithMs).toStdString()}});
    // The purge time lies 30 days after the deletion, in line with the retention the store starts
    // with; null stands for mail that has no purge planned.
    m["purgeAt"] = purge ? Json(deleted.addDays(30).toString(Qt::ISODateWithMs).toStdString())
                         : Json(nullptr);
    store.messages.push_back(m);
  }
}

TEST_P(ShorterRetentionTest, AsksWithTheServersCountAndSavesOnlyOnYes) {
  seedTrash(server.store(), GetParam().messages);
  start();
  click(u"retention_"_s + QString::number(GetParam().days));
  settle();
  ASSERT_EQ(dialogCount(), 1);
  const QString shown = dialogText();
  EXPECT_TRUE(shown.contains(GetParam().title)) << shown.toStdString();
  EXPECT_TRUE(shown.contains(u"[" + GetParam().confirm + u"]")) << shown.toStdString();
  // The dialog is open and the count has come back, yet nothing may be saved before the confirming
  // button is pressed.
  EXPECT_EQ(requestsTo("PATCH", "/settings"), 0);
  clickText(GetParam().confirm);
  settle();
  EXPECT_EQ(stored("trashRetentionDays"), Json(GetParam().days));
}

// In "Several", the limit of 7 days takes in the ages 10 and 20; age 2 is too recent and age 15
// has no purge time, which leaves 2. "One" counts only age 10. In "None" nothing is old enough, so
// the wording speaks of keeping mail and not of deleting it.
INSTANTIATE_TEST_SUITE_P(
    Counts, ShorterRetentionTest,
    ::testing::Values(
        TrashSeed{"Several", {{10, true}, {20, true}, {2, true}, {15, false}}, 7,
                  u"Delete 2 messages forever?"_s, u"Delete 2 messages"_s},
        TrashSeed{"One", {{10, true}, {1, true}}, 7, u"Delete 1 message forever?"_s,
                  u"Delete 1 message"_s},
        TrashSeed{"None", {{2, true}}, 7, u"Keep deleted mail for 7 days only?"_s,
                  u"Keep for 7 days"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsScreenTest, ShorterRetentionCancelledSavesNothing) {
  start();
  click(u"retention_7"_s);
  settle();
  clickText(u"Cancel"_s);
  settle();
  EXPECT_EQ(dialogCount(), 0);
  // The store still has the 30 days it started with.
  EXPECT_EQ(stored("trashRetentionDays"), Json(30));
  EXPECT_EQ(requestsTo("PATCH", "/settings"), 0);
}

TEST_F(SettingsScreenTest, ShorterRetentionWhileCountingAndWhenTheCountFails) {
  start();
  // Scripted after start(), so the error is there for the count that the dialog asks for.
  server.script("GET", u"/messages"_s, FakeAnswer::error(500, u"internal"_s, u"Disk full"_s));
  auto gate = server.hold("GET", u"/messages"_s);
  click(u"retention_14"_s);
  // Once the request is held, the dialog is sure to be in its counting state, and stays there
  // until the gate is released.
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialogText().contains(u"Checking Recently deleted\u2026"));
  EXPECT_FALSE(button(u"Delete older mail"_s)->isEnabled());
  gate->release();
  settle();
  const QString shown = dialogText();
  EXPECT_TRUE(shown.contains(u"Quillpost could not check how many messages that is: "))
      << shown.toStdString();
  // A failed count does not block the choice: the button works again and the text says that the
  // number is unknown.
  EXPECT_TRUE(button(u"Delete older mail"_s)->isEnabled());
}

TEST(ShorterRetentionTexts, SingularAndDayWording) {
  // The arguments are the days, then the number of messages. One message takes the singular "was",
  // while 7 days keep the plural; the second call has it the other way round, with 1 day and no
  // message.
  const auto one = shorterRetentionTexts(7, 1, std::nullopt);
  EXPECT_EQ(one.title, u"Delete 1 message forever?");
  EXPECT_EQ(one.text,
            u"1 message in Recently deleted was deleted more than 7 days ago. It will be deleted "
            u"forever within a few minutes, at your providers too, and can\u2019t be restored.");
  const auto none = shorterRetentionTexts(1, 0, std::nullopt);
  EXPECT_EQ(none.confirm, u"Keep for 1 day");
  // With no message to delete, confirming destroys nothing, so the choice is not marked as
  // dangerous.
  EXPECT_FALSE(none.danger);
}

// A cutoff exactly at a deletion counts it; a message without a purge time never counts.
TEST_F(SettingsScreenTest, PurgeCountIncludesTheCutoffAndSkipsMessagesWithoutPurgeTime) {
  // The clock is fixed and handed to the count, so one second can decide. The cutoff is 7 * 24 *
  // 3600 = 604800 seconds before it.
  const Timestamp now = Timestamp::fromMSecsSinceEpoch(1'700'000'000'000);
  const Timestamp cutoff = now.addSecs(-7 * 24 * 3600);
  const auto at = [](Timestamp t) { return t.toUtcDateTime().toString(Qt::ISODateWithMs).toStdString(); };
  auto& messages = server.store().messages;
  // m1 was deleted exactly at the cutoff and counts. m2 came one second later and is too recent;
  // m3 is 9 seconds older than the cutoff but has no purge time. That leaves 1.
  messages.push_back(FakeStore::messageJson(u"m1"_s, {{"location", "trash"}, {"deletedAt", at(cutoff)},
                                                      {"purgeAt", at(now)}}));
  messages.push_back(FakeStore::messageJson(
      u"m2"_s, {{"location", "trash"}, {"deletedAt", at(cutoff.addSecs(1))}, {"purgeAt", at(now)}}));
  messages.push_back(FakeStore::messageJson(
      u"m3"_s, {{"location", "trash"}, {"deletedAt", at(cutoff.addSecs(-9))}, {"purgeAt", nullptr}}));
  // The count needs only the API of a signed-in scope, so no page is opened.
  makeScope();
  signIn();
  EXPECT_EQ(await(countPurgedByRetention(scope().read(apiProvider), 7, now)), 1);
}

TEST_F(SettingsScreenTest, PreferencesChangeAtOnceAndAreStored) {
  start();
  click(child<QPushButton>(u"segment_Dark"_s));
  click(child<QPushButton>(u"segment_Compact"_s));
  auto* right = child<QComboBox>(u"swipeRightBox"_s);
  right->setCurrentIndex(6);
  Q_EMIT right->activated(6);
  // Read without settle(), because a local preference must not wait for a request.
  const AppPrefs now = scope().read(prefsProvider);
  EXPECT_EQ(now.themeMode, ThemeMode::dark);
  EXPECT_EQ(now.density, ListDensity::compact);
  EXPECT_EQ(now.swipeRight, SwipeAction::snooze);
  // The left swipe keeps its value, which shows that the choice went to the right-hand setting
  // alone.
  EXPECT_EQ(now.swipeLeft, SwipeAction::delete_);
  // Written through to this device's preferences, not to the server.
  EXPECT_EQ(Prefs(prefs).read().themeMode, ThemeMode::dark);
  // Checked before settling, and meant for all three changes above: none of them is a server
  // setting.
  EXPECT_EQ(requestsTo("PATCH", "/settings"), 0);
  settle();
  EXPECT_TRUE(child<QPushButton>(u"segment_Dark"_s)->isChecked());
  EXPECT_FALSE(child<QPushButton>(u"segment_Light"_s)->isChecked());
}

TEST_F(SettingsScreenTest, RowsReadTheAccountsTagsAndSession) {
  // The second account is "Home", so the row has to name that one and leave "Work" out of its
  // warning.
  server.store().accounts[1]["status"] = "reauth_required";
  start();
  settle();
  const QString mail = sectionText(u"mailSection"_s);
  EXPECT_TRUE(mail.contains(u"Home needs attention")) << mail.toStdString();
  EXPECT_TRUE(mail.contains(u"Tags instead of folders, for all accounts"));
  const QString security = sectionText(u"securitySection"_s);
  EXPECT_TRUE(security.contains(u"For ada"));
  const QString about = sectionText(u"aboutSection"_s);
  EXPECT_TRUE(about.contains(displayServer(server.serverUrl()) + u" \u00b7 version 0.9.0"))
      << about.toStdString();
}

TEST_F(SettingsScreenTest, UnreachableServerIsSaidSo) {
  // Repeated 20 times so that another health request during the test doesn't meet a good answer
  // and turn the row back.
  server.script("GET", u"/health"_s, FakeAnswer::error(503, u"unavailable"_s, u"Down"_s), 20);
  start();
  ASSERT_TRUE(spinUntil([&] { return scope().read(serverHealthProvider).hasError(); }));
  settle();
  const QString about = sectionText(u"aboutSection"_s);
  EXPECT_TRUE(about.contains(displayServer(server.serverUrl()) + u" \u00b7 not reachable right now"))
      << about.toStdString();
}

// "Documentation" opens the documentation through the desktop's opener; one that fails says so.
TEST_F(SettingsScreenTest, DocumentationThatCannotBeOpenedSaysSo) {
  FakeOpener xdgOpen;
  // Has to be in place before start() builds the scope. The fake command ends with status 3, and a
  // status other than zero has to reach the user as a failure.
  extraOverrides.push_back(openExternalLinkProvider.overrideWithValue(
      OpenExternalLink(xdgOpen.launcher(timers, u"exit 3"_s))));
  start();
  settle();
  click(u"docsRow"_s);
  ASSERT_TRUE(spinUntil([&] { return !snackText().isEmpty(); }));
  // The opener must have been run with the address as its argument; a launch that never took place
  // could give the same message.
  EXPECT_EQ(xdgOpen.recordedArgs(), QuillpostLinks::docs().toString());
  EXPECT_EQ(snackText(), u"Could not open "_s + QuillpostLinks::docs().toString());
}

// "Open-source licenses" names the components of this (Linux) build, each with the whole text
// of its licence; the Windows folder's set is checked by the client's run under wine.
TEST_F(SettingsScreenTest, LicensesShowTheTextOfEachComponent) {
  start();
  settle();
  click(u"licensesRow"_s);
  settle();
  EXPECT_TRUE(dialogText().contains(u"Version 0.1.0")) << dialogText().toStdString();
  auto* list = child<QListWidget>(u"licenseList"_s);
  auto* text = child<QPlainTextEdit>(u"licenseText"_s);
  ASSERT_TRUE(list && text);
  QStringList names;
  // An entry holds the name and the licence on separate lines; the part before the first line
  // break is the name.
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text().section(u'\n', 0, 0);
  // The list is compared whole and in order, sorted without regard to case, so adding or dropping
  // a component means changing this line too.
  EXPECT_EQ(names, (QStringList{u"gumbo"_s, u"ICU"_s, u"libsecret"_s, u"litehtml"_s,
                                u"Material Icons"_s, u"nlohmann/json"_s, u"Qt"_s, u"Roboto"_s}));
  struct Expected {
    QString name;
    QString license;
    QString passage;  // a passage of the licence's own text
  };
  const QList<Expected> expected = {
      {u"ICU"_s, u"Unicode License (MIT style)"_s, u"Copyright \u00a9 1991-2022 Unicode, Inc."_s},
      {u"gumbo"_s, u"Apache License 2.0"_s, u"Version 2.0, January 2004"_s},
      {u"libsecret"_s, u"GNU Lesser General Public License version 2.1"_s,
       u"Version 2.1, February 1999"_s},
      {u"litehtml"_s, u"BSD 3-Clause License"_s,
       u"Copyright (c) 2013, Yuri Kobets (tordex)\nAll rights reserved."_s},
      {u"nlohmann/json"_s, u"MIT License"_s, u"Permission is hereby granted, free of charge"_s},
      {u"Qt"_s, u"GNU Lesser General Public License version 3"_s,
       u"GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"_s},
  };
  for (const Expected& e : expected) {
    // Selecting a row is what brings its licence into the text field, so the checks on `text` must
    // follow it.
    list->setCurrentRow(int(names.indexOf(e.name)));
    EXPECT_TRUE(list->currentItem()->text().endsWith(u'\n' + e.license)) << e.name.toStdString();
    EXPECT_TRUE(text->toPlainText().startsWith(e.name + u'\n' + e.license + u'\n'))
        << e.name.toStdString();
    // The two lines at the top only name the licence; a passage from its body shows that the text
    // itself is there.
    EXPECT_TRUE(text->toPlainText().contains(e.passage)) << e.name.toStdString();
  }
  EXPECT_FALSE(writeScreenshot(window.get(), u"settings-licenses"_s).isEmpty());
}

// The list of components stands on the dialog's colour as the text beside it does (it was the
// window's base, black in the dark theme), and shows every licence whole.
TEST_F(SettingsScreenTest, TheLicenceListIsDrawnLikeItsTextAndCutsNoLicence) {
  // Set before the page and the dialog are built, so they are created in the dark theme and not
  // switched over later.
  setDark(true);
  start();
  settle();
  click(u"licensesRow"_s);
  settle();
  auto* list = child<QListWidget>(u"licenseList"_s);
  auto* text = child<QPlainTextEdit>(u"licenseText"_s);
  ASSERT_TRUE(list && text);
  QApplication::processEvents();
  const QFontMetrics metrics(list->font());
  // The scroll bar's width is taken off every entry, whether or not one is shown, so the check
  // covers the narrowest case.
  const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (int i = 0; i < list->count(); ++i) {
    const QString entry = list->item(i)->text();
    // The box measured below is 10000 pixels high, far more than an entry needs, so the height it
    // reports is that of the wrapped text and not of the box.
    const QRect shown = list->visualItemRect(list->item(i));
    // Its text wrapped within its padding, also beside a scroll bar, fits its height.
    const QRect needed = metrics.boundingRect(QRect(0, 0, shown.width() - 16 - scrollBar, 10000),
                                              Qt::TextWordWrap, entry);
    EXPECT_LE(needed.height(), shown.height() - 8) << entry.toStdString();
    // Height alone would miss an entry that runs out of the list at its right edge.
    EXPECT_LE(shown.right(), list->viewport()->width()) << entry.toStdString();
  }
  // Renders the window into an image, so the colours don't depend on what lies over it on the
  // screen.
  const QImage shot = window->grab().toImage();
  const auto inside = [&](QWidget* w) {
    // Inside the frame, in the padding, where no text is drawn.
    const QPoint bottom = w->mapTo(window.get(), QPoint(3, w->height() - 4));
    return shot.pixelColor(bottom);
  };
  // The two colours are compared with each other and not with a fixed value, so the theme can
  // change without touching this test.
  EXPECT_EQ(inside(list), inside(text));
  EXPECT_FALSE(writeScreenshot(window.get(), u"settings-licenses-dark"_s).isEmpty());
}

TEST(SettingsTexts, AccountsSubtitle) {
  const auto account = [](const char* label, AccountStatus status) {
    Account a;
    a.label = QString::fromLatin1(label);
    a.status = status;
    return a;
  };
  // The result is a pair: the text, and whether an account needs attention.
  EXPECT_EQ(accountsSubtitle({}).first, u"Connect Gmail, Outlook, GMX and others");
  EXPECT_EQ(accountsSubtitle({account("Work", AccountStatus::ok), account("Home", AccountStatus::ok)}),
            std::pair(u"Work, Home"_s, false));
  // A plain error and a needed new sign-in both count as needing attention, and with two names the
  // verb is plural: "need", not "needs".
  EXPECT_EQ(accountsSubtitle({account("Work", AccountStatus::error),
                              account("Home", AccountStatus::reauthRequired)}),
            std::pair(u"Work, Home need attention"_s, true));
  // No count is known yet, so the text leaves the number out instead of saying 0.
  EXPECT_EQ(tagsSubtitle(std::nullopt), u"Shared by all accounts");
  EXPECT_EQ(tagsSubtitle(1), u"1 tag, shared by all accounts");
  EXPECT_EQ(tagsSubtitle(3), u"3 tags, shared by all accounts");
}

TEST_F(SettingsScreenTest, RowsPushTheirPages) {
  start();
  click(u"accountsRow"_s);
  EXPECT_EQ(page()->objectName(), u"accountsPage");
  // click() insists that its target is visible, so the settings page has to be on top again before
  // its next row can be pressed.
  router().pop();
  QCoreApplication::processEvents();
  click(u"outboxRow"_s);
  EXPECT_EQ(page()->objectName(), u"outboxPage");
}

TEST_F(SettingsScreenTest, LogOutAsksFirst) {
  start();
  click(u"logoutRow"_s);
  EXPECT_TRUE(dialogText().contains(u"Log out on this device?"));
  clickText(u"Cancel"_s);
  settle();
  // Cancelling must leave the session as it was; only the second round, which confirms, may end
  // it.
  EXPECT_TRUE(sessionState().isLoggedIn());
  click(u"logoutRow"_s);
  clickText(u"Log out"_s);
  ASSERT_TRUE(spinUntil([&] { return !sessionState().isLoggedIn(); }));
  settle();
  // Exactly one request in all: the cancelled round sent none.
  EXPECT_EQ(requestsTo("POST", "/auth/logout"), 1);
}

TEST_F(SettingsScreenTest, SettingsThatFailToLoadOfferTryAgain) {
  // Ten refusals, so that a repeated load within the test still fails.
  server.script("GET", u"/settings"_s, FakeAnswer::error(500, u"internal"_s, u"Down"_s), 10);
  start();
  settle();
  ASSERT_TRUE(spinUntil([&] { return scope().read(settingsProvider).hasError(); }));
  settle();
  EXPECT_TRUE(child(u"settingsError"_s)->isVisible());
  EXPECT_TRUE(sectionText(u"settingsError"_s).split(u'\n').contains(u"Could not load your settings"))
      << sectionText(u"settingsError"_s).toStdString();
  // Theme and density are kept on this device, so their section stays usable without the server's
  // settings.
  EXPECT_TRUE(child(u"appearanceSection"_s)->isVisible());
  shootBoth(u"settings-load-failed"_s);
  // Drops the refusals not yet used; otherwise the retry below could run into one of them.
  server.clearScripts();
  click(u"settingsRetry"_s);
  settle();
  ASSERT_TRUE(spinUntil([&] { return scope().read(settingsProvider).hasData(); }));
  settle();
  EXPECT_TRUE(child(u"retentionSection"_s)->isVisible());
}

// Every row's subtitle wraps and shows its whole text, in a narrow and in a wide window.
class SettingsSubtitles : public SettingsScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(SettingsSubtitles, WrapAndShowTheirWholeText) {
  // The width is set before the page is built, so its first layout already happens at the size
  // under test.
  window->resize(GetParam(), 1400);
  start();
  settle();
  QCoreApplication::processEvents();
  int checked = 0;
  for (kit::SettingsRow* row : window->findChildren<kit::SettingsRow*>()) {
    ui::TextLabel* sub = row->subtitleLabel();
    // Rows that are hidden or have no subtitle that wraps are passed over, since their height says
    // nothing about cut text.
    if (!row->isVisible() || !sub->isVisible() || !sub->hasHeightForWidth()) continue;
    SCOPED_TRACE(sub->text().toStdString());
    // The label needs its full height for the width it really got, and its lower edge must also
    // lie within the row; a tall label in a low row would still be cut.
    EXPECT_GE(sub->height(), sub->heightForWidth(sub->width()));
    EXPECT_LE(sub->mapTo(row, QPoint(0, sub->height())).y(), row->height());
    ++checked;
  }
  // Without this, a page on which the loop skipped every row would pass.
  EXPECT_GT(checked, 0);
  ui::TextLabel* images = child<kit::SettingsRow>(u"blockImagesRow"_s)->subtitleLabel();
  // At least two lines high, so this subtitle is known to wrap at both widths and the checks above
  // are not made on single lines alone.
  EXPECT_GE(images->height(), 2 * images->textStyle().lineSpacing());
  shootBoth(u"settings-privacy-%1"_s.arg(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Widths, SettingsSubtitles, ::testing::Values(400, 720));

struct PasswordCase {
  const char* name;
  QString current, next, repeat;
  QString message;
};

class PasswordCheckTest : public SettingsScreenTest,
                          public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordCheckTest, RefusesBeforeSending) {
  start();
  click(u"changePasswordRow"_s);
  const auto type = [&](const char* field, const QString& text) {
    // The name belongs to the field as a whole; the line edit that takes the keys is a child
    // inside it.
    auto* edit = dialogPanel()->findChild<QWidget*>(QString::fromLatin1(field))->findChild<QLineEdit*>();
    QTest::keyClicks(edit, text);
  };
  type("currentPasswordField", GetParam().current);
  type("newPasswordField", GetParam().next);
  type("repeatPasswordField", GetParam().repeat);
  clickText(u"Change"_s);
  settle();
  // The check has to happen in the dialog: the password must not leave it while the input is
  // incomplete or wrong.
  EXPECT_EQ(requestsTo("POST", "/me/password"), 0);
  EXPECT_TRUE(dialogText().contains(GetParam().message)) << dialogText().toStdString();
}

// Each row breaks one rule only. "Short" has 9 characters, one fewer than the 10 required.
// "Mismatch" has a new password of exactly 10, which is long enough, so that only the added x in
// the repetition can be refused.
INSTANTIATE_TEST_SUITE_P(
    Checks, PasswordCheckTest,
    ::testing::Values(PasswordCase{"Empty", u""_s, u"0123456789"_s, u"0123456789"_s,
                                   u"Enter your password"_s},
                      PasswordCase{"Short", u"old"_s, u"012345678"_s, u"012345678"_s,
                                   u"Use at least 10 characters"_s},
                      PasswordCase{"Mismatch", u"old"_s, u"0123456789"_s, u"0123456789x"_s,
                                   u"The passwords don't match"_s}),
    [](const auto& info) { return std::string(info.param.name); });

class PasswordChangeTest : public SettingsScreenTest {
 protected:
  // The new password has 10 characters and is repeated correctly, so the dialog's own checks pass
  // and the outcome depends on `current` alone.
  void fill(const QString& current) {
    click(u"changePasswordRow"_s);
    const auto type = [&](const char* field, const QString& text) {
      auto* edit =
          dialogPanel()->findChild<QWidget*>(QString::fromLatin1(field))->findChild<QLineEdit*>();
      QTest::keyClicks(edit, text);
    };
    type("currentPasswordField", current);
    type("newPasswordField", u"0123456789"_s);
    type("repeatPasswordField", u"0123456789"_s);
  }
};

TEST_F(PasswordChangeTest, WrongCurrentPasswordStaysOpenWithItsMessage) {
  start();
  fill(u"not it"_s);
  clickText(u"Change"_s);
  settle();
  ASSERT_EQ(dialogCount(), 1);
  EXPECT_TRUE(dialogText().contains(u"The current password is wrong.")) << dialogText().toStdString();
  // The error takes the place of the note about other devices; the two are not shown together.
  EXPECT_FALSE(dialogText().contains(u"Your other devices will be signed out."));
}

TEST_F(PasswordChangeTest, ChangedClosesWithASnackBar) {
  start();
  fill(QString::fromLatin1(kPassword));
  clickText(u"Change"_s);
  settle();
  EXPECT_EQ(dialogCount(), 0);
  EXPECT_EQ(snackText(), u"Password changed. Your other devices were signed out.");
  EXPECT_EQ(server.store().users[0]["password"], "0123456789");
  // The change signs out other devices but must not end the session that made it.
  EXPECT_TRUE(sessionState().isLoggedIn());
}

TEST_F(PasswordChangeTest, ClosedWhileRunningShowsNothingAfterwards) {
  start();
  auto gate = server.hold("POST", u"/me/password"_s);
  fill(QString::fromLatin1(kPassword));
  clickText(u"Change"_s);
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  // The request is already on its way, so closing the dialog does not call it back: the password
  // still changes, and only the message about it is dropped.
  answerDialog(ui::kDismissed);
  gate->release();
  settle();
  EXPECT_EQ(server.store().users[0]["password"], "0123456789");
  EXPECT_EQ(snackText(), QString());
}

// The segments of a choice touch and share one border; a row's label stands on the same centre
// line as the drop-down at its end.
TEST_F(SettingsScreenTest, SegmentsJoinAndRowLabelsCentreOnTheirControl) {
  start();
  settle();
  QWidget* system = child<QPushButton>(u"segment_System"_s);
  QWidget* light = child<QPushButton>(u"segment_Light"_s);
  QWidget* dark = child<QPushButton>(u"segment_Dark"_s);
  ASSERT_TRUE(system && light && dark);
  // The left edge of one segment equals the right edge of the one before it, so there is neither a
  // gap nor an overlap.
  EXPECT_EQ(light->mapTo(window.get(), QPoint(0, 0)).x(),
            system->mapTo(window.get(), QPoint(system->width(), 0)).x());
  EXPECT_EQ(dark->mapTo(window.get(), QPoint(0, 0)).x(),
            light->mapTo(window.get(), QPoint(light->width(), 0)).x());
  EXPECT_EQ(light->property("qpSegment").toString(), u"middle");
  // The inner segment draws its right border only: one line between neighbours.
  const QImage middle = light->grab().toImage();
  const QColor outline = ui::activeTheme().colors.outline;
  const auto isOutline = [&](QColor c) {
    // A loose match, because a drawn border can be blended with what lies beside it. With a red
    // value of 120 in the outline, 81 to 159 would be accepted.
    return std::abs(c.red() - outline.red()) < 40 && std::abs(c.green() - outline.green()) < 40 &&
           std::abs(c.blue() - outline.blue()) < 40;
  };
  // Sampled at half the height, away from the top and bottom borders, which would give the outline
  // colour at either end.
  EXPECT_FALSE(isOutline(middle.pixelColor(0, middle.height() / 2)));
  EXPECT_TRUE(isOutline(middle.pixelColor(middle.width() - 1, middle.height() / 2)));

  auto* box = child<QComboBox>(u"swipeRightBox"_s);
  ASSERT_NE(box, nullptr);
  auto* row = box->parentWidget();
  const auto* title = row->findChild<ui::TextLabel*>();
  ASSERT_NE(title, nullptr);
  // Both centres are measured in the row's coordinates, so the different heights of label and box
  // don't matter; 2 pixels of difference are allowed.
  const int boxCentre = box->mapTo(row, QPoint(0, box->height() / 2)).y();
  const int titleCentre = title->mapTo(row, QPoint(0, title->height() / 2)).y();
  EXPECT_LE(std::abs(boxCentre - titleCentre), 2);
}

TEST_F(SettingsScreenTest, Screenshots) {
  server.store().accounts[1]["status"] = "error";
  start();
  settle();
  shootBoth(u"settings-screen"_s);
  click(u"retention_7"_s);
  settle();
  shootBoth(u"settings-shorter-retention"_s);
  // Closes the first dialog so that the next pictures show the password dialog alone.
  clickText(u"Cancel"_s);
  click(u"changePasswordRow"_s);
  shootBoth(u"settings-change-password"_s);
}

// Each dialog after what it shows changed (an error, the purge count): its texts wholly inside
// the card and its fields at their full height.
struct DialogFitCase {
  const char* name;
  // Includes the call to start(), because some cases have to seed the store before it and others
  // script an error after it.
  std::function<void(SettingsScreenTest&)> open;
  QString shows;  // a text the dialog holds once it changed
};

class DialogFitTest : public SettingsScreenTest,
                      public ::testing::WithParamInterface<DialogFitCase> {};

TEST_P(DialogFitTest, ShowsEveryTextWholeAndEveryFieldAtItsFullHeight) {
  GetParam().open(*this);
  settle();
  ASSERT_EQ(dialogCount(), 1);
  EXPECT_TRUE(dialogText().contains(GetParam().shows)) << dialogText().toStdString();
  // Compared with an empty list rather than counted, so a failure prints what does not fit.
  EXPECT_EQ(dialogFitProblems(dialogPanel()), std::vector<std::string>{});
  EXPECT_FALSE(
      writeScreenshot(window.get(), u"settings-fit-"_s + QString::fromLatin1(GetParam().name))
          .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogFitTest,
    ::testing::Values(
        DialogFitCase{"WrongPassword",
                      [](SettingsScreenTest& t) {
                        t.start();
                        t.click(u"changePasswordRow"_s);
                        // The same 13 characters go into all three fields. They are long enough
                        // and match, so the dialog's own checks pass and the error comes from the
                        // server.
                        for (const char* name : {"currentPasswordField", "newPasswordField",
                                                 "repeatPasswordField"})
                          QTest::keyClicks(t.dialogPanel()
                                               ->findChild<QWidget*>(QString::fromLatin1(name))
                                               ->findChild<QLineEdit*>(),
                                           u"not it at all"_s);
                        t.clickText(u"Change"_s);
                      },
                      u"The current password is wrong."_s},
        DialogFitCase{"PasswordChecks",
                      [](SettingsScreenTest& t) {
                        t.start();
                        t.click(u"changePasswordRow"_s);
                        // Submits with every field empty, so the messages of the dialog's own
                        // checks have to fit without any answer from the server.
                        t.clickText(u"Change"_s);
                      },
                      u"Use at least 10 characters"_s},
        DialogFitCase{"ShorterRetentionCounted",
                      [](SettingsScreenTest& t) {
                        // Both messages are older than 7 days, so the dialog has to make room for
                        // the long text about deleting.
                        seedTrash(t.server.store(), {{10, true}, {20, true}});
                        t.start();
                        t.click(u"retention_7"_s);
                      },
                      u"can\u2019t be restored."_s},
        DialogFitCase{"ShorterRetentionCountFailed",
                      [](SettingsScreenTest& t) {
                        t.start();
                        t.server.script("GET", u"/messages"_s,
                                        FakeAnswer::error(500, u"internal"_s, u"Disk full"_s));
                        t.click(u"retention_14"_s);
                      },
                      u"(Quillpost could not check how many messages that is: "_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Return submits the change-password dialog from each of its fields, not only the last.
TEST_F(PasswordChangeTest, ReturnInAnyFieldSubmits) {
  for (const char* name : {"currentPasswordField", "newPasswordField", "repeatPasswordField"}) {
    SCOPED_TRACE(name);
    start();
    fill(u"not it"_s);
    // Requests from the earlier rounds are still in the count, so each round compares with its own
    // starting number.
    const int before = requestsTo("POST", "/me/password");
    QTest::keyClick(
        dialogPanel()->findChild<QWidget*>(QString::fromLatin1(name))->findChild<QLineEdit*>(),
        Qt::Key_Return);
    settle();
    EXPECT_EQ(requestsTo("POST", "/me/password"), before + 1);
    EXPECT_TRUE(dialogText().contains(u"The current password is wrong."));
    // A wrong password leaves the dialog open; it has to go before the next round opens one of its
    // own.
    answerDialog(ui::kDismissed);
    settle();
  }
}

// A chip that takes a check mark or a longer text gets the width it needs: the Part's own
// example, 45 days, reads "Custom: 45" whole, and so does a preset chosen afterwards.
TEST_F(SettingsScreenTest, RetentionChipsTakeTheWidthOfTheirNewText) {
  start();
  settle();
  // Gives a line for each chip narrower than its size hint, with both widths, such as "Custom: 45:
  // 80 of 96". An empty list means that no chip is cut.
  const auto chipsFit = [&] {
    std::vector<std::string> cut;
    for (auto* chip : child(u"retentionChips"_s)->findChildren<QPushButton*>())
      if (chip->width() < chip->sizeHint().width())
        cut.push_back(chip->text().toStdString() + ": " + std::to_string(chip->width()) +
                      " of " + std::to_string(chip->sizeHint().width()));
    return cut;
  };
  click(u"retention_custom"_s);
  auto* field = dialogPanel()->findChild<QLineEdit*>();
  field->selectAll();
  QTest::keyClicks(field, u"45"_s);
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_EQ(stored("trashRetentionDays"), Json(45));  // longer than 30: saved without asking
  EXPECT_EQ(child<QPushButton>(u"retention_custom"_s)->text(), u"Custom: 45");
  EXPECT_EQ(chipsFit(), std::vector<std::string>{});
  // The check mark moves from the custom chip to this one, so this time a preset is the chip that
  // needs more room.
  click(u"retention_90"_s);
  settle();
  EXPECT_TRUE(child<QPushButton>(u"retention_90"_s)->isChecked());
  EXPECT_EQ(chipsFit(), std::vector<std::string>{});
  EXPECT_FALSE(writeScreenshot(child(u"retentionSection"_s), u"settings-retention-chips"_s)
                   .isEmpty());
}

// While the handle is held a bubble over it shows the value; screen readers hear the value as
// words, not as the slider's bare number.
TEST_F(SettingsScreenTest, UndoSendSliderShowsAndSpeaksItsValue) {
  start();
  settle();
  auto* slider = child<ui::ValueSlider>(u"undoSendSlider"_s);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(slider);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(QAccessible::Value), u"10 seconds");
  // The bubble may not exist before the first drag, so null counts as not shown.
  EXPECT_FALSE(slider->bubble() && slider->bubble()->isVisible());

  struct Step {
    int value;
    QString bubble;
    QString spoken;
  };
  // The handle stays down through all three steps; the bubble has to follow the value within one
  // drag.
  slider->setSliderDown(true);
  for (const Step& step : {Step{30, u"30 s"_s, u"30 seconds"_s},
                           Step{0, u"Off"_s, u"Off, mail is sent right away"_s},
                           Step{60, u"60 s"_s, u"60 seconds"_s}}) {
    SCOPED_TRACE(step.value);
    // "Off" is a case of its own: both the bubble and the spoken text replace the number 0 by
    // words.
    slider->setValue(step.value);
    ASSERT_NE(slider->bubble(), nullptr);
    EXPECT_TRUE(slider->bubble()->isVisible());
    EXPECT_EQ(slider->dragLabel(), step.bubble);
    EXPECT_EQ(node->text(QAccessible::Value), step.spoken);
    // Over the handle, clear of the row's texts below it.
    const QRect bubble = slider->bubble()->geometry();
    // The bubble must end no lower than the slider's middle line: for a slider at 300 with a
    // height of 40, that is 320.
    EXPECT_LE(bubble.bottom(), slider->mapTo(window.get(), QPoint()).y() + slider->height() / 2);
  }
  EXPECT_FALSE(writeScreenshot(child(u"sendingSection"_s)->window(), u"settings-undo-drag"_s)
                   .isEmpty());
  slider->setSliderDown(false);
  EXPECT_FALSE(slider->bubble()->isVisible());
  settle();
  // 60 was the last value of the drag, and letting go saved it.
  EXPECT_EQ(stored("undoSendSeconds"), Json(60));
}

}  // namespace
}  // namespace qp::test
