/*
 * Drives holders whose value arrives asynchronously and checks their loading, data and error
 * states, what a rebuild keeps of the earlier value, and which answers still count. Builds and
 * renames of the names holder ask a global server, which queues one unsettled promise per request,
 * so an index into calls tells who asked. A test settles a promise, drains the queue with
 * runQueued and then looks at the holder. The build also watches a counter, so a test can cause a
 * rebuild either by invalidating the holder or by changing what it depends on, and the two treat
 * the old value differently.
 */
#include "holders.h"

#include "platform/async/fake_timer_service.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qp::state::test {
namespace {

std::exception_ptr boom(const char* what) {
  return std::make_exception_ptr(std::runtime_error(what));
}

// Each build asks the "server" through a promise the test settles.
struct Server {
  std::vector<Promise<QStringList>> calls;
  // Appends an unsettled promise and hands out its future. A later call may reallocate the vector
  // and move the promises, so tests address them by index and hold no references.
  Future<QStringList> fetch() {
    calls.emplace_back();
    return calls.back().future();
  }
};
// The controllers are made by namespace-level providers and reach a test's own Server only through
// this pointer. It is null between tests, so no build or rename may run there.
Server* server = nullptr;

class NamesController final : public AsyncNotifier<QStringList> {
 public:
  BuildResult<QStringList> build(Ref& ref) override {
    ref.watch(counterProvider);  // stands in for the session
    return server->fetch();
  }
  // The reply may come after a rebuild has ended this controller, so the continuation goes through
  // self and asks isLive before it sets anything. The reply's content is ignored; only its arrival
  // matters.
  Future<void> rename(QString name) {
    auto self = this->self<NamesController>();
    auto reply = server->fetch();
    return reply.then([self, name](const QStringList&) {
      if (self->isLive()) self->setData({name});
    });
  }
};
inline const AsyncNotifierProvider<NamesController> namesProvider{"namesProvider"};

class CachedController final : public AsyncNotifier<QStringList> {
 public:
  // Returning a plain list instead of a future leaves nothing to wait for.
  BuildResult<QStringList> build(Ref&) override { return QStringList{u"cached"_s}; }
};
inline const AsyncNotifierProvider<CachedController> cachedProvider{"cachedProvider"};

// Scopes are locals of the test bodies, so they are gone before timers and fake, which they reach
// by pointer. gtest makes a new fixture per test, so calls[0] is the first request of that test.
class AsyncHolders : public ::testing::Test {
 protected:
  void SetUp() override { server = &fake; }
  void TearDown() override { server = nullptr; }
  Server fake;
  FakeTimerService timers;
};

TEST_F(AsyncHolders, LoadingUntilTheAnswerThenData) {
  Scope scope({}, {}, &timers);
  std::vector<AsyncValue<QStringList>::Kind> kinds;
  // The trailing true calls the listener at once with the current state; without it kinds would
  // start at Data.
  auto sub = scope.listen(
      namesProvider, [&](const auto& v) { kinds.push_back(v.kind); }, true);
  EXPECT_TRUE(scope.read(namesProvider).isLoading());
  EXPECT_FALSE(scope.read(namesProvider).hasValue());
  fake.calls.at(0).resolve({u"a"_s});
  FakeTimerService::runQueued();
  auto v = scope.read(namesProvider);
  ASSERT_TRUE(v.hasData());
  EXPECT_EQ(*v.current(), QStringList{u"a"_s});
  using K = AsyncValue<QStringList>::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::Loading, K::Data}));
}

TEST_F(AsyncHolders, AValueGivenAtOnceIsDataWithoutATurn) {
  Scope scope({}, {}, &timers);
  EXPECT_TRUE(scope.read(cachedProvider).hasData());
}

TEST_F(AsyncHolders, ReloadByInvalidateKeepsThePreviousValueAlsoAfterAFailure) {
  Scope scope({}, {}, &timers);
  auto sub = scope.listen(namesProvider, [](const auto&) {});
  fake.calls.at(0).resolve({u"a"_s});
  FakeTimerService::runQueued();
  scope.invalidate(namesProvider);
  FakeTimerService::runQueued();  // listeners present: rebuilt on the next turn
  ASSERT_EQ(fake.calls.size(), 2u);
  // Loading does not exclude having a value: current() still points at the list from calls[0]
  // while calls[1] is open.
  auto reloading = scope.read(namesProvider);
  EXPECT_TRUE(reloading.isLoading());
  ASSERT_TRUE(reloading.current());
  EXPECT_EQ(*reloading.current(), QStringList{u"a"_s});
  // The failure ends the loading state but not the kept list, so hasError() and a non-null
  // current() hold together.
  fake.calls.at(1).reject(boom("offline"));
  FakeTimerService::runQueued();
  auto failedReload = scope.read(namesProvider);
  EXPECT_TRUE(failedReload.hasError());
  ASSERT_TRUE(failedReload.current());
  EXPECT_EQ(*failedReload.current(), QStringList{u"a"_s});
}

TEST_F(AsyncHolders, RebuildCausedByADependencyStartsWithoutThePreviousValue) {
  Scope scope({}, {}, &timers);
  auto sub = scope.listen(namesProvider, [](const auto&) {});
  fake.calls.at(0).resolve({u"user A"_s});
  FakeTimerService::runQueued();
  // Unlike invalidate, a change in something the build watched drops the old list, so user A's
  // names cannot show up in another session. No turn is run here; the read below already gives the
  // fresh state.
  scope.notifier(counterProvider)->increment();  // "another session"
  auto fresh = scope.read(namesProvider);
  EXPECT_TRUE(fresh.isLoading());
  EXPECT_FALSE(fresh.hasValue());
}

