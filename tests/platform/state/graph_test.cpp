/*
 * Checks the links between holders: what a rebuild tears down and in which order, when a family
 * member starts afresh, and what listeners may do while they are being notified. The providers
 * note their builds, disposals and heard changes in the shared journal, so a test can compare the
 * whole sequence and not just the final value. The fixture clears that journal and brings a new
 * scope for each test.
 */
#include "holders.h"

#include "platform/async/fake_timer_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::state::test {
namespace {

using Log = std::vector<std::string>;

class Graph : public ::testing::Test {
 protected:
  void SetUp() override { journal().clear(); }
  FakeTimerService timers;
  Scope scope{{}, {}, &timers};
};

// The callbacks copy n, so each journal line names the build that registered it, even when it is
// written after the counter has moved on.
inline const Provider<int> follower{
    "follower", [](Ref& ref) {
      const int n = ref.watch(doubledProvider);
      journal().push_back("build follower " + std::to_string(n));
      ref.listen(counterProvider, [n](const int& c) {
        journal().push_back("follower " + std::to_string(n) + " heard " + std::to_string(c));
      });
      ref.onDispose([n] { journal().push_back("dispose follower " + std::to_string(n)); });
      return n;
    }};

TEST_F(Graph, ARebuildEndsTheListensAndHooksOfTheBuildBefore) {
  auto sub = scope.listen(follower, [](const int&) {});
  auto counter = scope.notifier(counterProvider);
  counter->increment();  // follower 0 is torn down before it could hear this
  FakeTimerService::runQueued();
  counter->increment();
  // Teardown is immediate and takes the dependent first, while the rebuild waits for the turn. The
  // list therefore ends with the disposals of the build made from 1 * 2 = 2, and the turn below
  // adds the one from 2 * 2 = 4. No "heard" line appears, as each follower goes before its listen
  // could fire.
  EXPECT_EQ(journal(),
            (Log{"build doubled", "build follower 0", "dispose follower 0", "dispose doubled",
                 "build doubled", "build follower 2", "dispose follower 2", "dispose doubled"}));
  FakeTimerService::runQueued();
  EXPECT_EQ(journal().back(), "build follower 4");
}

struct ListQuery {
  QString view;
  bool operator==(const ListQuery&) const = default;
};
// Equal queries must hash alike, so this goes by view, the same field the defaulted operator==
// compares.
size_t qHash(const ListQuery& q, size_t seed = 0) {
  return qHashMulti(seed, q.view);
}

int controllersMade = 0;
class ListController final : public AsyncNotifier<QStringList> {
 public:
  explicit ListController(const ListQuery& q) : query(q) { ++controllersMade; }
  BuildResult<QStringList> build(Ref&) override { return QStringList{query.view}; }
  ListQuery query;
};
inline const AsyncNotifierFamily<ListController, ListQuery> listFamily{"listFamily"};

TEST_F(Graph, AsyncFamilyMembersStartAfreshOnceDisposed) {
  controllersMade = 0;
  {
    auto sub = scope.listen(listFamily({u"inbox"_s}), [](const auto&) {});
    EXPECT_EQ(scope.notifier(listFamily({u"inbox"_s}))->query.view, u"inbox"_s);
    EXPECT_EQ(*scope.read(listFamily({u"inbox"_s})).current(), QStringList{u"inbox"_s});
    EXPECT_FALSE(scope.peek(listFamily({u"sent"_s})).has_value());
    EXPECT_FALSE(scope.exists(listFamily({u"sent"_s})));  // peek created nothing
  }
  // The subscription is closed, but disposal waits for the turn, so this still finds the first
  // controller. Had it made another, the count at the end would be 3.
  auto old = scope.notifier(listFamily({u"inbox"_s}));
  FakeTimerService::runQueued();
  EXPECT_FALSE(scope.exists(listFamily({u"inbox"_s})));
  EXPECT_FALSE(old->isLive());
  auto fresh = scope.notifier(listFamily({u"inbox"_s}));
  EXPECT_NE(fresh, old);
  EXPECT_EQ(controllersMade, 2);
}

TEST_F(Graph, ListenFiringImmediatelyGivesTheCurrentValueWithoutAPrevious) {
  // Both start with values the callback must overwrite, so a listener that is not called fails the
  // test.
  bool hadPrevious = true;
  int value = -1;
  auto sub = scope.listen(
      doubledProvider,
      [&](const int* prev, const int& now) {
        hadPrevious = prev != nullptr;
        value = now;
      },
      true);
  EXPECT_FALSE(hadPrevious);
  EXPECT_EQ(value, 0);
}

TEST_F(Graph, AListenerMayChangeStateOrUnsubscribeWhileBeingNotified) {
  auto counter = scope.notifier(counterProvider);
  std::vector<int> seen;
  Subscription second;
  // The call with 1 closes the second listener and increments again, which leads to the call with
  // 2, where the guard stops the chain. A -1 or -2 in seen would mean the closed listener was
  // still called.
  auto first = scope.listen(counterProvider, [&](const int& n) {
    seen.push_back(n);
    second.close();  // the other listener goes before it is called
    if (n == 1) counter->increment();
  });
  second = scope.listen(counterProvider, [&](const int& n) { seen.push_back(-n); });
  counter->increment();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(scope.read(counterProvider), 2);
}

}  // namespace
}  // namespace qp::state::test
