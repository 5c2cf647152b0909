/*
 * Checks how coroutines that return a Future run: the body starts inside the call, stops at its
 * first co_await and goes on only when the event loop turns. The tests step that loop by hand,
 * with runQueued for waiting continuations and advance for timers, so each can look at the state
 * between two steps. Small coroutines write to a log or counter owned by the test, which must
 * outlive them. The last part covers settled, which hands a failure to the coroutine as a value
 * instead of throwing it.
 */
#include "platform/async/fake_timer_service.h"
#include "platform/async/future.h"
#include "platform/async/settled.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qp {
namespace {

// Logs after each wait, so a test can see how far the body has come.
Future<int> addLater(Future<int> a, Future<int> b, std::vector<std::string>* log) {
  log->push_back("started");
  int x = co_await a;
  log->push_back("got a");
  int y = co_await b;
  log->push_back("got b");
  co_return x + y;
}

TEST(Coroutine, RunsEagerlyUntilFirstAwaitThenResumesOnLaterTurns) {
  Promise<int> a, b;
  std::vector<std::string> log;
  auto sum = addLater(a.future(), b.future(), &log);
  EXPECT_EQ(log, std::vector<std::string>{"started"});
  a.resolve(2);
  EXPECT_EQ(log.size(), 1u);  // not resumed inside resolve
  FakeTimerService::runQueued();
  b.resolve(3);
  FakeTimerService::runQueued();
  EXPECT_EQ(log, (std::vector<std::string>{"started", "got a", "got b"}));
  EXPECT_EQ(sum.result(), 5);
}

TEST(Coroutine, AwaitingAReadyFutureStillYieldsToTheLoop) {
  std::vector<std::string> log;
  auto sum = addLater(ready(1), ready(1), &log);
  EXPECT_FALSE(sum.isSettled());
  // One call gets through both awaits, because runQueued also runs what is queued while it works.
  FakeTimerService::runQueued();
  EXPECT_EQ(sum.result(), 2);
}

Future<std::string> catchAcrossAwait(Future<int> source) {
  try {
    int v = co_await source;
    co_return "value " + std::to_string(v);
  } catch (const std::runtime_error& e) {
    // The handler turns the failure into an ordinary value, so the returned future succeeds.
    co_return std::string("caught ") + e.what();
  }
}

// Nothing is caught here: the exception leaves the body at co_await and ends up in the returned
// future.
Future<int> rethrowAcrossAwait(Future<int> source) {
  int v = co_await source;
  co_return v;
}

Future<void> throwBeforeAwait() {
  throw std::logic_error("early");
  // Never reached, but it is what makes this function a coroutine. Without it the throw would go
  // straight to the caller and no future would be returned.
  co_return;
}

TEST(Coroutine, ExceptionsCrossCoAwait) {
  auto caught = catchAcrossAwait(failed<int>(std::make_exception_ptr(std::runtime_error("bad"))));
  auto passed = rethrowAcrossAwait(failed<int>(std::make_exception_ptr(std::runtime_error("up"))));
  auto early = throwBeforeAwait();
  EXPECT_TRUE(early.hasError());  // the body threw synchronously; the future carries it
  FakeTimerService::runQueued();
  EXPECT_EQ(caught.result(), "caught bad");
  EXPECT_THROW(passed.result(), std::runtime_error);
  EXPECT_THROW(early.result(), std::logic_error);
}

// Each pause starts only when the one before has ended, so n steps take n * 100 ms.
Future<void> countTo(int n, FakeTimerService* timers, int* counter) {
  for (int i = 0; i < n; ++i) {
    auto pause = timers->delay(std::chrono::milliseconds(100));
    co_await pause;
    ++*counter;
  }
}

TEST(Coroutine, AwaitsTimersOfTheFakeService) {
  FakeTimerService timers;
  int counter = 0;
  auto done = countTo(3, &timers, &counter);
  // The pauses end at 100, 200 and 300 ms, so 250 ms covers two of them and the 50 ms below
  // complete the third. advance resumes the coroutine itself; no runQueued is needed.
  timers.advance(std::chrono::milliseconds(250));
  EXPECT_EQ(counter, 2);
  EXPECT_FALSE(done.isSettled());
  timers.advance(std::chrono::milliseconds(50));
  EXPECT_EQ(counter, 3);
  EXPECT_TRUE(done.hasValue());
}

TEST(Coroutine, ManyAwaitersOfOneFuture) {
  Promise<int> shared;
  std::vector<std::string> log1, log2;
  // Two coroutines wait on the same future and both get the 10, one adding 1 and the other 2.
  auto first = addLater(shared.future(), ready(1), &log1);
  auto second = addLater(shared.future(), ready(2), &log2);
  shared.resolve(10);
  FakeTimerService::runQueued();
  EXPECT_EQ(first.result(), 11);
  EXPECT_EQ(second.result(), 12);
}

// ---- settled: a failure held, not thrown, until the coroutine has done its part ----

// Puts the value back when the save fails, then passes the very same failure on.
Future<int> saveOrPutBack(Future<int> saving, std::vector<std::string>* log) {
  Settled<int> saved = co_await settled(saving);
  if (saved.error) {
    log->push_back("put back");
    // Rethrowing the held pointer passes on the same exception object and not a copy made here,
    // which the test checks by comparing the pointers.
    std::rethrow_exception(saved.error);
  }
  log->push_back("saved " + std::to_string(*saved.value));
  co_return *saved.value;
}

// A Settled<void> is only asked for its error; a null one means success.
Future<std::string> describeVoid(Future<void> work) {
  const Settled<void> done = co_await settled(work);
  co_return done.error ? std::string("failed") : std::string("done");
}

TEST(Settled, AValueComesWithoutAnErrorAndAFailureAfterTheCleanupIsTheSameException) {
  std::vector<std::string> log;
  auto ok = saveOrPutBack(ready(7), &log);
  const auto failure = std::make_exception_ptr(std::runtime_error("refused"));
  Promise<int> saving;
  auto bad = saveOrPutBack(saving.future(), &log);
  EXPECT_FALSE(bad.isSettled());  // waits like any co_await
  saving.reject(failure);
  FakeTimerService::runQueued();
  EXPECT_EQ(log, (std::vector<std::string>{"saved 7", "put back"}));
  EXPECT_EQ(ok.result(), 7);
  EXPECT_EQ(bad.error(), failure);
}

TEST(Settled, AVoidFutureTellsOnlyWhetherItFailed) {
  auto done = describeVoid(ready());
  auto failing = describeVoid(failed<void>(std::make_exception_ptr(std::logic_error("x"))));
  // The temporary promise is destroyed at the end of this statement, when the coroutine is already
  // waiting on its future.
  auto dropped = describeVoid(Promise<void>().future());  // fails with CancelledError
  FakeTimerService::runQueued();
  EXPECT_EQ(done.result(), "done");
  EXPECT_EQ(failing.result(), "failed");
  EXPECT_EQ(dropped.result(), "failed");
}

}  // namespace
}  // namespace qp
