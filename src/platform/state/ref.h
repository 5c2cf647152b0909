#pragma once

#include "platform/async/future.h"
#include "platform/state/element.h"

#include <functional>
#include <memory>

namespace qp::state {

class Scope;

// A holder's access to the scope during one build. A copyable handle: capture it by value. Once
// the build ends (rebuild or dispose) it is no longer live: watch, listen and onDispose then
// throw ProgrammingError, while read still reaches the scope.
class Ref {
 public:
  explicit Ref(std::shared_ptr<detail::RefCore> core) : core_(std::move(core)) {}

  // The value, and a rebuild of this holder whenever it changes. A failed synchronous holder
  // throws DependencyError.
  template <class P>
  auto watch(const P& provider) const;
  // Rebuilds only when select(value) changes (==).
  template <class P, class S>
  auto watchSelect(const P& provider, S select) const;
  template <class P>
  auto read(const P& provider) const;
  template <class P>
  auto notifier(const P& provider) const;
  // The first loaded value; a failure arrives as DependencyError.
  template <class P>
  auto future(const P& provider) const;
  // Closed when this build ends.
  template <class P, class F>
  void listen(const P& provider, F callback, bool fireImmediately = false) const;
  template <class P>
  void invalidate(const P& provider) const;

  void onDispose(std::function<void()> hook) const;
  bool isLive() const { return core_->element != nullptr; }
  Scope& scope() const;

 private:
  detail::ElementBase& self() const;
  std::shared_ptr<detail::RefCore> core_;
};

}  // namespace qp::state
