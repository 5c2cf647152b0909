// The lists of listeners and dependents: a round of calls sees the listeners present when it
// started, in subscription order, whatever its listeners add or close; and removing one of many
// listeners or dependents costs the same however many there are. The cost is counted in the
// entries the lists step over, so a busy machine cannot change the answer; the timings are in
// bench/state_bench.cpp.

#include "holders.h"

#include "platform/async/fake_timer_service.h"
#include "platform/state/element_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qp::state::test {
namespace {

class Listeners : public ::testing::Test {
 public:  // the table's steps reach them
  void listen(const std::string& name, std::function<void()> also = {}) {
    subs[name] = scope.listen(counterProvider, [this, name, also](const int&) {
      calls.push_back(name);
      if (also) also();
    });
  }
  std::vector<std::string> round() {
    calls.clear();
    scope.notifier(counterProvider)->increment();
    return calls;
  }

  FakeTimerService timers;
  Scope scope{{}, {}, &timers};
  std::map<std::string, Subscription> subs;
  std::vector<std::string> calls;
  bool bActs = true;  // only in the first round
};

using Names = std::vector<std::string>;

// The entries the lists stepped over while `work` ran.
template <class F>
std::size_t stepsOf(F&& work) {
  const std::size_t before = detail::listSteps;
  work();
  return detail::listSteps - before;
}

struct RoundCase {
  const char* name;
  // What listener "b" does when called; "a", "b" and "c" listen in that order.
  std::function<void(Listeners&)> bDoes;
  Names during;
  Names after;
};

void PrintTo(const RoundCase& c, std::ostream* os) {
  *os << c.name;
}

class RoundOfCalls : public Listeners, public ::testing::WithParamInterface<RoundCase> {};

TEST_P(RoundOfCalls, SeesTheListenersItStartedWith) {
  const RoundCase& c = GetParam();
  listen("a");
  listen("b", [this, &c] {
    if (std::exchange(bActs, false)) c.bDoes(*this);
  });
  listen("c");
  EXPECT_EQ(round(), c.during);
  EXPECT_EQ(round(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    WhatAListenerDoes, RoundOfCalls,
    ::testing::Values(
        RoundCase{"ClosesALaterOne", [](Listeners& t) { t.subs["c"].close(); }, Names{"a", "b"},
                  Names{"a", "b"}},
        RoundCase{"ClosesAnEarlierOne", [](Listeners& t) { t.subs["a"].close(); },
                  Names{"a", "b", "c"}, Names{"b", "c"}},
        RoundCase{"ClosesItself", [](Listeners& t) { t.subs["b"].close(); },
                  Names{"a", "b", "c"}, Names{"a", "c"}},
        RoundCase{"AddsOne", [](Listeners& t) { t.listen("d"); }, Names{"a", "b", "c"},
                  Names{"a", "b", "c", "d"}},
        RoundCase{"ClosesOneAndAddsOne",
                  [](Listeners& t) {
                    t.subs["a"].close();
                    t.listen("d");
                  },
                  Names{"a", "b", "c"}, Names{"b", "c", "d"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Listeners, ManyClosedKeepTheOthersInTheirOrder) {
  for (int i = 0; i < 200; ++i) listen(std::to_string(1000 + i));
  for (int i = 0; i < 200; ++i)
    if (i % 3 != 0) subs[std::to_string(1000 + i)].close();
  Names expected;
  for (int i = 0; i < 200; i += 3) expected.push_back(std::to_string(1000 + i));
  EXPECT_EQ(round(), expected);
  listen("2000");
  expected.push_back("2000");
  EXPECT_EQ(round(), expected);
}

TEST_F(Listeners, ClosingManyListenersGrowsWithTheirNumberNotItsSquare) {
  const auto listenThenCloseAll = [this](int count) {
    std::vector<Subscription> many;
    many.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) many.push_back(scope.listen(counterProvider, [](int) {}));
    many.clear();  // in subscription order
  };
  // A removal that finds its place at once steps only over the compactions, about twice the
  // listeners in all; one that searched would step over half the list each time.
  for (const int count : {2'000, 16'000}) {
    SCOPED_TRACE(count);
    EXPECT_LE(stepsOf([&] { listenThenCloseAll(count); }), std::size_t(3 * count));
  }
}

TEST_F(Listeners, ClosingListenersInAnyOrderCostsAFewStepsEach) {
  constexpr int count = 4'000;
  std::vector<Subscription> many;
  for (int i = 0; i < count; ++i) many.push_back(scope.listen(counterProvider, [](int) {}));
  const std::size_t steps = stepsOf([&] {
    for (int i = count - 1; i >= 0; i -= 2) many[std::size_t(i)].close();  // newest first
    for (int i = 0; i < count; i += 2) many[std::size_t(i)].close();       // then the oldest
  });
  EXPECT_LE(steps, std::size_t(3 * count));
  EXPECT_TRUE(round().empty());
}

int members = 0;
const ProviderFamily<int, int> rowFamily{"rowFamily", [](Ref& ref, const int& n) {
                                           ++members;
                                           return n + ref.watch(counterProvider);
                                         }};

TEST_F(Listeners, DroppingManyDependentsGrowsWithTheirNumberNotItsSquare) {
  auto keepCounter = scope.listen(counterProvider, [](int) {});
  const auto buildThenDropAll = [this](int count) {
    std::vector<Subscription> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) rows.push_back(scope.listen(rowFamily(i), [](int) {}));
    rows.clear();
    FakeTimerService::runQueued();  // each member leaves the counter's dependents
    ASSERT_TRUE(scope.members(rowFamily).empty());
  };
  // Re-indexing as the list grows and compacting as it shrinks: a few steps per dependent.
  for (const int count : {1'000, 8'000}) {
    SCOPED_TRACE(count);
    EXPECT_LE(stepsOf([&] { buildThenDropAll(count); }), std::size_t(6 * count));
  }
  // The counter still tells its own listener and every new dependent.
  auto row = scope.listen(rowFamily(5), [](int) {});
  scope.notifier(counterProvider)->increment();
  FakeTimerService::runQueued();
  EXPECT_EQ(scope.read(rowFamily(5)), 5 + scope.read(counterProvider));
}

}  // namespace
}  // namespace qp::state::test
