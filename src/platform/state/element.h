#pragma once

// Internals of the container: one element per live holder (or family member), its value, its
// place in the dependency graph and its listeners. Code outside platform/state does not use these.

#include "platform/async/timer_service.h"
#include "platform/state/element_lists.h"
#include "platform/state/subscription.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace qp::state {

class Scope;
enum class Lifetime { KeepAlive, AutoDispose };

namespace detail {

class ElementBase;

// A family argument, compared by value.
struct ArgBase {
  virtual ~ArgBase() = default;
  virtual bool equals(const ArgBase& other) const = 0;
  virtual std::unique_ptr<ArgBase> clone() const = 0;
};
template <class A>
struct ArgOf final : ArgBase {
  explicit ArgOf(A a) : value(std::move(a)) {}
  bool equals(const ArgBase& other) const override {
    return value == static_cast<const ArgOf&>(other).value;
  }
  std::unique_ptr<ArgBase> clone() const override { return std::make_unique<ArgOf>(value); }
  A value;
};

struct ListenerSlotBase {
  virtual ~ListenerSlotBase() = default;
  ElementBase* element = nullptr;
  std::size_t index = 0;  // its place in the element's ListenerList
  bool active = true;
  bool hasContext = false;
  QPointer<QObject> context;
  std::function<void(std::exception_ptr)> onError;  // a failed rebuild; empty = logged

  bool reachable() const { return active && (!hasContext || context); }
};
template <class V>
struct ListenerSlot final : ListenerSlotBase {
  std::function<void(const V*, const V&)> fn;
};

// What a Ref stands for: one build of one element. Cleared when that build ends.
struct RefCore {
  QPointer<Scope> scope;  // null once the scope has ended
  ElementBase* element = nullptr;
  std::vector<Subscription> subscriptions;
};

class ElementBase : public std::enable_shared_from_this<ElementBase> {
 public:
  enum class Status { Fresh, Built, Dirty, Disposed };
  struct Dependent {
    ElementBase* element;
    std::function<bool()> changed;  // for a selected part only; empty = every change counts
  };

  ElementBase(Scope& scope, const void* id, const char* name, Lifetime lifetime)
      : scope(scope), id(id), name(name), lifetime(lifetime) {}
  virtual ~ElementBase() = default;

  virtual void performBuild() = 0;   // builds; stores the value or the failure, no notice
  virtual void notifyRebuilt() = 0;  // listeners get (value before, value now), or the failure
  // Drops the value and detaches the notifier, answering it so that it outlives the dispose
  // hooks. `keepAsPrevious`: the value is what listeners are told changed (false when a build is
  // started over).
  virtual std::shared_ptr<void> releaseBuild(bool keepAsPrevious) = 0;
  virtual bool hasValue() const = 0;
  virtual std::exception_ptr failure() const = 0;  // a failed synchronous build
  virtual bool settledForFuture() const = 0;

  Scope& scope;
  const void* id;
  const char* name;
  Lifetime lifetime;
  std::unique_ptr<ArgBase> arg;
  std::size_t argHash = 0;
  std::uint64_t seq = 0;

  Status status = Status::Fresh;
  bool building = false;
  bool changedWhileBuilding = false;  // something it watches changed under its build
  bool notifying = false;             // a notification round is running
  bool roundPending = false;          // a change arrived during that round
  std::uint64_t generation = 0;
  bool keepPrevious = false;
  bool retryBuild = false;
  int retryCount = 0;
  ScopedTimer retryTimer;
  bool disposeCheckPosted = false;
  bool flushPosted = false;

  DependentList<Dependent> dependents;
  DependencyList dependencies;
  ListenerList listeners;
  std::vector<std::function<void()>> disposeHooks;
  std::shared_ptr<RefCore> ref;
};

void logListenerFailure(const ElementBase& element, std::exception_ptr error);
void notifyFailure(ElementBase& element, std::exception_ptr error);

template <class V>
class Element : public ElementBase {
 public:
  using ElementBase::ElementBase;

  std::shared_ptr<const V> value;
  std::shared_ptr<const V> previous;  // the value before the current rebuild, for listeners
  std::exception_ptr error;

  bool hasValue() const override { return value != nullptr; }
  std::exception_ptr failure() const override { return error; }
  bool settledForFuture() const override { return true; }

  void notifyRebuilt() override {
    if (value)
      notify(previous, value);
    else if (error)
      notifyFailure(*this, error);
  }
  std::shared_ptr<void> releaseBuild(bool keepAsPrevious) override {
    if (value && keepAsPrevious) previous = value;
    value.reset();
    error = nullptr;
    return nullptr;
  }

  // One round at a time: a change made while listeners are being called (by one of them, say)
  // starts one more round from the last value delivered once this one is over, so every
  // listener hears the changes in order and ends on the current value.
  void notify(std::shared_ptr<const V> prev, std::shared_ptr<const V> now) {
    if (notifying) {
      roundPending = true;
      return;
    }
    auto keep = shared_from_this();
    notifying = true;
    while (now) {
      roundPending = false;
      listeners.forEach([&](ListenerSlotBase& slot) {
        if (!slot.reachable()) return;
        try {
          static_cast<ListenerSlot<V>&>(slot).fn(prev.get(), *now);
        } catch (...) {
          logListenerFailure(*this, std::current_exception());
        }
      });
      if (!roundPending || value == now) break;
      prev = std::move(now);
      now = value;
    }
    notifying = false;
    roundPending = false;
  }
};

}  // namespace detail
}  // namespace qp::state

namespace qp::state::detail {

// Engine entry points (scope.cpp) that typed code below the Scope calls.
void propagateChange(ElementBase& source);  // marks dependents dirty after a new value
void logListenerFailure(const ElementBase& element, std::exception_ptr error);
// Listeners get the failure of a rebuild (those without an error callback: one log line).
void notifyFailure(ElementBase& element, std::exception_ptr error);
void reportBuildFailure(ElementBase& element, std::exception_ptr error);  // may start a retry
bool retryPending(const ElementBase& element);

// Stores a new value and tells everyone: dependents are marked dirty first, then listeners are
// called synchronously in subscription order. Every set counts as a change.
template <class V>
void setElementValue(Element<V>& element, V next) {
  auto prev = element.value;
  element.value = std::make_shared<const V>(std::move(next));
  element.error = nullptr;
  if (element.building) return;            // the build's own first value: nobody to tell yet
  auto keep = element.shared_from_this();  // a listener may end the scope
  auto now = element.value;
  propagateChange(element);
  element.notify(prev, now);
}

}  // namespace qp::state::detail
