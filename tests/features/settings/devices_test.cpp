/*
 * Drives the devices page against a fake server whose session list holds three other devices next
 * to the one that signs in. A test changes that list or scripts an answer, opens the page, clicks
 * through the dialogs, and then compares the visible rows with the stored sessions and the number
 * of DELETE requests. The list must be prepared before open(), because the page loads it on
 * opening. The wording of the last-seen text is tested separately against a fixed time, since the
 * seeded devices use the real clock.
 */
#include "settings_fixture.h"

#include "features/settings/devices_screen.h"
#include "platform/ui/text_label.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Counts back from the real clock at the moment of the call, in UTC. A negative value gives a time
// in the future.
std::string isoAgo(qint64 secs) {
  return QDateTime::currentDateTimeUtc().addSecs(-secs).toString(Qt::ISODateWithMs).toStdString();
}

class DevicesTest : public SettingsFixture {
 public:
  void SetUp() override {
    SettingsFixture::SetUp();
    // Another device seen after this one signs in, and two seen earlier.
    addDevice("s1", "Old laptop", "linux", -3600);  // "later": an hour ahead
    // The ages sit at the start of their range, so the seconds a test takes do not change the
    // text: 3 hours stays "3 hours ago", and 30 hours stays "yesterday".
    addDevice("s2", "Phone", "android", 3 * 3600);
    addDevice("s3", "Tablet", "ios", 30 * 3600);
  }
  // The "token-" prefix marks a session as seeded. currentId() relies on it to tell these from the
  // one made by the sign-in.
  void addDevice(const char* id, const char* name, const char* platform, qint64 secsAgo) {
    server.store().sessions.push_back({{"id", id},
                                       {"deviceName", name},
                                       {"platform", platform},
                                       {"createdAt", "2025-03-05T12:00:00.000Z"},
                                       {"lastSeenAt", isoAgo(secsAgo)},
                                       {"current", false},
                                       {"token", std::string("token-") + id}});
  }
  // Waits for the session list itself before settling, so the rows exist when a test looks for
  // them.
  void open() {
    start(u"/settings/devices"_s);
    ASSERT_TRUE(spinUntil([&] { return scope().read(sessionsProvider).hasValue(); }));
    settle();
  }
  // Lists the ids in the order of the widget tree. Hidden widgets are left out, so a row on its
  // way out does not count. The 8 is the length of "session_", which turns "session_s1" into "s1".
  QStringList shownDevices() {
    QStringList ids;
    for (auto* w : page()->findChildren<QWidget*>())
      if (w->objectName().startsWith(u"session_") && w->isVisible()) ids << w->objectName().mid(8);
    return ids;
  }
  QWidget* row(const QString& id) { return child(u"session_"_s + id); }
  // The server's view, used to tell a real sign-out from a row that merely vanished.
  QStringList storedIds() {
    QStringList ids;
    for (const auto& s : server.store().sessions) ids << QString::fromStdString(s["id"]);
    return ids;
  }
  // The server chooses this session's id, so it is found by elimination: the one whose token was
  // not seeded. The result is empty when there is none.
  QString currentId() {
    for (const auto& s : server.store().sessions)
      if (!QString::fromStdString(s.value("token", "")).startsWith(u"token-"))
        return QString::fromStdString(s["id"]);
    return {};
  }
};

TEST_F(DevicesTest, ThisDeviceFirstWithoutSignOutThenTheMostRecentlySeen) {
  open();
  const QString me = currentId();
  // s1 was seen an hour in the future, later than this device, and still comes second. Sorting by
  // time alone would put it first.
  EXPECT_EQ(shownDevices(), (QStringList{me, u"s1"_s, u"s2"_s, u"s3"_s}));
  EXPECT_TRUE(textsOf(row(me)).contains(u"This device"));
  EXPECT_TRUE(row(me)->findChildren<QPushButton*>().isEmpty());
  EXPECT_TRUE(textsOf(row(me)).contains(u"Active now"));
  const QString phone = textsOf(row(u"s2"_s));
  // The sign-in time is noon UTC, which is March 5 in every zone from UTC-12 to just under UTC+12.
  EXPECT_TRUE(phone.contains(u"Android \u00b7 Signed in Mar 5, 2025 \u00b7 Active 3 hours ago"))
      << phone.toStdString();
  EXPECT_TRUE(textsOf(row(u"s3"_s)).contains(u"Active yesterday"));
}

