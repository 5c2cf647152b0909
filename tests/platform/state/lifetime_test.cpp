/*
 * Checks how long holders and listeners live. A family member without a reader goes on the next
 * turn, which a test triggers with runQueued, while a listener or a watching holder keeps it. Two
 * counters, reset by the fixture, tell a surviving build from a fresh one. The later tests end a
 * scope, a widget or a context object first and check that its subscriptions end with it.
 */
#include "holders.h"

#include "platform/async/fake_timer_service.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

using namespace std::chrono_literals;

namespace qp::state::test {
namespace {

int builds = 0;
int disposals = 0;
// The counter stays at 0 in the tests that use this family, so member 3 gives 3 * 3 + 0 = 9. Both
// counts run over all members together.
inline const ProviderFamily<int, int> squareFamily{"squareFamily", [](Ref& ref, const int& n) {
                                                     ++builds;
                                                     ref.onDispose([] { ++disposals; });
                                                     return n * n + ref.watch(counterProvider);
                                                   }};

class Lifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    builds = 0;
    disposals = 0;
  }
  FakeTimerService timers;
  // Declared after timers and so destroyed before it, since the scope keeps using that pointer.
  Scope scope{{}, {}, &timers};
};

TEST_F(Lifetime, AnUnreadMemberIsDisposedOnTheNextTurn) {
  {
    auto sub = scope.listen(squareFamily(3), [](const int&) {});
    EXPECT_TRUE(scope.exists(squareFamily(3)));
  }
  EXPECT_TRUE(scope.exists(squareFamily(3)));  // not on the spot
  FakeTimerService::runQueued();
  EXPECT_FALSE(scope.exists(squareFamily(3)));
  EXPECT_EQ(disposals, 1);
  EXPECT_EQ(scope.read(squareFamily(3)), 9);  // reading again makes a fresh one
  EXPECT_EQ(builds, 2);
}

TEST_F(Lifetime, SurvivesASwapOfListenersWithinOneTurn) {
  auto first = std::make_unique<Subscription>(scope.listen(squareFamily(2), [](const int&) {}));
  // For a moment the member has no reader at all. Only because disposal waits for the turn can the
  // next listener take over the same build, which leaves builds at 1.
  first.reset();
  auto second = scope.listen(squareFamily(2), [](const int&) {});
  FakeTimerService::runQueued();
  EXPECT_TRUE(scope.exists(squareFamily(2)));
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(disposals, 0);
  second.close();
  FakeTimerService::runQueued();
  EXPECT_FALSE(scope.exists(squareFamily(2)));
}

TEST_F(Lifetime, AReadAloneKeepsNothingAlive) {
  EXPECT_EQ(scope.read(squareFamily(4)), 16);
  EXPECT_TRUE(scope.exists(squareFamily(4)));
  FakeTimerService::runQueued();
  EXPECT_FALSE(scope.exists(squareFamily(4)));
}

TEST_F(Lifetime, AWatchingHolderKeepsAMemberAlive) {
  static const Provider<int> sum{
      "sum", [](Ref& ref) { return ref.watch(squareFamily(1)) + ref.watch(squareFamily(2)); }};
  auto sub = scope.listen(sum, [](const int&) {});
  FakeTimerService::runQueued();
  EXPECT_EQ(scope.members(squareFamily), (std::vector<int>{1, 2}));
  sub.close();
  FakeTimerService::runQueued();  // the sum goes (keep-alive, but unread members of a family go)
  EXPECT_TRUE(scope.exists(sum));
  EXPECT_EQ(scope.members(squareFamily), (std::vector<int>{1, 2}));  // watched by the kept sum
  // This makes the kept sum let go of what it watched. With no listener it is not rebuilt, so
  // members 1 and 2 have lost their last reader and go on the turn.
  scope.invalidate(sum);
  FakeTimerService::runQueued();
  EXPECT_TRUE(scope.members(squareFamily).empty());
}

TEST_F(Lifetime, ASubscriptionOutlivingItsScopeIsHarmless) {
  Subscription sub;
  {
    Scope shortLived{{}, {}, &timers};
    // The assignment carries the subscription out of the block, so the scope ends first while the
    // listener is still registered.
    sub = shortLived.listen(counterProvider, [](const int&) {});
  }
  EXPECT_FALSE(sub.isActive());
  sub.close();
}

// A widget that follows a holder the recommended way: the bag is its last member.
class CounterLabel final : public QWidget {
 public:
  CounterLabel(Scope& scope, int* calls) : calls_(calls) {
    subs_ += scope.listen(counterProvider, [this](const int& n) { seen_ = n, ++*calls_; });
  }
  int seen() const { return seen_; }

 private:
  int* calls_;
  int seen_ = -1;
  // Members are destroyed in reverse order and before the QWidget base, so the listener, which
  // captures this, ends before anything it writes to.
  SubscriptionBag subs_;
};

TEST_F(Lifetime, NoCallbackReachesADestroyedWidget) {
  int calls = 0;
  auto label = std::make_unique<CounterLabel>(scope, &calls);
  auto counter = scope.notifier(counterProvider);
  counter->increment();
  EXPECT_EQ(label->seen(), 1);
  label.reset();
  counter->increment();
  EXPECT_EQ(calls, 1);

  auto* holder = new QWidget;
  int contextCalls = 0;
  // No subscription is kept: the context object bounds the listener's life. The increment before
  // the delete counts once, the one after it not at all.
  scope.listen(counterProvider, holder, [&](const int&) { ++contextCalls; });
  counter->increment();
  delete holder;
  counter->increment();
  EXPECT_EQ(contextCalls, 1);
}

}  // namespace
}  // namespace qp::state::test
