#pragma once

#include "platform/async/future.h"
#include "platform/state/async_value.h"
#include "platform/state/element.h"
#include "platform/state/errors.h"
#include "platform/state/ref.h"

#include <memory>
#include <optional>
#include <variant>

namespace qp::state {

namespace detail {
template <class N>
class NotifierElement;
template <class N>
class AsyncNotifierElement;
}  // namespace detail

// A controller object. A new one is made for every build; the one of an earlier build is no
// longer live, and answers that arrive for it change nothing.
class NotifierBase : public std::enable_shared_from_this<NotifierBase> {
 public:
  virtual ~NotifierBase() = default;

  bool isLive() const { return element_ != nullptr; }
  template <class Self>
  std::shared_ptr<Self> self() {
    return std::static_pointer_cast<Self>(shared_from_this());
  }

 protected:
  // The Ref of this notifier's build (still usable for read once it is no longer live).
  const Ref& ref() const { return *ref_; }

 private:
  template <class N>
  friend class detail::NotifierElement;
  template <class N>
  friend class detail::AsyncNotifierElement;
  template <class T>
  friend class Notifier;
  template <class T>
  friend class AsyncNotifier;

  detail::ElementBase* element_ = nullptr;
  std::optional<Ref> ref_;
};

// A synchronous notifier: build() gives the first state; every setState notifies.
template <class T>
class Notifier : public NotifierBase {
 public:
  using StateType = T;

  virtual T build(Ref& ref) = 0;

  const T& state() const {
    if (isLive()) {
      auto& e = element();
      if (!e.value) throw ProgrammingError("state read before the build gave one");
      return *e.value;
    }
    if (!last_) throw ProgrammingError("state read before the build gave one");
    return *last_;
  }
  // No effect once this notifier is no longer live.
  void setState(T next) {
    if (isLive()) detail::setElementValue(element(), std::move(next));
  }

 private:
  template <class N>
  friend class detail::NotifierElement;
  detail::Element<T>& element() const { return static_cast<detail::Element<T>&>(*element_); }
  std::shared_ptr<const T> last_;
};

// What an asynchronous build answers: a value at once, a future of it, or nothing when the
// notifier sets its state by itself (streams).
template <class T>
class BuildResult {
 public:
  BuildResult(T value) : result_(std::move(value)) {}
  BuildResult(Future<T> future) : result_(std::move(future)) {}
  static BuildResult pending() { return BuildResult(); }

  const T* value() const { return std::get_if<T>(&result_); }
  const Future<T>* future() const { return std::get_if<Future<T>>(&result_); }

 private:
  BuildResult() = default;
  std::variant<std::monostate, T, Future<T>> result_;
};

// An asynchronous notifier: its state is an AsyncValue<T>.
template <class T>
class AsyncNotifier : public NotifierBase {
 public:
  using StateType = AsyncValue<T>;
  using ValueType = T;

  virtual BuildResult<T> build(Ref& ref) = 0;

  const AsyncValue<T>& state() const {
    if (isLive()) return *element().value;
    return *last_;
  }
  const T* current() const { return state().current(); }

  // Each has no effect once this notifier is no longer live.
  void setState(AsyncValue<T> next) {
    if (isLive()) detail::setElementValue(element(), std::move(next));
  }
  void setData(T value) { setState(AsyncValue<T>::data(std::move(value))); }
  // Failed, keeping the value held before.
  void setError(std::exception_ptr error) {
    if (isLive()) setState(AsyncValue<T>::failure(error, state().value));
  }

 private:
  template <class N>
  friend class detail::AsyncNotifierElement;
  detail::Element<AsyncValue<T>>& element() const {
    return static_cast<detail::Element<AsyncValue<T>>&>(*element_);
  }
  std::shared_ptr<const AsyncValue<T>> last_ =
      std::make_shared<const AsyncValue<T>>(AsyncValue<T>::loading());
};

// Hands values to a stream holder while its build is live.
template <class T>
class Emitter {
 public:
  explicit Emitter(std::weak_ptr<AsyncNotifier<T>> target) : target_(std::move(target)) {}

  void emit(T value) const {
    if (auto t = target_.lock()) t->setData(std::move(value));
  }
  void fail(std::exception_ptr error) const {
    if (auto t = target_.lock()) t->setError(error);
  }
  bool isLive() const {
    auto t = target_.lock();
    return t && t->isLive();
  }

 private:
  std::weak_ptr<AsyncNotifier<T>> target_;
};

}  // namespace qp::state
