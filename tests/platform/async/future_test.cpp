/*
 * Pins down the rules of Promise and Future without coroutines: settling never runs a continuation
 * on the spot, it only queues it for a later turn. So the tests settle a promise, check that
 * nothing has happened yet, call runQueued and then look at the outcome. They follow values and
 * failures through chains of then, onError and finally, tie continuations to a QObject that may be
 * deleted first, and join several futures with whenAll.
 */
#include "platform/async/future.h"
#include "platform/async/fake_timer_service.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// Rethrowing is the way to get at what() behind an exception_ptr. The pointer must not be null,
// and an exception not derived from std::exception would pass through to the test.
std::string messageOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  }
}

TEST(Future, ContinuationsRunLaterNeverInsideResolve) {
  Promise<int> promise;
  std::vector<std::string> log;
  // The test has no use for the future that then returns, so detach lets it go while the
  // continuation stays registered.
  promise.future().then([&](int v) { log.push_back("first " + std::to_string(v)); }).detach();
  promise.future().then([&](int v) { log.push_back("second " + std::to_string(v)); }).detach();
  promise.resolve(7);
  log.push_back("resolved");
  FakeTimerService::runQueued();
  // "resolved" comes first although it was logged after resolve, and the two continuations keep
  // the order in which they were added.
  EXPECT_EQ(log, (std::vector<std::string>{"resolved", "first 7", "second 7"}));
}

TEST(Future, ThenOnSettledFutureStillWaitsForLaterTurn) {
  auto future = ready(3);
  bool ran = false;
  future.then([&](int) { ran = true; }).detach();
  EXPECT_FALSE(ran);
  FakeTimerService::runQueued();
  EXPECT_TRUE(ran);
}

TEST(Future, ResolvingInsideContinuationDoesNotReenter) {
  Promise<int> outer;
  Promise<int> inner;
  std::vector<std::string> log;
  inner.future().then([&](int) { log.push_back("inner continuation"); }).detach();
  outer.future().then([&](int) {
    // The inner continuation has to wait for a turn of its own, so the rest of this lambda runs
    // first. The same runQueued call then reaches it.
    inner.resolve(1);
    log.push_back("after inner resolve");
  }).detach();
  outer.resolve(0);
  FakeTimerService::runQueued();
  EXPECT_EQ(log, (std::vector<std::string>{"after inner resolve", "inner continuation"}));
}

TEST(Future, SettlesOnlyOnce) {
  Promise<int> promise;
  // The return value tells whether this call was the one that settled the promise; later calls
  // change nothing.
  EXPECT_TRUE(promise.resolve(1));
  EXPECT_FALSE(promise.resolve(2));
  EXPECT_FALSE(promise.reject(std::make_exception_ptr(std::runtime_error("late"))));
  EXPECT_EQ(promise.future().result(), 1);
}

TEST(Future, ChainsValuesAndFlattensReturnedFutures) {
  Promise<int> source;
  Promise<QString> later;
  // The 42 from the first step only triggers the second, which returns a future. The chain waits
  // for that future and hands its text to the third step, so the result is a Future<QString> and
  // not a future inside a future.
  auto out = source.future()
                 .then([](int v) { return v * 2; })
                 .then([&later](int) { return later.future(); })
                 .then([](const QString& s) { return s + u"!"; });
  source.resolve(21);
  FakeTimerService::runQueued();
  // The chain stands still at the second step until later is resolved.
  EXPECT_FALSE(out.isSettled());
  later.resolve(u"done"_s);
  FakeTimerService::runQueued();
  EXPECT_EQ(out.result(), u"done!"_s);
}

TEST(Future, ATextBuiltByAContinuationIsKeptAsText) {
  auto exclaimed = ready(u"hi"_s).then([](const QString& s) { return s + u"!"; });
  // Where Qt's string builder is in use, s + u"!" is not a QString but a proxy that refers to its
  // operands. Kept as it is, it would outlive the text it points to, so the future must hold a
  // real QString.
  static_assert(std::is_same_v<decltype(exclaimed), Future<QString>>);
  FakeTimerService::runQueued();
  EXPECT_EQ(exclaimed.result(), u"hi!"_s);
}

TEST(Future, ThrowInContinuationFailsResultAndSkipsLaterSteps) {
  // Starts as true and is cleared by the step that must not run.
  bool skipped = true;
  std::string caught;
  auto out = ready(1)
                 .then([](int) -> int { throw std::runtime_error("boom"); })
                 .then([&](int) {
                   skipped = false;
                   return 0;
                 })
                 .onError([&](std::exception_ptr e) {
                   caught = messageOf(e);
                   // Returning a value ends the failure, so the chain comes out as a success with
                   // -1.
                   return -1;
                 });
  FakeTimerService::runQueued();
  EXPECT_TRUE(skipped);
  EXPECT_EQ(caught, "boom");
  EXPECT_EQ(out.result(), -1);
}

TEST(Future, OnErrorPassesValuesThroughAndCanRethrow) {
  bool called = false;
  auto passed = ready(5).onError([&](std::exception_ptr) {
    called = true;
    return 0;
  });
  auto rethrown = failed<int>(std::make_exception_ptr(std::runtime_error("first")))
                      .onError([](std::exception_ptr e) -> int { std::rethrow_exception(e); });
  FakeTimerService::runQueued();
  EXPECT_FALSE(called);
  EXPECT_EQ(passed.result(), 5);
  EXPECT_THROW(rethrown.result(), std::runtime_error);
}

