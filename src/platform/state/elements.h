/*
 * Holds the elements that run a holder's build and keep its result: a computed value, a notifier's
 * state, or the AsyncValue of an asynchronous notifier or a stream. The scope gives an element a
 * fresh ref, calls performBuild, and calls releaseBuild when that build ends. What the build
 * function throws is caught and passed to reportBuildFailure, which may arm a retry. A notifier
 * points to its element only while its build is live, and clearing that pointer turns late answers
 * into no-ops.
 */
#pragma once

// Internals: the element of each kind of holder.

#include "platform/state/element.h"
#include "platform/state/notifier.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qp::state::detail {

template <class T>
class ComputedElement final : public Element<T> {
 public:
  using Build = std::function<T(Ref&)>;
  ComputedElement(Scope& scope, const void* id, const char* name, Lifetime lifetime, Build build)
      : Element<T>(scope, id, name, lifetime), build_(std::move(build)) {}

  void performBuild() override {
    // Shares the core with this->ref, so callbacks that captured it see isLive() turn false once
    // the scope detaches this build.
    Ref ref(this->ref);
    try {
      this->value = std::make_shared<const T>(build_(ref));
    } catch (...) {
      this->error = std::current_exception();
      reportBuildFailure(*this, this->error);
    }
  }

 private:
  Build build_;
};

template <class N>
class NotifierElement final : public Element<typename N::StateType> {
 public:
  using T = typename N::StateType;
  using Make = std::function<std::shared_ptr<N>()>;
  NotifierElement(Scope& scope, const void* id, const char* name, Lifetime lifetime, Make make)
      : Element<T>(scope, id, name, lifetime), make_(std::move(make)) {}

  std::shared_ptr<N> notifier;

  void performBuild() override {
    Ref ref(this->ref);
    notifier = make_();
    // Linked before build(), which may already use ref() or setState; the state that build()
    // returns then replaces what was set.
    notifier->element_ = this;
    notifier->ref_ = ref;
    try {
      this->value = std::make_shared<const T>(notifier->build(ref));
    } catch (...) {
      this->error = std::current_exception();
      reportBuildFailure(*this, this->error);
    }
  }
  // Hands the notifier back instead of destroying it here, so that the scope's batch can hold it
  // until the dispose hooks have run. last_ is filled first, because state() reads it as soon as
  // element_ is null.
  std::shared_ptr<void> releaseBuild(bool keepAsPrevious) override {
    std::shared_ptr<void> released;
    if (notifier) {
      notifier->last_ = this->value;
      notifier->element_ = nullptr;
      released = std::exchange(notifier, nullptr);
    }
    Element<T>::releaseBuild(keepAsPrevious);
    return released;
  }

 private:
  Make make_;
};

template <class N>
class AsyncNotifierElement final : public Element<typename N::StateType> {
 public:
  using T = typename N::ValueType;
  using V = AsyncValue<T>;
  using Make = std::function<std::shared_ptr<N>()>;
  AsyncNotifierElement(Scope& scope, const void* id, const char* name, Lifetime lifetime, Make make)
      : Element<V>(scope, id, name, lifetime), make_(std::move(make)) {}

  std::shared_ptr<N> notifier;

  // Data settles at once; a failure settles only when no retry is armed, so a future waits through
  // retries.
  bool settledForFuture() const override {
    return this->value &&
           (this->value->hasData() || (this->value->hasError() && !retryPending(*this)));
  }

  void performBuild() override {
    // Kept only across invalidate and retry: a rebuild caused by a dependency starts empty.
    std::optional<T> previous;
    if (this->keepPrevious && this->previous) previous = this->previous->value;
    // Set before build() runs, because AsyncNotifier::state() dereferences the element's value
    // without a check.
    this->value = std::make_shared<const V>(V::loading(previous));
    Ref ref(this->ref);
    notifier = make_();
    notifier->element_ = this;
    notifier->ref_ = ref;
    try {
      BuildResult<T> result = notifier->build(ref);
      if (const T* v = result.value()) {
        this->value = std::make_shared<const V>(V::data(*v));
      } else if (const Future<T>* f = result.future()) {
        // A pending() result matches neither branch: the loading value stays, or whatever the
        // emitter has set during build().
        follow(*f);
      }
    } catch (...) {
      auto error = std::current_exception();
      reportBuildFailure(*this, error);
      this->value = std::make_shared<const V>(V::failure(error, this->value->value));
    }
  }
  std::shared_ptr<void> releaseBuild(bool keepAsPrevious) override {
    std::shared_ptr<void> released;
    if (notifier) {
      // Without a value last_ keeps its initial loading state, which state() dereferences once the
      // notifier is not live.
      if (this->value) notifier->last_ = this->value;
      notifier->element_ = nullptr;
      released = std::exchange(notifier, nullptr);
    }
    Element<V>::releaseBuild(keepAsPrevious);
    return released;
  }

 private:
  void follow(const Future<T>& future) {
    // Held weakly, so a slow future does not keep a released notifier alive.
    std::weak_ptr<N> weak = notifier;
    qp::detail::Access::state(future)->subscribe([weak](const qp::detail::State<T>& s) {
      auto n = weak.lock();
      if (!n || !n->isLive()) return;  // rebuilt or disposed meanwhile
      if (s.error) {
        // Reported before setError: this may arm the retry, and settledForFuture must see it
        // pending when setError notifies.
        reportBuildFailure(*n->element_, s.error);
        n->setError(s.error);
      } else {
        n->setData(*s.value);
      }
    });
  }

  Make make_;
};

// A stream holder is an asynchronous notifier fed by an Emitter.
template <class T>
class StreamNotifier final : public AsyncNotifier<T> {
 public:
  using Build = std::function<void(Ref&, Emitter<T>)>;
  explicit StreamNotifier(Build build) : build_(std::move(build)) {}

  BuildResult<T> build(Ref& ref) override {
    // The emitter holds this notifier weakly, so a producer that outlives the build cannot reach
    // the notifier of the next one.
    build_(ref, Emitter<T>(this->template self<AsyncNotifier<T>>()));
    return BuildResult<T>::pending();
  }

 private:
  Build build_;
};

}  // namespace qp::state::detail