TEST_F(DevicesTest, SigningOutOneDeviceRemovesItFromTheList) {
  open();
  // Every other device's row has a button of this name, so it is looked up inside the row.
  click(row(u"s2"_s)->findChild<QPushButton*>(u"signOutButton"_s));
  EXPECT_TRUE(dialogText().contains(u"Sign out \u201cPhone\u201d?"));
  clickText(u"Sign out"_s);
  settle();
  ASSERT_TRUE(spinUntil([&] { return !shownDevices().contains(u"s2"_s); }));
  EXPECT_EQ(snackText(), u"Phone was signed out");
  // Checked on the server too, so the row is gone because the session is.
  EXPECT_FALSE(storedIds().contains(u"s2"_s));
  EXPECT_EQ(requestsTo("DELETE", "/sessions/:id"), 1);
}

TEST_F(DevicesTest, CancelledSignOutSendsNothing) {
  open();
  click(row(u"s1"_s)->findChild<QPushButton*>(u"signOutButton"_s));
  clickText(u"Cancel"_s);
  settle();
  EXPECT_EQ(requestsTo("DELETE", "/sessions/:id"), 0);
}

// The dialog's 3 leaves out this device, which must be the one row that remains.
TEST_F(DevicesTest, SignOutAllOtherDevices) {
  open();
  clickText(u"Sign out all other devices"_s);
  EXPECT_TRUE(dialogText().contains(u"Sign out all 3 other devices?"));
  clickText(u"Sign out"_s);
  settle();
  ASSERT_TRUE(spinUntil([&] { return shownDevices().size() == 1; }));
  EXPECT_EQ(shownDevices(), QStringList{currentId()});
  EXPECT_EQ(snackText(), u"All other devices were signed out");
  // With no other device left the button is gone.
  for (auto* b : page()->findChildren<QPushButton*>(u"signOutAll"_s)) EXPECT_FALSE(b->isVisible());
}

// The devices are signed out one after another. s1 goes, s2 gets the 500, and s3 is never asked
// for, which makes two requests and leaves this device, s2 and s3.
TEST_F(DevicesTest, AFailureStopsTheRestAndTheListShowsWhatIsLeft) {
  open();
  // The first goes through; the second of three is refused.
  server.script("DELETE", u"/sessions/s2"_s, FakeAnswer::error(500, u"internal"_s, u"Down"_s));
  clickText(u"Sign out all other devices"_s);
  clickText(u"Sign out"_s);
  settle();
  EXPECT_EQ(requestsTo("DELETE", "/sessions/:id"), 2);
  EXPECT_FALSE(snackText().isEmpty());
  // The exact error text does not matter here, only that the partial result is not announced as a
  // success.
  EXPECT_NE(snackText(), u"All other devices were signed out");
  ASSERT_TRUE(spinUntil([&] { return shownDevices().size() == 3; }));  // reloaded
  EXPECT_EQ(shownDevices(), (QStringList{currentId(), u"s2"_s, u"s3"_s}));
}

TEST_F(DevicesTest, OneOtherDeviceHasNoSignOutAll) {
  // Emptying the list does not remove this device, since its session is added when open() signs
  // in. One seeded device therefore makes two rows.
  server.store().sessions = Json::array();
  addDevice("s1", "Old laptop", "linux", 600);
  open();
  EXPECT_EQ(shownDevices().size(), 2);
  for (auto* b : page()->findChildren<QPushButton*>(u"signOutAll"_s)) EXPECT_FALSE(b->isVisible());
}

