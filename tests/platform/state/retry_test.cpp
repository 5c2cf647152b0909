/*
 * Checks how failed builds are tried again, using a scope that is given a retry rule and a fake
 * clock the tests advance by hand. After a failure the rule returns the pause before the next
 * attempt, or nullopt to give up. The builds count themselves in globals the fixture resets, so a
 * test moves the clock and reads from the counts whether a retry ran. Pending timers show whether
 * another is still to come.
 */
#include "holders.h"

#include "platform/async/fake_timer_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace qp::state::test {
namespace {

// A rule of the kind the session layer gives: three retries, doubling from 200 ms, never for a
// programming error.
std::optional<std::chrono::milliseconds> doublingRule(int retryCount, std::exception_ptr error) {
  // retryCount is the number of retries already made: 0, 1 and 2 give 200, 400 and 800 ms, and 3
  // ends it. A build that keeps failing thus runs four times in all.
  if (retryCount >= 3 || isProgrammingError(error)) return std::nullopt;
  return std::chrono::milliseconds(200 << retryCount);
}

// Shared by three providers below, so a test's figures mean something only while it builds just
// one of them.
int attempts = 0;
bool succeedOnAttempt3 = false;

class Flaky final : public AsyncNotifier<int> {
 public:
  BuildResult<int> build(Ref& ref) override {
    // Lets a test cause a rebuild that is not a retry.
    ref.watch(counterProvider);
    ++attempts;
    if (succeedOnAttempt3 && attempts == 3) return ready(attempts);
    return failed<int>(std::make_exception_ptr(std::runtime_error("503")));
  }
};
inline const AsyncNotifierProvider<Flaky> flakyProvider{"flakyProvider"};

inline const Provider<int> syncFlaky{"syncFlaky", [](Ref&) -> int {
                                       ++attempts;
                                       throw std::runtime_error("no answer");
                                     }};
inline const Provider<int> notLoggedIn{"notLoggedIn", [](Ref&) -> int {
                                         ++attempts;
                                         throw std::logic_error("Not logged in");
                                       }};
int dependentAttempts = 0;
inline const Provider<int> dependsOnFailure{"dependsOnFailure", [](Ref& ref) {
                                              ++dependentAttempts;
                                              return ref.watch(notLoggedIn) + 1;
                                            }};

class Retry : public ::testing::Test {
 protected:
  void SetUp() override {
    attempts = 0;
    dependentAttempts = 0;
    succeedOnAttempt3 = false;
  }
  FakeTimerService timers;
  Scope scope{{}, doublingRule, &timers};
};

TEST_F(Retry, PausesOf200400And800MillisecondsThenStaysFailed) {
  auto sub = scope.listen(flakyProvider, [](const auto&) {});
  // Runs what is queued without moving the clock, so the pauses below count from 0 ms.
  timers.advance(0ms);
  EXPECT_EQ(attempts, 1);
  struct Step {
    std::chrono::milliseconds wait;
    int attempts;
  };
  // Each pair stops 1 ms short of a retry and then reaches it: at 200, 200 + 400 = 600 and 600 +
  // 800 = 1400 ms. The final 10 s show that no fifth attempt follows.
  for (auto step : {Step{199ms, 1}, Step{1ms, 2}, Step{399ms, 2}, Step{1ms, 3}, Step{799ms, 3},
                    Step{1ms, 4}, Step{10s, 4}}) {
    timers.advance(step.wait);
    EXPECT_EQ(attempts, step.attempts) << "at " << timers.now().count() << " ms";
  }
  EXPECT_TRUE(scope.read(flakyProvider).hasError());
  EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(Retry, ASuccessfulRetryEndsTheRetries) {
  succeedOnAttempt3 = true;
  auto first = scope.future(flakyProvider);
  timers.advance(2s);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(first.result(), 3);  // the future waited through the retries
}

TEST_F(Retry, ARebuildFromElsewhereResetsTheCountAndTheTimer) {
  auto sub = scope.listen(flakyProvider, [](const auto&) {});
  // One advance covers both retries, though the 400 ms timer is only set when the first one fires.
  timers.advance(200ms + 400ms);  // two retries made, the third waits 800 ms
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(timers.pendingDelays(), (std::vector<std::chrono::milliseconds>{800ms}));
  scope.notifier(counterProvider)->increment();  // a dependency changed: a fresh build
  timers.advance(0ms);
  EXPECT_EQ(attempts, 4);
  // Had the count gone on, this fourth failure would have reached the rule with 3 and left no
  // timer. A pause of 200 ms shows it began again at 0.
  EXPECT_EQ(timers.pendingDelays(), (std::vector<std::chrono::milliseconds>{200ms}));
}

TEST_F(Retry, DisposingCancelsAPendingRetry) {
  {
    auto sub = scope.listen(flakyProvider, [](const auto&) {});
    timers.advance(0ms);
  }
  timers.advance(0ms);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(timers.activeCount(), 1u);  // keep-alive holder: still there, still retrying
  // Without a listener no new build starts here, so the pending timer goes and none replaces it.
  scope.invalidate(flakyProvider);
  EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(Retry, SynchronousFailuresAreRetriedToo) {
  // The reader gets the first failure at once; the retry happens later, without anyone reading
  // again.
  EXPECT_THROW(scope.read(syncFlaky), std::runtime_error);
  timers.advance(200ms);
  EXPECT_EQ(attempts, 2);
}

TEST_F(Retry, NoRetryForAProgrammingErrorNorForAFailurePassedOn) {
  // The logic_error from notLoggedIn is refused by the rule at once. The dependent gets it from
  // watch as a DependencyError and is not retried either, so both counts stay at 1 however far the
  // clock moves.
  EXPECT_THROW(scope.read(dependsOnFailure), DependencyError);
  timers.advance(10s);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(dependentAttempts, 1);
  EXPECT_EQ(timers.activeCount(), 0u);
}

}  // namespace
}  // namespace qp::state::test
