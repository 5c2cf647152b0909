/*
 * Checks how user preferences travel between an AppPrefs value and the named entries of a
 * preferences store. Tests on the fixture share one file per test, so a second openStore() stands
 * for the next start of the program. They await each write before they compare, except one that
 * reads on purpose while a write is still running. The last three tests need no store and look at
 * the value alone: its copies, its diagnostic text and its hash.
 */
#include "core/storage/prefs.h"

#include "storage_fixture.h"

using namespace Qt::Literals::StringLiterals;
using qp::AppPrefs;
using qp::ListDensity;
using qp::Prefs;
using qp::SwipeAction;
using qp::ThemeMode;
using qp::test::await;

namespace {

class PrefsTest : public qp::test::PreferencesFixture {};

TEST_F(PrefsTest, AnEmptyStoreReadsAsTheDefaults) {
  const AppPrefs prefs = Prefs(openStore()).read();
  EXPECT_EQ(prefs.themeMode, ThemeMode::system);
  EXPECT_EQ(prefs.swipeLeft, SwipeAction::delete_);
  EXPECT_EQ(prefs.swipeRight, SwipeAction::archive);
  EXPECT_EQ(prefs.density, ListDensity::comfortable);
  EXPECT_TRUE(prefs.conversationView);
  EXPECT_EQ(prefs.lastLocation, std::nullopt);
}

// Each row stores one raw string and compares the whole AppPrefs, so an unknown name must give the
// default and leave the other fields alone. The default of swipeLeft is delete_, so the row for
// "delete" expects the same AppPrefs{} as the rows for "pin" and "delete_".
TEST_F(PrefsTest, StoredNamesReadAsTheirValuesAndUnknownOnesAsTheDefault) {
  struct Case {
    QString key;
    QString stored;
    AppPrefs expected;
  };
  const Case cases[] = {
      {u"prefs.swipeLeft"_s, u"togglePin"_s, AppPrefs{.swipeLeft = SwipeAction::togglePin}},
      {u"prefs.swipeLeft"_s, u"pin"_s, AppPrefs{}},
      {u"prefs.swipeLeft"_s, u"delete"_s, AppPrefs{}},
      {u"prefs.swipeLeft"_s, u"delete_"_s, AppPrefs{}},
      {u"prefs.swipeRight"_s, u"none"_s, AppPrefs{.swipeRight = SwipeAction::none}},
      {u"prefs.swipeRight"_s, u"Archive"_s, AppPrefs{}},
      {u"prefs.themeMode"_s, u"dark"_s, AppPrefs{.themeMode = ThemeMode::dark}},
      {u"prefs.themeMode"_s, u"sepia"_s, AppPrefs{}},
      {u"prefs.density"_s, u"compact"_s, AppPrefs{.density = ListDensity::compact}},
      {u"prefs.lastLocation"_s, u"/tag/t1"_s, AppPrefs{.lastLocation = u"/tag/t1"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.key + u" = "_s + c.stored).toStdString());
    auto store = openStore();
    await(store->setString(c.key, c.stored));
    EXPECT_EQ(Prefs(store).read(), c.expected) << Prefs(store).read().toString().toStdString();
    // The rows share one file. Without this, "compact" from the density row would still be there
    // when the lastLocation row expects the default density.
    await(store->remove(c.key));
  }
}

// The type of the entry counts, not just its text: the string "false" is not a boolean, so the
// default of true stands. The real boolean then replaces it under the same key and is obeyed.
TEST_F(PrefsTest, AConversationViewThatIsNoYesOrNoReadsAsOn) {
  auto store = openStore();
  await(store->setString(u"prefs.conversationView"_s, u"false"_s));
  EXPECT_TRUE(Prefs(store).read().conversationView);
  await(store->setBool(u"prefs.conversationView"_s, false));
  EXPECT_FALSE(Prefs(store).read().conversationView);
}

TEST_F(PrefsTest, WriteStoresEveryKeyAndAReopenedStoreReadsTheSame) {
  // Each field differs from its default, so a key that write left out would read back as the
  // default and fail the comparison.
  const AppPrefs prefs{.themeMode = ThemeMode::light,
                       .swipeLeft = SwipeAction::snooze,
                       .swipeRight = SwipeAction::delete_,
                       .density = ListDensity::compact,
                       .conversationView = false,
                       .lastLocation = u"/view/flagged"_s};
  await(Prefs(openStore()).write(prefs));
  auto reopened = openStore();
  EXPECT_EQ(Prefs(reopened).read(), prefs);
  // The enumerator is delete_ but the stored name has no underscore. Files already written depend
  // on this spelling.
  EXPECT_EQ(reopened->getString(u"prefs.swipeRight"_s), u"delete"_s);
  EXPECT_EQ(reopened->getBool(u"prefs.conversationView"_s), false);
}

TEST_F(PrefsTest, WritingNoLastLocationRemovesTheKey) {
  auto store = openStore();
  await(Prefs(store).write(AppPrefs{.lastLocation = u"/view/sent"_s}));
  // An empty optional has to delete the entry that the first write made; merely skipping it would
  // bring "/view/sent" back on the next read.
  await(Prefs(store).write(AppPrefs{}));
  EXPECT_FALSE(store->contains(u"prefs.lastLocation"_s));
  EXPECT_EQ(Prefs(openStore()).read().lastLocation, std::nullopt);
}

TEST_F(PrefsTest, AWriteIsSeenByAReadBeforeItCompletes) {
  auto store = openStore();
  // The future is held, not awaited, so the read below runs while the write may still be under
  // way. Only themeMode can be checked here, because it is the key that is set first.
  auto written = Prefs(store).write(AppPrefs{.themeMode = ThemeMode::dark});
  // The first key changes at once; the rest follow one after the other.
  EXPECT_EQ(Prefs(store).read().themeMode, ThemeMode::dark);
  // Lets the remaining keys finish before the fixture takes its folder away.
  await(written);
}

TEST(AppPrefs, CopyWithKeepsOrChangesEachFieldAndNeverTheConversationView) {
  // conversationView is the opposite of its default, so a copy built from fresh defaults instead
  // of from base would be noticed.
  const AppPrefs base{.conversationView = false, .lastLocation = u"/view/inbox"_s};
  EXPECT_EQ(base.copyWith({}), base);
  // lastLocation has three cases: left out keeps the old value, an explicit nullopt clears it, and
  // a string replaces it.
  EXPECT_EQ(base.copyWith({.lastLocation = std::nullopt}).lastLocation, std::nullopt);
  EXPECT_EQ(base.copyWith({.lastLocation = u"/view/all"_s}).lastLocation, u"/view/all"_s);

  const AppPrefs changed = base.copyWith({.themeMode = ThemeMode::dark,
                                          .swipeLeft = SwipeAction::none,
                                          .swipeRight = SwipeAction::toggleRead,
                                          .density = ListDensity::compact});
  EXPECT_EQ(changed, (AppPrefs{.themeMode = ThemeMode::dark,
                               .swipeLeft = SwipeAction::none,
                               .swipeRight = SwipeAction::toggleRead,
                               .density = ListDensity::compact,
                               .conversationView = false,
                               .lastLocation = u"/view/inbox"_s}));
}

TEST(AppPrefs, DiagnosticTextNamesEnumsByTypeAndValue) {
  EXPECT_EQ(AppPrefs{}.toString(),
            u"AppPrefs(themeMode: ThemeMode.system, swipeLeft: SwipeAction.delete, "
            u"swipeRight: SwipeAction.archive, density: ListDensity.comfortable, "
            u"conversationView: true, lastLocation: null)"_s);
}

TEST(AppPrefs, EqualPrefsHashAlike) {
  const AppPrefs a{.lastLocation = u"/x"_s};
  const AppPrefs b{.lastLocation = u"/x"_s};
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_NE(a, AppPrefs{});
}

}  // namespace
