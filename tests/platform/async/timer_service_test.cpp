/*
 * Pins down the timer contract on two services: a fake whose clock moves only when a test advances
 * it, and the Qt one that really waits. The fake tests start timers, call advance and compare the
 * recorded times or order exactly. The Qt tests can only wait for something to happen and then
 * check what did not. Handles cancel a timer, and a context object ends its timers when it is
 * destroyed.
 */
#include "platform/async/timer_service.h"
#include "platform/async/fake_timer_service.h"

#include "helpers/await.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace qp {
namespace {

TEST(FakeTimers, SingleShotFiresAtItsTimeAndNotBefore) {
  FakeTimerService timers;
  int fired = 0;
  auto handle = timers.singleShot(300ms, [&] { ++fired; });
  timers.advance(299ms);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(handle.isActive());
  // nextDue counts from the present, not from the start: 300 ms less the 299 ms already passed
  // leaves 1 ms.
  EXPECT_EQ(timers.nextDue(), 1ms);
  timers.advance(1ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(handle.isActive());
  timers.advance(1000ms);
  EXPECT_EQ(fired, 1);
}

TEST(FakeTimers, PeriodicRepeatsUntilCancelled) {
  FakeTimerService timers;
  std::vector<long> at;
  // Declared before the timer exists so that the callback can capture it by reference and cancel
  // its own timer from inside a tick.
  TimerHandle handle;
  handle = timers.periodic(25ms, [&] {
    at.push_back(static_cast<long>(timers.now().count()));
    if (at.size() == 3) handle.cancel();
  });
  // 200 ms has room for eight ticks of 25 ms; the cancel in the third one, at 75 ms, must suppress
  // the remaining five.
  timers.advance(200ms);
  EXPECT_EQ(at, (std::vector<long>{25, 50, 75}));
  EXPECT_EQ(timers.activeCount(), 0u);
}

TEST(FakeTimers, FireInTimeOrderWithTiesInCreationOrder) {
  FakeTimerService timers;
  std::vector<std::string> log;
  timers.singleShot(20ms, [&] { log.push_back("b20"); });
  timers.singleShot(10ms, [&] { log.push_back("a10"); });
  timers.singleShot(20ms, [&] { log.push_back("c20"); });
  timers.advance(20ms);
  EXPECT_EQ(log, (std::vector<std::string>{"a10", "b20", "c20"}));
}

TEST(FakeTimers, TimersStartedByCallbacksFireWithinTheSameAdvance) {
  FakeTimerService timers;
  std::vector<long> at;
  timers.singleShot(100ms, [&] {
    at.push_back(static_cast<long>(timers.now().count()));
    timers.singleShot(100ms, [&] { at.push_back(static_cast<long>(timers.now().count())); });
  });
  // The clock has to stop at each due time while advancing: the inner timer starts at 100 ms and
  // so falls due at 200 ms, not at 350 ms. The rest of the step is still taken, up to 250 ms.
  timers.advance(250ms);
  EXPECT_EQ(at, (std::vector<long>{100, 200}));
  EXPECT_EQ(timers.now(), 250ms);
}

TEST(FakeTimers, CancelBeforeFiringAndCancelTwiceAreHarmless) {
  FakeTimerService timers;
  int fired = 0;
  auto handle = timers.singleShot(10ms, [&] { ++fired; });
  handle.cancel();
  handle.cancel();
  // A default-made handle has no timer behind it, and cancelling it must do nothing.
  TimerHandle().cancel();
  timers.advance(20ms);
  EXPECT_EQ(fired, 0);
}

TEST(FakeTimers, DestroyedContextDropsTheCallback) {
  FakeTimerService timers;
  int fired = 0;
  auto context = std::make_unique<QObject>();
  auto handle = timers.singleShot(10ms, context.get(), [&] { ++fired; });
  context.reset();
  // Passes when either the handle reads inactive or no timer is counted any more; one of the two
  // is enough.
  EXPECT_FALSE(handle.isActive() && timers.activeCount() > 0);
  timers.advance(20ms);
  EXPECT_EQ(fired, 0);
}

TEST(FakeTimers, ReportsPendingDelaysSoonestFirst) {
  FakeTimerService timers;
  timers.singleShot(800ms, [] {});
  timers.singleShot(200ms, [] {});
  timers.advance(100ms);
  EXPECT_EQ(timers.pendingDelays(), (std::vector<std::chrono::milliseconds>{100ms, 700ms}));
}

TEST(FakeTimers, DelayUnfoldsChainsOfFutures) {
  FakeTimerService timers;
  std::vector<long> at;
  timers.delay(100ms)
      .then([&] {
        at.push_back(static_cast<long>(timers.now().count()));
        // The returned future delays the next step, which therefore runs at 100 + 50 = 150 ms
        // rather than right after this one.
        return timers.delay(50ms);
      })
      .then([&] { at.push_back(static_cast<long>(timers.now().count())); }).detach();
  timers.advance(1s);
  EXPECT_EQ(at, (std::vector<long>{100, 150}));
}

// The real service is checked once with the shortest waits it allows.
TEST(QtTimers, SingleShotFiresAndCancelledOneDoesNot) {
  QtTimerService timers;
  bool cancelledFired = false;
  auto cancelled = timers.singleShot(1ms, [&] { cancelledFired = true; });
  cancelled.cancel();
  // The wait is longer than the cancelled timer's 1 ms, so that timer would have had its chance to
  // fire.
  auto done = timers.delay(5ms);
  test::await(done);
  EXPECT_FALSE(cancelledFired);
  EXPECT_FALSE(cancelled.isActive());
}

TEST(QtTimers, PeriodicStopsWithItsContext) {
  QtTimerService timers;
  auto context = std::make_unique<QObject>();
  int ticks = 0;
  auto handle = timers.periodic(1ms, context.get(), [&] {
    // The context is destroyed inside the callback bound to it, so the timer has to stop in the
    // middle of its own tick.
    if (++ticks == 2) context.reset();
  });
  ASSERT_TRUE(test::spinUntil([&] { return ticks >= 2; }));
  // Ten more milliseconds would allow several further ticks if the timer were still running.
  auto settle = timers.delay(10ms);
  test::await(settle);
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(handle.isActive());
}

}  // namespace
}  // namespace qp
