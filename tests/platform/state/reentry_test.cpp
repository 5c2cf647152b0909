// Notifications that re-enter the container: listeners that set, throw or read, builds that
// see what they watch change under them. Each case also runs in the sanitizer build, where a
// dangling link between holders shows as a use after free.

#include "holders.h"

#include "platform/async/fake_timer_service.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace qp::state::test {
namespace {

using Seen = std::vector<std::pair<int, int>>;

class Reentry : public ::testing::Test {
 protected:
  void SetUp() override { journal().clear(); }
  FakeTimerService timers;
  Scope scope{{}, {}, &timers};
};

TEST_F(Reentry, AListenerThatSetsItsHolderLetsEveryListenerHearTheChangesInOrder) {
  auto counter = scope.notifier(counterProvider);
  Seen first, second;
  auto a = scope.listen(counterProvider, [&](const int* prev, const int& now) {
    first.emplace_back(*prev, now);
    if (now == 1) counter->setState(5);
  });
  auto b = scope.listen(counterProvider,
                        [&](const int* prev, const int& now) { second.emplace_back(*prev, now); });
  counter->increment();
  EXPECT_EQ(first, (Seen{{0, 1}, {1, 5}}));
  EXPECT_EQ(second, (Seen{{0, 1}, {1, 5}}));  // never the newer value before the older one
  EXPECT_EQ(scope.read(counterProvider), 5);
}

TEST_F(Reentry, SeveralSetsDuringOneRoundEndInOneMoreRoundWithTheLastValue) {
  auto counter = scope.notifier(counterProvider);
  Seen heard;
  auto a = scope.listen(counterProvider, [&](const int& now) {
    if (now == 1) {
      counter->setState(2);
      counter->setState(3);
    }
  });
  auto b = scope.listen(counterProvider,
                        [&](const int* prev, const int& now) { heard.emplace_back(*prev, now); });
  counter->increment();
  EXPECT_EQ(heard, (Seen{{0, 1}, {1, 3}}));
}

TEST_F(Reentry, AThrowingListenerIsLoggedAndTheOthersStillRun) {
  auto counter = scope.notifier(counterProvider);
  int later = 0;
  auto a = scope.listen(counterProvider, [](const int&) { throw std::runtime_error("listener"); });
  auto b = scope.listen(counterProvider, [&](const int& n) { later = n; });
  EXPECT_NO_THROW(counter->increment());  // the setter never sees a listener's failure
  EXPECT_EQ(later, 1);
  EXPECT_NO_THROW(counter->increment());
  EXPECT_EQ(later, 2);
}

inline const Provider<int> failsOnOne{"failsOnOne", [](Ref& ref) {
                                        const int n = ref.watch(counterProvider);
                                        if (n == 1) throw std::runtime_error("no one");
                                        return n;
                                      }};

TEST_F(Reentry, AFailedRebuildReachesTheListenersAsTheFailure) {
  std::vector<std::string> heard;
  auto sub = scope.listen(
      failsOnOne, [&](const int& n) { heard.push_back(std::to_string(n)); }, false,
      [&](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          heard.push_back(e.what());
        }
      });
  auto counter = scope.notifier(counterProvider);
  counter->increment();
  FakeTimerService::runQueued();
  counter->increment();
  FakeTimerService::runQueued();
  EXPECT_EQ(heard, (std::vector<std::string>{"no one", "2"}));
}

// The watched holder goes away as soon as nothing depends on it: a dependency lost during a
// build would let it go while the dependent still points at it.
inline const NotifierProvider<Counter> shortLivedCounter{"shortLivedCounter",
                                                         state::Lifetime::AutoDispose};
inline const Provider<int> normalising{"normalising", [](Ref& ref) {
                                         const int n = ref.watch(shortLivedCounter);
                                         journal().push_back("build " + std::to_string(n));
                                         if (n == 0) ref.notifier(shortLivedCounter)->setState(1);
                                         return n;
                                       }};

TEST_F(Reentry, ASetThatReachesADependentStillBuildingStartsThatBuildOver) {
  EXPECT_EQ(scope.read(normalising), 1);  // never the value its build had already left behind
  EXPECT_EQ(journal(), (std::vector<std::string>{"build 0", "build 1"}));
  FakeTimerService::runQueued();
  EXPECT_TRUE(scope.exists(shortLivedCounter));  // still watched, so still alive
  scope.notifier(shortLivedCounter)->setState(7);
  EXPECT_EQ(scope.read(normalising), 7);  // it still follows
  scope.invalidate(normalising);          // lets go of the counter, which is not read now
  FakeTimerService::runQueued();
  EXPECT_FALSE(scope.exists(shortLivedCounter));
  EXPECT_EQ(scope.read(normalising), 1);  // a fresh counter, normalised again
}

inline const Provider<int> restless{"restless", [](Ref& ref) {
                                      const int n = ref.watch(counterProvider);
                                      ref.notifier(counterProvider)->setState(n + 1);
                                      return n;
                                    }};

TEST_F(Reentry, ABuildThatAlwaysChangesWhatItWatchesIsAProgrammingError) {
  EXPECT_THROW(scope.read(restless), ProgrammingError);
  EXPECT_FALSE(scope.peek(restless).has_value());
}

inline const Provider<int> rereadOnDispose{
    "rereadOnDispose", [](Ref& ref) {
      const int n = ref.watch(counterProvider);
      Scope* scope = &ref.scope();
      ref.onDispose([scope, n] {
        journal().push_back("dispose " + std::to_string(n) + ", read " +
                            std::to_string(scope->read(rereadOnDispose)));
      });
      return n;
    }};

TEST_F(Reentry, ADisposeHookMayReadTheHolderItEnds) {
  EXPECT_EQ(scope.read(rereadOnDispose), 0);
  scope.notifier(counterProvider)->increment();
  EXPECT_EQ(journal(), (std::vector<std::string>{"dispose 0, read 1"}));
  EXPECT_EQ(scope.read(rereadOnDispose), 1);  // the build the hook made is kept
  scope.notifier(counterProvider)->increment();
  EXPECT_EQ(journal().back(), "dispose 1, read 2");
}

TEST_F(Reentry, AListenerThatReadsADependentDuringTheRoundSeesItRebuilt) {
  EXPECT_EQ(scope.read(plusOneProvider), 1);
  std::vector<int> seen;
  auto counter = scope.notifier(counterProvider);
  auto sub = scope.listen(counterProvider, [&](const int& n) {
    seen.push_back(scope.read(plusOneProvider));
    if (n == 1) counter->increment();
  });
  counter->increment();
  EXPECT_EQ(seen, (std::vector<int>{3, 5}));
  EXPECT_EQ(scope.read(plusOneProvider), 5);
}

}  // namespace
}  // namespace qp::state::test
