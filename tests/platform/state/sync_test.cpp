/*
 * Checks how a Scope builds providers on demand, marks dependents dirty when a notifier changes,
 * and tells listeners about it. Each test makes its own Scope on the fixture's fake timers, so
 * rebuilds meant for the next turn run when the test calls runQueued(). Build and dispose
 * functions append to a shared journal, and comparing it with an expected Log proves the order of
 * work as well as the values. A test that cares about one phase clears the journal just before it.
 */
#include "holders.h"

#include "platform/async/fake_timer_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qp::state::test {
namespace {

using Log = std::vector<std::string>;

class SyncHolders : public ::testing::Test {
 protected:
  void SetUp() override { journal().clear(); }
  // A fixture member, so it outlives the Scope that each test body creates with its address.
  FakeTimerService timers;
};

TEST_F(SyncHolders, DependencyChainRebuildsInOrderAfterDisposingTopDown) {
  Scope scope({}, {}, &timers);
  // The counter starts at 0, so doubled is 0 and plusOne is 1. plusOne logs before doubled because
  // its build starts first and asks for doubled from inside.
  EXPECT_EQ(scope.read(plusOneProvider), 1);
  EXPECT_EQ(journal(), (Log{"build plusOne", "build doubled"}));
  journal().clear();

  scope.notifier(counterProvider)->increment();
  EXPECT_EQ(journal(), (Log{"dispose plusOne", "dispose doubled"}));  // at once, dependents first
  journal().clear();

  // Counter 1 gives doubled 2 and plusOne 3. No build was logged after the increment until this
  // read.
  EXPECT_EQ(scope.read(plusOneProvider), 3);  // rebuilt lazily on the next read
  EXPECT_EQ(journal(), (Log{"build plusOne", "build doubled"}));
}

TEST_F(SyncHolders, ListenersOfDependentsGetOneCoalescedRebuildOnTheNextTurn) {
  Scope scope({}, {}, &timers);
  std::vector<std::pair<int, int>> seen;
  // The callback dereferences prev unchecked: without the immediate first call, it runs on a
  // change, when there is a previous value.
  auto sub = scope.listen(plusOneProvider,
                          [&](const int* prev, const int& now) { seen.emplace_back(*prev, now); });
  journal().clear();
  auto counter = scope.notifier(counterProvider);
  counter->increment();
  counter->increment();
  EXPECT_TRUE(seen.empty());
  FakeTimerService::runQueued();
  // Two increments give counter 2, doubled 4, plusOne 5. The listener gets one step from 1 to 5
  // and misses the 3 in between; the second increment finds the dependents already disposed, so
  // each hook is logged once.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 5}}));
  EXPECT_EQ(journal(),
            (Log{"dispose plusOne", "dispose doubled", "build plusOne", "build doubled"}));
}

TEST_F(SyncHolders, EverySetNotifiesSynchronouslyEvenWithAnEqualValue) {
  Scope scope({}, {}, &timers);
  std::vector<std::string> seen;
  // The closing true asks for a call at once with the current value. That call has no previous
  // value, hence the null check and "none>0".
  auto sub = scope.listen(
      counterProvider,
      [&](const int* prev, const int& now) {
        seen.push_back((prev ? std::to_string(*prev) : std::string("none")) + ">" +
                       std::to_string(now));
      },
      true);
  auto counter = scope.notifier(counterProvider);
  counter->setState(0);
  counter->increment();
  // A marker in the same list: the entries before it show that the listener ran inside setState()
  // and increment(), with no queued turn.
  seen.push_back("returned");
  EXPECT_EQ(seen, (Log{"none>0", "0>0", "0>1", "returned"}));
}

TEST_F(SyncHolders, ListenerSeesDependentsAlreadyDirtyInsideTheNotification) {
  Scope scope({}, {}, &timers);
  // Builds doubled beforehand, so there is a cached 0 that would show up in the listener if the
  // dependents were marked dirty too late.
  EXPECT_EQ(scope.read(doubledProvider), 0);
  int doubledSeen = -1;
  auto sub =
      scope.listen(counterProvider, [&](const int&) { doubledSeen = scope.read(doubledProvider); });
  scope.notifier(counterProvider)->increment();
  EXPECT_EQ(doubledSeen, 2);
}

TEST_F(SyncHolders, ClosedSubscriptionIsNotCalled) {
  Scope scope({}, {}, &timers);
  int calls = 0;
  auto sub = scope.listen(counterProvider, [&](const int&) { ++calls; });
  scope.notifier(counterProvider)->increment();
  sub.close();
  scope.notifier(counterProvider)->increment();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(sub.isActive());
}

struct Prefs {
  int themeMode = 0;
  int density = 0;
};
class PrefsNotifier final : public Notifier<Prefs> {
 public:
  Prefs build(Ref&) override { return {}; }
  // Replaces the whole value, so a caller changing one field must pass the other along, as {0, 3}
  // does with themeMode.
  void set(Prefs p) { setState(p); }
};
inline const NotifierProvider<PrefsNotifier> prefsProvider{"prefsProvider"};
inline const Provider<QString> themeProvider{
    "themeProvider", [](Ref& ref) {
      journal().push_back("build theme");
      // The dependency is on the int the selector returns, not on the whole Prefs, which has no
      // equality operator to compare by.
      int mode = ref.watchSelect(prefsProvider, [](const Prefs& p) { return p.themeMode; });
      return QString::number(mode);
    }};

TEST_F(SyncHolders, WatchOfASelectedPartIgnoresOtherChanges) {
  Scope scope({}, {}, &timers);
  EXPECT_EQ(scope.read(themeProvider), u"0"_s);
  auto prefs = scope.notifier(prefsProvider);
  // Only density changes, the selected themeMode stays 0, and the theme is not built again. With
  // {2, 3} the selected part goes from 0 to 2, which gives the second build.
  prefs->set({0, 3});
  EXPECT_EQ(scope.read(themeProvider), u"0"_s);
  EXPECT_EQ(journal(), (Log{"build theme"}));
  prefs->set({2, 3});
  EXPECT_EQ(scope.read(themeProvider), u"2"_s);
  EXPECT_EQ(journal(), (Log{"build theme", "build theme"}));
}

// Has a name but no build function, so reading it fails unless the scope overrides it.
inline const Provider<QString> preferencesStoreProvider{"preferencesStoreProvider"};
inline const Provider<QString> storeProvider{
    "storeProvider",
    [](Ref& ref) -> QString { return u"store over "_s + ref.watch(preferencesStoreProvider); }};

TEST_F(SyncHolders, MissingRequiredOverrideIsAProgrammingErrorPassedOnAsDependency) {
  Scope scope({}, {}, &timers);
  try {
    scope.read(preferencesStoreProvider);
    FAIL() << "no failure";
  } catch (const ProgrammingError& e) {
    EXPECT_STREQ(e.what(), "Overridden in main()");
  }
  // One level up, the same failure arrives wrapped in a DependencyError that names the provider
  // that failed, not the one that was read.
  try {
    scope.read(storeProvider);
    FAIL() << "no failure";
  } catch (const DependencyError& e) {
    EXPECT_EQ(e.provider(), u"preferencesStoreProvider"_s);
    // Must stay inside the handler: outside one, std::current_exception() is null and there is no
    // chain to follow to its root.
    EXPECT_TRUE(isProgrammingError(rootCause(std::current_exception())));
  }
}

// Covers three kinds of override: a fixed value, a notifier factory and a build function. The 100
// comes from counter 1 times 100, where the usual doubling would give 2.
TEST_F(SyncHolders, OverridesReplaceValuesBuildsAndNotifiers) {
  Scope scope(
      {preferencesStoreProvider.overrideWithValue(u"prefs"_s),
       counterProvider.overrideWith([] { return std::make_shared<Counter>(); }),
       doubledProvider.overrideWith([](Ref& ref) { return ref.watch(counterProvider) * 100; })},
      {}, &timers);
  EXPECT_EQ(scope.read(storeProvider), u"store over prefs"_s);
  scope.notifier(counterProvider)->increment();
  EXPECT_EQ(scope.read(doubledProvider), 100);
}

struct Query {
  QString view;
  int page = 0;
  bool operator==(const Query&) const = default;
};
// Must agree with operator==: equal queries need equal hashes to find the same member. The
// defaulted comparison takes in a new field by itself, this list does not.
size_t qHash(const Query& q, size_t seed = 0) {
  return qHashMulti(seed, q.view, q.page);
}

// KeepAlive, because the test reads a member twice with no listener in between and expects a
// single build.
inline const ProviderFamily<QString, Query> labelFamily{
    "labelFamily",
    [](Ref&, const Query& q) -> QString {
      journal().push_back("build " + q.view.toStdString());
      return q.view + u"#" + QString::number(q.page);
    },
    state::Lifetime::KeepAlive};

TEST_F(SyncHolders, FamilyMembersAreKeyedByValueAndEnumeratedWithoutCreating) {
  Scope scope({}, {}, &timers);
  EXPECT_FALSE(scope.exists(labelFamily({u"inbox"_s, 1})));
  EXPECT_EQ(scope.read(labelFamily({u"inbox"_s, 1})), u"inbox#1"_s);
  EXPECT_EQ(scope.read(labelFamily({u"inbox"_s, 1})), u"inbox#1"_s);  // same member
  EXPECT_EQ(scope.read(labelFamily({u"sent"_s, 0})), u"sent#0"_s);
  EXPECT_EQ(journal(), (Log{"build inbox", "build sent"}));
  EXPECT_TRUE(scope.exists(labelFamily({u"inbox"_s, 1})));
  // Differs from the existing member by page alone, so both fields count in the key.
  EXPECT_FALSE(scope.exists(labelFamily({u"inbox"_s, 2})));
  auto members = scope.members(labelFamily);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].view, u"inbox"_s);
  EXPECT_EQ(members[1].view, u"sent"_s);
  EXPECT_EQ(scope.members(labelFamily).size(), 2u);  // enumerating created nothing
}