TEST_F(DevicesTest, LoadFailureOffersTryAgain) {
  server.script("GET", u"/sessions"_s, FakeAnswer::error(500, u"internal"_s, u"Down"_s), 10);
  start(u"/settings/devices"_s);
  ASSERT_TRUE(spinUntil([&] { return scope().read(sessionsProvider).hasError(); }));
  settle();
  // The scripted failures go first, or the new attempt could meet another one.
  server.clearScripts();
  clickText(u"Try again"_s);
  ASSERT_TRUE(spinUntil([&] { return scope().read(sessionsProvider).hasValue(); }));
  settle();
  EXPECT_EQ(shownDevices().size(), 4);
}

TEST_F(DevicesTest, ASessionWithoutANameIsTitledByItsPlatform) {
  server.store().sessions = Json::array();
  // Two blanks count as no name, so the platform supplies the title. The platform "other" has no
  // name to offer, which leads to "Unnamed device".
  addDevice("s1", "  ", "android", 600);
  addDevice("s2", "", "other", 7200);
  open();
  // Relies on the title being the first text label in the row.
  const auto title = [&](const QString& id) {
    return row(id)->findChildren<ui::TextLabel*>().value(0)->text();
  };
  EXPECT_EQ(title(u"s1"_s), u"Android device");
  EXPECT_EQ(title(u"s2"_s), u"Unnamed device");
  auto* signOut = row(u"s2"_s)->findChild<QPushButton*>(u"signOutButton"_s);
  // The button's spoken name, the dialog and the closing message must all use the replacement
  // title, never an empty pair of quotes.
  EXPECT_EQ(signOut->accessibleName(), u"Sign out Unnamed device");
  click(signOut);
  EXPECT_TRUE(dialogText().contains(u"Sign out \u201cUnnamed device\u201d?"));
  clickText(u"Sign out"_s);
  settle();
  ASSERT_TRUE(spinUntil([&] { return !shownDevices().contains(u"s2"_s); }));
  EXPECT_EQ(snackText(), u"Unnamed device was signed out");
}

TEST_F(DevicesTest, ReloadIsDrawnAsLargeAsBack) {
  open();
  auto* reload = child<QAbstractButton>(u"reloadDevices"_s);
  auto* back = child<QAbstractButton>(u"backButton"_s);
  ASSERT_TRUE(reload && back);
  EXPECT_EQ(reload->iconSize(), back->iconSize());
  EXPECT_EQ(reload->size(), back->size());
  EXPECT_EQ(reload->accessibleName(), u"Reload");
  click(reload);
  // One request from opening the page and one from the button.
  ASSERT_TRUE(spinUntil([&] { return requestsTo("GET", "/sessions") == 2; }));
}

// The time now is passed in, so the bounds can be hit to the second. A time ahead of it reads as
// "Active now", as does anything under 5 minutes. Units are rounded down, so 59:59 is still 59
// minutes. "Yesterday" means 24 to under 48 hours ago, whatever the calendar says.
TEST(DeviceTexts, LastSeenAtItsBounds) {
  const Timestamp now = Timestamp::fromMSecsSinceEpoch(1'741'176'000'000);  // 2025-03-05 12:00 UTC
  struct Case {
    qint64 secsAgo;
    QString text;
  };
  const Case cases[] = {
      {-30, u"Active now"_s},
      {4 * 60 + 59, u"Active now"_s},
      {5 * 60, u"Active 5 minutes ago"_s},
      {59 * 60 + 59, u"Active 59 minutes ago"_s},
      {60 * 60, u"Active 1 hour ago"_s},
      {23 * 3600 + 59 * 60, u"Active 23 hours ago"_s},
      {24 * 3600, u"Active yesterday"_s},
      {47 * 3600 + 59 * 60, u"Active yesterday"_s},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describeLastSeen(now.addSecs(-c.secsAgo), u"en"_s, now), c.text) << c.secsAgo;
  // Exactly 48 hours is the first age shown as a date. Only the month and year are compared, not
  // the day.
  const QString dated = describeLastSeen(now.addSecs(-48 * 3600), u"en"_s, now);
  EXPECT_TRUE(dated.startsWith(u"Active Mar ")) << dated.toStdString();
  EXPECT_TRUE(dated.endsWith(u", 2025")) << dated.toStdString();
}

TEST_F(DevicesTest, Screenshots) {
  open();
  shootBoth(u"devices"_s);
}

}  // namespace
}  // namespace qp::test