TEST_F(AsyncHolders, InvalidatingAfterADependencyChangeStillDropsTheOldValue) {
  Scope scope({}, {}, &timers);
  EXPECT_TRUE(scope.read(namesProvider).isLoading());
  fake.calls.at(0).resolve({u"user A"_s});
  FakeTimerService::runQueued();
  ASSERT_TRUE(scope.read(namesProvider).hasData());
  scope.notifier(counterProvider)->increment();  // dirty, not yet rebuilt
  // Two causes meet before any rebuild: the dependency change, which drops the value, and the
  // invalidate, which alone would keep it. The drop has to win.
  scope.invalidate(namesProvider);
  EXPECT_FALSE(scope.read(namesProvider).hasValue());
}

TEST_F(AsyncHolders, AnAnswerForARebuiltControllerChangesNothingButReachesTheCaller) {
  Scope scope({}, {}, &timers);
  auto sub = scope.listen(namesProvider, [](const auto&) {});
  fake.calls.at(0).resolve({u"a"_s});
  FakeTimerService::runQueued();
  auto old = scope.notifier(namesProvider);
  auto renamed = old->rename(u"late"_s);  // calls[1]
  // The rename has already taken calls[1], so the rebuild on the next turn asks with calls[2].
  scope.notifier(counterProvider)->increment();
  FakeTimerService::runQueued();
  EXPECT_FALSE(old->isLive());
  fake.calls.at(1).resolve({});
  fake.calls.at(2).resolve({u"fresh"_s});  // the new build's load
  FakeTimerService::runQueued();
  // The caller's future settles although the isLive check skipped setData.
  EXPECT_TRUE(renamed.hasValue());
  EXPECT_EQ(*scope.read(namesProvider).current(), QStringList{u"fresh"_s});
}

TEST_F(AsyncHolders, LateBuildAnswerOfAnEarlierBuildIsIgnored) {
  Scope scope({}, {}, &timers);
  auto sub = scope.listen(namesProvider, [](const auto&) {});
  // The first build is still loading when its dependency changes, so calls[0] now belongs to a
  // build that calls[1] has replaced.
  scope.notifier(counterProvider)->increment();
  FakeTimerService::runQueued();
  ASSERT_EQ(fake.calls.size(), 2u);
  fake.calls.at(0).resolve({u"stale"_s});
  FakeTimerService::runQueued();
  EXPECT_TRUE(scope.read(namesProvider).isLoading());
  fake.calls.at(1).resolve({u"current"_s});
  FakeTimerService::runQueued();
  EXPECT_EQ(*scope.read(namesProvider).current(), QStringList{u"current"_s});
}

TEST_F(AsyncHolders, FutureGivesTheFirstValueOrTheFailure) {
  Scope scope({}, {}, &timers);
  auto first = scope.future(namesProvider);
  EXPECT_FALSE(first.isSettled());
  fake.calls.at(0).resolve({u"x"_s});
  FakeTimerService::runQueued();
  EXPECT_EQ(first.result(), QStringList{u"x"_s});

  // The invalidated holder may still carry "x", yet the new future waits for calls[1] and ends
  // with its runtime_error, not with the old list.
  scope.invalidate(namesProvider);
  auto second = scope.future(namesProvider);  // rebuilt by this read
  fake.calls.at(1).reject(boom("down"));
  FakeTimerService::runQueued();
  EXPECT_THROW(second.result(), std::runtime_error);
}

// Passed on through another holder, the runtime_error arrives as a DependencyError, whereas
// scope.future in the test above gave it unchanged.
TEST_F(AsyncHolders, RefFuturePassesAFailureOnAsDependencyError) {
  static const Provider<Future<QStringList>> viaRef{
      "viaRef", [](Ref& ref) { return ref.future(namesProvider); }};
  Scope scope({}, {}, &timers);
  auto f = scope.read(viaRef);
  fake.calls.at(0).reject(boom("down"));
  FakeTimerService::runQueued();
  EXPECT_THROW(f.result(), DependencyError);
}

TEST_F(AsyncHolders, StreamHolderIsLoadingUntilItsFirstValueThenFollows) {
  // Being static, it can be used by the provider's lambda without a capture. It would also outlive
  // the scope, hence the reset at the end.
  static std::optional<Emitter<int>> emitter;
  static const StreamProvider<int> ticks{"ticks", [](Ref&, Emitter<int> e) { emitter = e; }};
  static const StreamProvider<int> withCurrent{"withCurrent",
                                               [](Ref&, Emitter<int> e) { e.emit(7); }};
  Scope scope({}, {}, &timers);
  std::vector<int> seen;
  auto sub = scope.listen(ticks, [&](const AsyncValue<int>& v) {
    if (v.hasData()) seen.push_back(*v.value);
  });
  EXPECT_TRUE(scope.read(ticks).isLoading());
  // No turn is run between the emits and the check: stream values reach listeners directly.
  emitter->emit(1);
  emitter->emit(2);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(*scope.read(withCurrent).value, 7);  // a value at once counts as the first
  scope.invalidate(ticks);
  EXPECT_FALSE(emitter->isLive());
  emitter.reset();
}

}  // namespace
}  // namespace qp::state::test
