// Work that ends because what it waited on, or what it worked for, went away.

#include "platform/async/errors.h"
#include "platform/async/fake_timer_service.h"
#include "platform/async/future.h"
#include "platform/async/settled.h"
#include "platform/async/timer_service.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace qp {
namespace {

TEST(Cancellation, APromiseDroppedUnsettledFailsItsFutureWithCancelledError) {
  Future<int> answer;
  {
    Promise<int> promise;
    answer = promise.future();
    // Both handles end with this block. The future fails when the second of them goes, not at the
    // first.
    Promise<int> copy = promise;  // only the last handle counts
  }
  EXPECT_TRUE(answer.hasError());
  EXPECT_TRUE(isCancelled(answer.error()));
}

TEST(Cancellation, ACopyKeepsThePromiseOpenAndASettledOneStaysAsItWas) {
  // The optional lets the test drop this handle at a moment of its choosing.
  std::optional<Promise<int>> kept;
  Future<int> open, settled;
  {
    Promise<int> promise;
    open = promise.future();
    kept = promise;
    Promise<int> done;
    settled = done.future();
    // Settled before its only handle goes, so the drop finds nothing left to cancel and the 3
    // stays.
    done.resolve(3);
  }
  EXPECT_FALSE(open.isSettled());
  EXPECT_EQ(settled.result(), 3);
  // This was the last handle on the open promise, so its future fails right here, without a turn
  // of the loop.
  kept.reset();
  EXPECT_TRUE(isCancelled(open.error()));
}

// A dropped promise reaches the coroutine as an exception thrown by co_await, so cleanup can go in
// a catch block. Throwing it again is what makes the returned future count as cancelled too. The
// log is a bare pointer and must outlive the coroutine.
Future<int> waitFor(Future<int> source, std::vector<std::string>* log) {
  try {
    const int v = co_await source;
    co_return v;
  } catch (const CancelledError&) {
    log->push_back("cancelled");
    throw;
  }
}

TEST(Cancellation, ACoroutineWaitingOnADroppedPromiseEndsInsteadOfLeaking) {
  std::vector<std::string> log;
  auto promise = std::make_unique<Promise<int>>();
  auto result = waitFor(promise->future(), &log);
  // The drop settles the source at once, but the waiting coroutine resumes only on a later turn,
  // which runQueued provides.
  promise.reset();
  FakeTimerService::runQueued();
  EXPECT_EQ(log, std::vector<std::string>{"cancelled"});
  EXPECT_TRUE(isCancelled(result.error()));
}

TEST(Cancellation, AContinuationChainOfADroppedPromiseFailsToItsEnd) {
  auto promise = std::make_unique<Promise<int>>();
  bool called = false;
  // The comma expression sets the flag and still returns v, so the chain stays a Future<int>.
  auto end = promise->future().then([&](int v) { return called = true, v; });
  promise.reset();
  FakeTimerService::runQueued();
  EXPECT_FALSE(called);
  EXPECT_TRUE(isCancelled(end.error()));
}

TEST(Cancellation, ACancelledTimerFailsItsDelay) {
  FakeTimerService timers;
  auto context = std::make_unique<QObject>();
  Future<void> waited;
  {
    Promise<void> p;
    waited = p.future();
    // Once this block ends, the copy inside the callback is the only handle on the promise, so the
    // promise lives exactly as long as the timer keeps its callback.
    timers.singleShot(10ms, context.get(), [p]() mutable { p.resolve(); });
  }
  context.reset();
  timers.advance(20ms);  // the timer is dropped with its callback, and with it the promise
  EXPECT_TRUE(isCancelled(waited.error()));
}

// ---- guarded awaits ----

struct Owner {
  // Cleared by a test to play an owner that still exists in memory but is no longer in use.
  bool live = true;
  // This is what guarded goes by for an owner held in a shared_ptr: the pointer alone would not
  // tell, since the coroutine's own copy keeps the object in existence.
  bool isLive() const { return live; }
};

// Owner and answer are taken by value, so the coroutine's frame holds them across the wait.
// "asked" is logged before the first co_await and so inside the call itself.
Future<void> applyWhileLive(std::shared_ptr<Owner> owner, Future<int> answer,
                            std::vector<std::string>* log) {
  log->push_back("asked");
  const int v = co_await guarded(owner, answer);
  log->push_back("applied " + std::to_string(v));
}

// The page is a plain pointer that keeps nothing alive; guarded has to notice its destruction so
// that no line after the wait can touch it.
Future<void> showWhileAlive(QObject* page, Future<int> answer, std::vector<std::string>* log) {
  // A local of the coroutine, so its destructor logs when the frame's locals are destroyed. That
  // tells a frame that was ended from one left suspended for good.
  struct Trace {
    std::vector<std::string>* log;
    ~Trace() { log->push_back("frame ended"); }
  } trace{log};
  const int v = co_await guarded(page, answer);
  log->push_back("shown " + std::to_string(v));
}

TEST(GuardedAwait, ResumesWhileTheOwnerLivesAndPassesFailuresOn) {
  auto owner = std::make_shared<Owner>();
  std::vector<std::string> log;
  auto done = applyWhileLive(owner, ready(4), &log);
  auto failing = applyWhileLive(owner, failed<int>(std::make_exception_ptr(std::runtime_error("x"))),
                                &log);
  FakeTimerService::runQueued();
  // Both coroutines log "asked" while they are being called, hence the two in a row. Only the
  // first gets past its wait; the other leaves with the original error, as its owner is live.
  EXPECT_EQ(log, (std::vector<std::string>{"asked", "asked", "applied 4"}));
  EXPECT_TRUE(done.hasValue());
  EXPECT_THROW(failing.result(), std::runtime_error);
}

TEST(GuardedAwait, EndsQuietlyWithCancelledErrorOnceANotifierIsNoLongerLive) {
  auto owner = std::make_shared<Owner>();
  std::vector<std::string> log;
  Promise<int> answer;
  auto done = applyWhileLive(owner, answer.future(), &log);
  owner->live = false;  // rebuilt or disposed meanwhile
  // The answer itself succeeds. The wait fails all the same, because the owner is asked when the
  // answer arrives and not only when the wait begins.
  answer.resolve(4);
  FakeTimerService::runQueued();
  EXPECT_EQ(log, std::vector<std::string>{"asked"});
  EXPECT_TRUE(isCancelled(done.error()));
}

TEST(GuardedAwait, EndsTheFrameOnceItsQObjectIsDestroyed) {
  auto page = std::make_unique<QObject>();
  std::vector<std::string> log;
  Promise<int> answer;
  auto done = showWhileAlive(page.get(), answer.future(), &log);
  page.reset();
  answer.resolve(1);
  FakeTimerService::runQueued();
  EXPECT_EQ(log, std::vector<std::string>{"frame ended"});  // nothing after the co_await ran
  EXPECT_TRUE(isCancelled(done.error()));

  auto alive = std::make_unique<QObject>();
  log.clear();
  auto shown = showWhileAlive(alive.get(), ready(2), &log);
  FakeTimerService::runQueued();
  // With the page alive the order is reversed: the body finishes first, then its locals go.
  EXPECT_EQ(log, (std::vector<std::string>{"shown 2", "frame ended"}));
  EXPECT_TRUE(shown.hasValue());
}

Future<void> showOrTell(QObject* page, Future<int> answer, std::vector<std::string>* log) {
  // settled hands over a failure of the answer as a value, but not the end of the owner: that
  // still leaves the coroutine here. If it came as a value too, the next line would run for a page
  // that no longer exists.
  const Settled<int> got = co_await settled(guarded(page, answer));
  log->push_back(got.error ? std::string("told the failure")
                           : "shown " + std::to_string(*got.value));
}

TEST(GuardedAwait, SettledHandsAFailureOverButStillEndsOnceTheOwnerIsGone) {
  QObject page;
  std::vector<std::string> log;
  auto shown = showOrTell(&page, ready(3), &log);
  auto told =
      showOrTell(&page, failed<int>(std::make_exception_ptr(std::runtime_error("x"))), &log);
  FakeTimerService::runQueued();
  EXPECT_EQ(log, (std::vector<std::string>{"shown 3", "told the failure"}));
  EXPECT_TRUE(shown.hasValue());
  EXPECT_TRUE(told.hasValue());

  auto gone = std::make_unique<QObject>();
  log.clear();
  Promise<int> answer;
  auto ended = showOrTell(gone.get(), answer.future(), &log);
  gone.reset();
  // A real failure arrives after the page has gone. The missing owner wins, so the future reports
  // a cancellation and not "late".
  answer.reject(std::make_exception_ptr(std::runtime_error("late")));
  FakeTimerService::runQueued();
  EXPECT_TRUE(log.empty());  // nothing after the co_await ran, not even the failure branch
  EXPECT_TRUE(isCancelled(ended.error()));
}

// ---- timers that end with their holder ----

TEST(ScopedTimerTest, ReplacingOrDestroyingCancelsTheTimerItHeld) {
  FakeTimerService timers;
  std::vector<std::string> fired;
  {
    ScopedTimer debounce = timers.singleShot(300ms, [&] { fired.push_back("first"); });
    // Assigning cancels the timer held before. Both were due at 300 ms, yet only the second fires.
    debounce = timers.singleShot(300ms, [&] { fired.push_back("second"); });
    timers.advance(300ms);
    EXPECT_EQ(fired, std::vector<std::string>{"second"});
    debounce = timers.periodic(10ms, [&] { fired.push_back("tick"); });
    timers.advance(10ms);
    // A periodic timer stays active after its tick, so it is the end of this block that stops it.
    EXPECT_TRUE(debounce.isActive());
  }
  // Long enough for ten more ticks, had the timer survived its holder.
  timers.advance(100ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"second", "tick"}));
  EXPECT_EQ(timers.activeCount(), 0u);
}

TEST(ScopedTimerTest, AMovedTimerKeepsRunning) {
  FakeTimerService timers;
  int fired = 0;
  ScopedTimer first = timers.singleShot(5ms, [&] { ++fired; });
  ScopedTimer second = std::move(first);
  // Emptying the moved-from holder must not cancel the timer, which now belongs to second.
  first = {};
  timers.advance(5ms);
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace qp