TEST(Future, FinallyRunsOnBothOutcomesAndKeepsThem) {
  int runs = 0;
  auto ok = ready(1).finally([&] { ++runs; });
  auto bad = failed<int>(std::make_exception_ptr(std::runtime_error("x"))).finally([&] { ++runs; });
  // A throw inside finally replaces the outcome, so the 2 is lost and the logic_error takes its
  // place. This callback does not count towards runs.
  auto throwing = ready(2).finally([] { throw std::logic_error("in finally"); });
  FakeTimerService::runQueued();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(ok.result(), 1);
  EXPECT_THROW(bad.result(), std::runtime_error);
  EXPECT_THROW(throwing.result(), std::logic_error);
}

TEST(Future, VoidFuturesChain) {
  Promise<void> promise;
  int steps = 0;
  // The first step returns nothing, so the second takes no argument.
  auto out = promise.future().then([&] { ++steps; }).then([&] {
    ++steps;
    return 9;
  });
  promise.resolve();
  FakeTimerService::runQueued();
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(out.result(), 9);
}

TEST(Future, ContinuationWithDeletedContextIsDroppedAndCancelled) {
  Promise<int> promise;
  auto context = std::make_unique<QObject>();
  bool called = false;
  // The context belongs to the continuation, not the promise: the promise still resolves, while
  // the future returned here fails instead of staying pending for good.
  auto out = promise.future().then(context.get(), [&](int) { called = true; });
  context.reset();
  promise.resolve(1);
  FakeTimerService::runQueued();
  EXPECT_FALSE(called);
  ASSERT_TRUE(out.hasError());
  EXPECT_THROW(out.result(), CancelledError);
}

TEST(Future, ContextDeletedAfterSettleButBeforeTurnStillDrops) {
  auto context = std::make_unique<QObject>();
  bool called = false;
  // The future is settled, so the continuation is already queued when its context goes. The
  // context must therefore be checked at the moment of running.
  ready(1).then(context.get(), [&](int) { called = true; }).detach();
  context.reset();
  FakeTimerService::runQueued();
  EXPECT_FALSE(called);
}

TEST(Future, ContinuationWithLiveContextRuns) {
  QObject context;
  int seen = 0;
  ready(4).then(&context, [&](int v) { seen = v; }).detach();
  failed<int>(std::make_exception_ptr(std::runtime_error("x")))
      .onError(&context, [&](std::exception_ptr) { return seen += 10; }).detach();
  FakeTimerService::runQueued();
  EXPECT_EQ(seen, 14);
}

TEST(Future, ResultOfPendingFutureIsAProgrammingError) {
  Promise<int> promise;
  // result never waits: asking too early throws at once.
  EXPECT_THROW(promise.future().result(), std::logic_error);
  // A future made without a promise can still be asked and counts as pending.
  EXPECT_FALSE(Future<int>().isSettled());
}

TEST(Future, NullExceptionStillFails) {
  // Rethrowing a null exception_ptr is undefined behaviour, so the future has to carry a real
  // exception in its place, a logic_error.
  auto f = failed<int>(nullptr);
  EXPECT_TRUE(f.hasError());
  EXPECT_THROW(f.result(), std::logic_error);
}

TEST(WhenAll, KeepsInputOrderWhateverOrderTheySettleIn) {
  Promise<int> a, b, c;
  auto all = whenAll(std::vector<Future<int>>{a.future(), b.future(), c.future()});
  // They settle as c, a, b, but each value goes to the place its future had in the input: 1, 2, 3.
  c.resolve(3);
  a.resolve(1);
  FakeTimerService::runQueued();
  EXPECT_FALSE(all.isSettled());
  b.resolve(2);
  FakeTimerService::runQueued();
  EXPECT_EQ(all.result(), (std::vector<int>{1, 2, 3}));
}

TEST(WhenAll, WaitsForAllThenFailsWithFirstFailure) {
  Promise<int> a, b, c;
  auto all = whenAll(std::vector<Future<int>>{a.future(), b.future(), c.future()});
  b.reject(std::make_exception_ptr(std::runtime_error("b failed")));
  // This turn lets the failure of b arrive before c fails, so "first" means first in time.
  FakeTimerService::runQueued();
  c.reject(std::make_exception_ptr(std::runtime_error("c failed")));
  FakeTimerService::runQueued();
  EXPECT_FALSE(all.isSettled());  // a is still running
  a.resolve(1);
  FakeTimerService::runQueued();
  ASSERT_TRUE(all.hasError());
  EXPECT_EQ(messageOf(all.error()), "b failed");
}

TEST(WhenAll, EmptyAndVoidInputs) {
  // With no inputs there is nothing to wait for, so the result is an empty list and not a future
  // that stays pending.
  auto none = whenAll(std::vector<Future<int>>{});
  Promise<void> p;
  // One input is settled from the start, so the joined future depends on p alone.
  auto voids = whenAll(std::vector<Future<void>>{p.future(), ready()});
  FakeTimerService::runQueued();
  EXPECT_TRUE(none.result().empty());
  EXPECT_FALSE(voids.isSettled());
  p.resolve();
  FakeTimerService::runQueued();
  EXPECT_TRUE(voids.hasValue());
}

}  // namespace
}  // namespace qp
