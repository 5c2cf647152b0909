/*
 * Gives the state tests a counter and a chain over it, doubled = counter * 2 and plusOne = doubled
 * + 1, so one increment reaches two levels of dependents. The derived holders note builds and
 * disposals in a process-wide journal, which a test must clear before comparing it.
 */
#pragma once

// Small holders shared by the state tests.

#include "platform/state/state.h"

#include <QHash>
#include <QString>

#include <ostream>
#include <string>
#include <vector>

// gtest finds this by argument-dependent lookup, so it must stay in the global namespace, where
// QString lives.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace qp::state::test {

// Records what builds and disposals happen, in order.
inline std::vector<std::string>& journal() {
  static std::vector<std::string> log;
  return log;
}

class Counter final : public Notifier<int> {
 public:
  int build(Ref&) override { return 0; }
  void increment() { setState(state() + 1); }
};

inline const NotifierProvider<Counter> counterProvider{"counterProvider"};

inline const Provider<int> doubledProvider{
    "doubledProvider", [](Ref& ref) {
      journal().push_back("build doubled");
      // A hook belongs to one build, so each build registers its own.
      ref.onDispose([] { journal().push_back("dispose doubled"); });
      return ref.watch(counterProvider) * 2;
    }};

inline const Provider<int> plusOneProvider{
    "plusOneProvider", [](Ref& ref) {
      journal().push_back("build plusOne");
      ref.onDispose([] { journal().push_back("dispose plusOne"); });
      return ref.watch(doubledProvider) + 1;
    }};

}  // namespace qp::state::test