TEST_F(SyncHolders, InvalidateRunsHooksNowAndRebuildsForTheNextReader) {
  Scope scope({}, {}, &timers);
  scope.read(doubledProvider);
  journal().clear();
  // The dispose hook runs during the call. The entry itself stays but holds no value, so exists()
  // is true while peek() is empty until the next read builds it.
  scope.invalidate(doubledProvider);
  EXPECT_EQ(journal(), (Log{"dispose doubled"}));
  EXPECT_TRUE(scope.exists(doubledProvider));
  EXPECT_FALSE(scope.peek(doubledProvider).has_value());
  EXPECT_EQ(scope.read(doubledProvider), 0);
  EXPECT_EQ(journal(), (Log{"dispose doubled", "build doubled"}));
  scope.invalidate(plusOneProvider);  // never created: nothing happens
  EXPECT_FALSE(scope.exists(plusOneProvider));
}

TEST_F(SyncHolders, NewNotifierPerBuildAndTheOldOneIsNotLive) {
  Scope scope({}, {}, &timers);
  auto first = scope.notifier(counterProvider);
  first->increment();
  scope.invalidate(counterProvider);
  EXPECT_FALSE(first->isLive());
  // Were this call to count, the last check would find 2 in the old notifier, or the new state
  // would not be 0.
  first->increment();  // a late call on the old controller changes nothing
  auto second = scope.notifier(counterProvider);
  EXPECT_NE(first, second);
  EXPECT_TRUE(second->isLive());
  EXPECT_EQ(scope.read(counterProvider), 0);
  EXPECT_EQ(first->state(), 1);  // it still shows what it had
}

// The function names loopA inside its own initializer, which works because it runs on a read,
// after loopA is constructed.
inline const Provider<int> loopA{"loopA", [](Ref& ref) { return ref.watch(loopA) + 1; }};

TEST_F(SyncHolders, ACycleIsAProgrammingError) {
  Scope scope({}, {}, &timers);
  // The build asks for loopA while that same build is still under way; the scope has to throw
  // instead of recursing without end.
  EXPECT_THROW(scope.read(loopA), ProgrammingError);
}

TEST_F(SyncHolders, EndingTheScopeRunsEveryDisposeHookDependentsFirst) {
  {
    Scope scope({}, {}, &timers);
    // Reads the dependency before its dependent, so the expected disposal order is not simply the
    // order of the reads. The block's end destroys the scope while the timers still exist.
    scope.read(doubledProvider);
    scope.read(plusOneProvider);
    journal().clear();
  }
  EXPECT_EQ(journal(), (Log{"dispose plusOne", "dispose doubled"}));
}

}  // namespace
}  // namespace qp::state::test
