/*
 * Checks the client's own state: the ordered selection, the selected message, the preferences and
 * the deep-link stream. The fixture opens a scope in SetUp; the tests read a provider through it,
 * change the value through the notifier and read again. Signing in or out is the one outside force
 * here, and it must empty both selection providers while the preferences stay.
 */
#include "core/providers/local_state.h"
#include "providers_fixture.h"


using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class LocalStateTest : public ProvidersFixture {
 protected:
  void SetUp() override {
    ProvidersFixture::SetUp();
    makeScope();
    keep(selectionProvider);
    keep(selectedMessageIdProvider);
    keep(prefsProvider);
  }
  QStringList selection() { return scope().read(selectionProvider); }
  SelectionController& selector() { return *scope().notifier(selectionProvider); }
};

TEST_F(LocalStateTest, SelectionKeepsTheOrderOfAddingAndEachIdOnce) {
  EXPECT_TRUE(selection().isEmpty());
  selector().toggle(u"m2"_s);
  selector().toggle(u"m1"_s);
  EXPECT_EQ(selection(), (QStringList{u"m2"_s, u"m1"_s}));
  selector().toggle(u"m2"_s);
  EXPECT_EQ(selection(), QStringList{u"m1"_s});
  selector().toggle(u"m2"_s);
  selector().toggle(u"m2"_s);
  EXPECT_EQ(selection(), QStringList{u"m1"_s});

  // Ids already selected keep their place and new ones are appended in argument order: from m1,
  // the call with m3, m1, m4, m3 gives m1, m3, m4.
  selector().selectAll({u"m3"_s, u"m1"_s, u"m4"_s, u"m3"_s});
  EXPECT_EQ(selection(), (QStringList{u"m1"_s, u"m3"_s, u"m4"_s}));
  selector().clear();
  EXPECT_TRUE(selection().isEmpty());
}

// Many ids, each once, in the order given, and a second select-all of them adds nothing (how the
// cost grows with their number is measured in bench/message_list_bench.cpp).
TEST_F(LocalStateTest, SelectAllOfManyIdsKeepsEachOnceInOrder) {
  QStringList ids;
  for (int i = 0; i < 20'000; ++i) ids << u"msg_%1_0123456789abcdef"_s.arg(i);
  // Selected first, this id must stay at the head when the rest are added, hence the move from
  // index 7 to 0 in the expected list.
  selector().toggle(ids.at(7));
  selector().selectAll(ids);
  selector().selectAll(ids);
  QStringList expected = ids;
  expected.move(7, 0);
  EXPECT_EQ(selection(), expected);
}

TEST_F(LocalStateTest, EveryChangeReachesTheReaders) {
  int changes = 0;
  auto sub = scope().listen(selectionProvider, [&](const QStringList&) { ++changes; });
  selector().toggle(u"m1"_s);
  // The id is selected already, so the content stays the same, yet the listener must still be
  // called: toggle, selectAll and clear make three.
  selector().selectAll({u"m1"_s});
  selector().clear();
  EXPECT_EQ(changes, 3);
}

TEST_F(LocalStateTest, PreferencesChangeAtOnceAndAreWrittenThrough) {
  EXPECT_EQ(scope().read(prefsProvider), AppPrefs{});
  scope().notifier(prefsProvider)->update([](const AppPrefs& p) {
    return p.copyWith({.themeMode = ThemeMode::dark, .lastLocation = u"/view/sent"_s});
  });
  EXPECT_EQ(scope().read(prefsProvider).themeMode, ThemeMode::dark);
  // Readers see the new value at once, but the store receives it later, so the test has to wait
  // before it looks there.
  ASSERT_TRUE(
      spinUntil([&] { return prefs->getString(u"prefs.lastLocation"_s) == u"/view/sent"_s; }));
  EXPECT_EQ(prefs->getString(u"prefs.themeMode"_s), u"dark"_s);
  EXPECT_EQ(Prefs(prefs).read(), scope().read(prefsProvider));
}

TEST_F(LocalStateTest, NewSessionEmptiesTheSelectionAndKeepsThePreferences) {
  signIn();
  selector().toggle(u"m1"_s);
  scope().notifier(selectedMessageIdProvider)->select(u"m1"_s);
  scope().notifier(prefsProvider)->update([](const AppPrefs& p) {
    return p.copyWith({.themeMode = ThemeMode::light, .swipeLeft = SwipeAction::snooze});
  });
  await(session().logout());
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_EQ(scope().read(selectedMessageIdProvider), std::nullopt);

  // A selection made while signed out must not leak into the next session, so signing in has to
  // empty it as well.
  selector().toggle(u"m9"_s);
  scope().notifier(selectedMessageIdProvider)->select(u"m9"_s);
  signIn();
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_EQ(scope().read(selectedMessageIdProvider), std::nullopt);
  EXPECT_EQ(scope().read(prefsProvider).themeMode, ThemeMode::light);
  EXPECT_EQ(scope().read(prefsProvider).swipeLeft, SwipeAction::snooze);
}

TEST_F(LocalStateTest, DeepLinksReachEverySubscriber) {
  auto links = scope().read(deepLinksProvider);
  QList<QUrl> first, second;
  // Declared after the two lists so that it is destroyed before them, which ends the connections
  // while the captured lists still exist.
  QObject receiver;
  QObject::connect(links.get(), &DeepLinkStream::linkReceived, &receiver,
                   [&](const QUrl& u) { first.append(u); });
  // Reading the provider again must give the same stream, since the link is published through the
  // first pointer alone.
  QObject::connect(scope().read(deepLinksProvider).get(), &DeepLinkStream::linkReceived, &receiver,
                   [&](const QUrl& u) { second.append(u); });
  links->publish(QUrl(u"quillpost://oauth-complete?accountId=acc_1"_s));
  EXPECT_EQ(first.size(), 1);
  EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace qp::test
