// A change of one holder fanning out to 1,000 dependent holders and 1,000 listeners, and the
// cost of closing many listeners and dependents (linear, not quadratic: the tests count the
// steps, these give the times at two sizes).

#include "platform/async/fake_timer_service.h"
#include "platform/state/state.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

using namespace qp::state;

class Source final : public Notifier<int> {
 public:
  int build(Ref&) override { return 0; }
  void bump() { setState(state() + 1); }
};
const NotifierProvider<Source> sourceProvider{"sourceProvider"};

const ProviderFamily<int, int> dependentFamily{
    "dependentFamily", [](Ref& ref, const int& i) { return ref.watch(sourceProvider) + i; },
    Lifetime::KeepAlive};

// Queued calls need an application object; the benchmark main has none of its own.
void app() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "quillpost_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
}

// setState, then the one coalesced turn that rebuilds every dependent and calls its listener.
void BM_ChangeFansOutToDependentsAndListeners(benchmark::State& state) {
  app();
  const int n = static_cast<int>(state.range(0));
  qp::FakeTimerService timers;
  Scope scope({}, {}, &timers);
  std::vector<Subscription> subs;
  long long sum = 0;
  for (int i = 0; i < n; ++i)
    subs.push_back(scope.listen(dependentFamily(i), [&sum](const int& v) { sum += v; }));
  auto source = scope.notifier(sourceProvider);
  for (auto _ : state) {
    source->bump();
    qp::FakeTimerService::runQueued();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChangeFansOutToDependentsAndListeners)->Arg(1000)->Unit(benchmark::kMillisecond);

// The synchronous part alone: 1,000 listeners of the changed holder itself.
void BM_ChangeNotifiesDirectListeners(benchmark::State& state) {
  app();
  const int n = static_cast<int>(state.range(0));
  qp::FakeTimerService timers;
  Scope scope({}, {}, &timers);
  std::vector<Subscription> subs;
  long long sum = 0;
  for (int i = 0; i < n; ++i)
    subs.push_back(scope.listen(sourceProvider, [&sum](const int& v) { sum += v; }));
  auto source = scope.notifier(sourceProvider);
  for (auto _ : state) source->bump();
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ChangeNotifiesDirectListeners)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Subscribing n listeners to one holder and closing them all in subscription order.
void BM_ListenThenCloseAll(benchmark::State& state) {
  app();
  const int n = static_cast<int>(state.range(0));
  qp::FakeTimerService timers;
  Scope scope({}, {}, &timers);
  for (auto _ : state) {
    std::vector<Subscription> subs;
    subs.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) subs.push_back(scope.listen(sourceProvider, [](const int&) {}));
    subs.clear();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListenThenCloseAll)->Arg(2'000)->Arg(16'000)->Unit(benchmark::kMillisecond);

const ProviderFamily<int, int> droppedFamily{
    "droppedFamily", [](Ref& ref, const int& i) { return ref.watch(sourceProvider) + i; }};

// n holders that depend on one source, built and dropped again.
void BM_BuildThenDropDependents(benchmark::State& state) {
  app();
  const int n = static_cast<int>(state.range(0));
  qp::FakeTimerService timers;
  Scope scope({}, {}, &timers);
  auto keep = scope.listen(sourceProvider, [](const int&) {});
  for (auto _ : state) {
    std::vector<Subscription> rows;
    rows.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) rows.push_back(scope.listen(droppedFamily(i), [](const int&) {}));
    rows.clear();
    qp::FakeTimerService::runQueued();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildThenDropDependents)->Arg(1'000)->Arg(8'000)->Unit(benchmark::kMillisecond);

}  // namespace
