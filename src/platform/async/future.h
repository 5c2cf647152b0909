#pragma once

// The one asynchronous result of the client: a shared, single-threaded future that settles once
// with a value or an exception. Every continuation runs on a later turn of the event loop, never
// inside resolve() or then(), so nothing re-enters the code that settled it.
//
//   qp::Promise<int> promise;
//   qp::Future<int> answer = promise.future();
//   answer.then([](int n) { return QString::number(n); })            // Future<QString>
//       .then(widget, [widget](const QString& s) { widget->setText(s); })  // dropped if gone
//       .onError([](std::exception_ptr e) { qWarning() << describe(e); });
//   promise.resolve(42);
//
//   qp::Future<Account> load(std::shared_ptr<Api> api) {   // a coroutine
//     auto reply = api->fetchAccount();                      // keep co_await operands simple
//     Account account = co_await reply;                      // a failure is rethrown here
//     co_return account;
//   }
//
// A coroutine lambda's captures live in the lambda object, which is usually gone after the first
// co_await: give a coroutine what it needs as parameters (by value), not as captures.
//
// A promise whose last handle goes without settling fails its future with CancelledError, so
// nothing waits for it forever. A future is [[nodiscard]]: a call whose outcome nobody wants
// says so with detach().
//
//   void Page::refresh() {
//     loadPage().detach();                                  // fire and forget, on purpose
//   }
//   qp::Future<void> Page::loadPage() {                     // ends here once the page is gone
//     auto reply = api_->fetchPage();
//     Page page = co_await qp::guarded(this, reply);
//     show(page);
//   }

#include "platform/async/errors.h"
#include "platform/async/run_later.h"

#include <QObject>
#include <QPointer>
#include <QStringBuilder>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace qp {

template <class T>
class Future;
template <class T>
class Promise;

namespace detail {

struct Unit {};
template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

template <class T>
struct State : std::enable_shared_from_this<State<T>> {
  using Callback = std::function<void(const State&)>;

  bool settled = false;
  std::optional<Stored<T>> value;
  std::exception_ptr error;
  std::vector<Callback> callbacks;

  void subscribe(Callback cb) {
    if (settled) {
      runLater([self = this->shared_from_this(), cb = std::move(cb)] { cb(*self); });
      return;
    }
    callbacks.push_back(std::move(cb));
  }

  void notify() {
    auto pending = std::move(callbacks);
    callbacks.clear();
    auto self = this->shared_from_this();
    for (auto& cb : pending) runLater([self, cb = std::move(cb)] { cb(*self); });
  }
};

template <class>
struct IsFutureT : std::false_type {};
template <class V>
struct IsFutureT<Future<V>> : std::true_type {};
template <class R>
inline constexpr bool IsFuture = IsFutureT<std::remove_cvref_t<R>>::value;

template <class R>
struct UnwrapT {
  using type = R;
};
template <class V>
struct UnwrapT<Future<V>> {
  using type = V;
};
// `a + b` of texts is a QStringBuilder over references: keep the text it builds, not the builder.
template <class A, class B>
struct UnwrapT<QStringBuilder<A, B>> {
  using type = typename QConcatenable<QStringBuilder<A, B>>::ConvertTo;
};
template <class R>
using Unwrap = typename UnwrapT<std::remove_cvref_t<R>>::type;

template <class T, class Fn>
struct ContinuationT {
  using type = std::invoke_result_t<Fn&, const T&>;
};
template <class Fn>
struct ContinuationT<void, Fn> {
  using type = std::invoke_result_t<Fn&>;
};

// Friend of Future and Promise: reaches the shared state for the helpers below.
struct Access {
  template <class T>
  static const std::shared_ptr<State<T>>& state(const Future<T>& f) {
    return f.state_;
  }
};

template <class T>
void copyOutcome(Promise<T>& to, const State<T>& from) {
  if (from.error) {
    to.reject(from.error);
  } else if constexpr (std::is_void_v<T>) {
    to.resolve();
  } else {
    to.resolve(*from.value);
  }
}

template <class T>
void pipe(const Future<T>& from, Promise<T> to) {
  Access::state(from)->subscribe([to](const State<T>& s) mutable { copyOutcome(to, s); });
}

// Calls fn and settles p with what it answers: a value, nothing, or another future.
template <class U, class Fn, class... A>
void fulfil(Promise<U>& p, Fn& fn, const A&... args) {
  using R = std::invoke_result_t<Fn&, const A&...>;
  try {
    if constexpr (IsFuture<R>) {
      pipe<U>(std::invoke(fn, args...), p);
    } else if constexpr (std::is_void_v<R>) {
      std::invoke(fn, args...);
      p.resolve();
    } else {
      p.resolve(std::invoke(fn, args...));
    }
  } catch (...) {
    p.reject(std::current_exception());
  }
}

template <class T>
struct Awaiter {
  std::shared_ptr<State<T>> state;

  bool await_ready() const noexcept { return false; }  // resume on a later turn, like then()
  void await_suspend(std::coroutine_handle<> h) const {
    state->subscribe([h](const State<T>&) { h.resume(); });
  }
  T await_resume() const {
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return *state->value;
  }
};

template <class T>
struct CoroutinePromise;

// Shared by the copies of one promise: the last one to go fails a future still pending.
template <class T>
struct PromiseLink {
  std::shared_ptr<State<T>> state = std::make_shared<State<T>>();

  PromiseLink() = default;
  PromiseLink(const PromiseLink&) = delete;
  PromiseLink& operator=(const PromiseLink&) = delete;
  ~PromiseLink() {
    if (state->settled) return;
    try {
      state->error = std::make_exception_ptr(CancelledError("The promise was dropped unsettled"));
      state->settled = true;
      state->notify();
    } catch (...) {  // out of memory: the waiters stay pending, as they would have before
    }
  }
};

}  // namespace detail

template <class T>
class Promise {
 public:
  Promise() : link_(std::make_shared<detail::PromiseLink<T>>()) {}

  Future<T> future() const { return Future<T>(link_->state); }
  bool isSettled() const { return state().settled; }

  // Each answers false (and changes nothing) when the promise had settled already.
  bool resolve(detail::Stored<T> value) requires(!std::is_void_v<T>) {
    if (state().settled) return false;
    state().value.emplace(std::move(value));
    return settle();
  }
  bool resolve() requires std::is_void_v<T> {
    if (state().settled) return false;
    state().value.emplace();
    return settle();
  }
  bool reject(std::exception_ptr error) {
    if (state().settled) return false;
    state().error = error ? error : std::make_exception_ptr(std::logic_error("null exception"));
    return settle();
  }

 private:
  bool settle() {
    state().settled = true;
    state().notify();
    return true;
  }

  detail::State<T>& state() const { return *link_->state; }

  std::shared_ptr<detail::PromiseLink<T>> link_;
};

template <class T>
class [[nodiscard]] Future {
 public:
  using value_type = T;
  using promise_type = detail::CoroutinePromise<T>;

  // A future that never settles.
  Future() : state_(std::make_shared<detail::State<T>>()) {}

  bool isSettled() const { return state_->settled; }
  bool hasValue() const { return state_->settled && !state_->error; }
  bool hasError() const { return state_->error != nullptr; }
  std::exception_ptr error() const { return state_->error; }

  // The value of a settled future (const T&, or nothing for void); rethrows its failure.
  decltype(auto) result() const {
    if (!state_->settled) throw std::logic_error("Future is not settled");
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*state_->value);
  }

  // fn(const T&) or fn() for void; answers a value, nothing or a future. A throw fails the result.
  template <class F>
  auto then(F&& fn) const {
    return chain(nullptr, false, std::forward<F>(fn));
  }
  // As then(), but fn is never called once `context` is destroyed: the result fails with
  // CancelledError instead.
  template <class F>
  auto then(QObject* context, F&& fn) const {
    return chain(context, true, std::forward<F>(fn));
  }

  // fn(std::exception_ptr) answers a replacement value (or future), or rethrows.
  template <class F>
  Future<T> onError(F&& fn) const {
    return recover(nullptr, false, std::forward<F>(fn));
  }
  template <class F>
  Future<T> onError(QObject* context, F&& fn) const {
    return recover(context, true, std::forward<F>(fn));
  }

  // fn() runs either way; the outcome passes through unless fn throws.
  template <class F>
  Future<T> finally(F&& fn) const {
    Promise<T> next;
    state_->subscribe(
        [next, fn = std::decay_t<F>(std::forward<F>(fn))](const detail::State<T>& s) mutable {
          try {
            fn();
          } catch (...) {
            next.reject(std::current_exception());
            return;
          }
          detail::copyOutcome(next, s);
        });
    return next.future();
  }

  detail::Awaiter<T> operator co_await() const { return {state_}; }

  // Nobody waits for this outcome: fire and forget, on purpose. The work still runs to its end.
  void detach() const {}

 private:
  friend class Promise<T>;
  friend struct detail::Access;

  explicit Future(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}

  template <class F>
  auto chain(QObject* context, bool guarded, F&& fn) const {
    using Fn = std::decay_t<F>;
    using U = detail::Unwrap<typename detail::ContinuationT<T, Fn>::type>;
    Promise<U> next;
    state_->subscribe([next, fn = Fn(std::forward<F>(fn)), guard = QPointer<QObject>(context),
                       guarded](const detail::State<T>& s) mutable {
      if (guarded && !guard) {
        next.reject(std::make_exception_ptr(CancelledError()));
      } else if (s.error) {
        next.reject(s.error);
      } else if constexpr (std::is_void_v<T>) {
        detail::fulfil(next, fn);
      } else {
        detail::fulfil(next, fn, *s.value);
      }
    });
    return next.future();
  }

  template <class F>
  Future<T> recover(QObject* context, bool guarded, F&& fn) const {
    Promise<T> next;
    state_->subscribe([next, fn = std::decay_t<F>(std::forward<F>(fn)),
                       guard = QPointer<QObject>(context),
                       guarded](const detail::State<T>& s) mutable {
      if (guarded && !guard) {
        next.reject(std::make_exception_ptr(CancelledError()));
      } else if (!s.error) {
        detail::copyOutcome(next, s);
      } else {
        detail::fulfil(next, fn, s.error);
      }
    });
    return next.future();
  }

  std::shared_ptr<detail::State<T>> state_;
};

namespace detail {

// As Awaiter, but the awaiting coroutine ends at this point, without resuming, once its owner is
// gone: its frame is destroyed and its own future fails with CancelledError.
template <class T>
struct GuardedAwaiter {
  std::shared_ptr<State<T>> state;
  std::function<bool()> ownerAlive;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const {
    state->subscribe([h, alive = ownerAlive](const State<T>&) {
      if (alive())
        h.resume();
      else
        h.destroy();
    });
  }
  T await_resume() const {
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return *state->value;
  }
};

}  // namespace detail

// co_await guarded(owner, future): the outcome of `future`, while `owner` lives. Once the owner is
// gone when the future settles, the awaiting coroutine ends quietly there, with nothing after
// the co_await run, and its own future fails with CancelledError. The owner is a QObject (gone
// when destroyed) or a shared object with isLive(), such as a holder's notifier (gone when
// disposed or rebuilt).
template <class T>
detail::GuardedAwaiter<T> guarded(QObject* owner, const Future<T>& future) {
  return {detail::Access::state(future), [guard = QPointer<QObject>(owner)] { return !guard.isNull(); }};
}
template <class O, class T>
  requires requires(const O& owner) { bool(owner.isLive()); }
detail::GuardedAwaiter<T> guarded(const std::shared_ptr<O>& owner, const Future<T>& future) {
  return {detail::Access::state(future), [weak = std::weak_ptr<O>(owner)] {
            const auto o = weak.lock();
            return o && o->isLive();
          }};
}

namespace detail {

template <class T>
struct CoroutinePromiseBase {
  Promise<T> promise;
  Future<T> get_return_object() { return promise.future(); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { promise.reject(std::current_exception()); }
};

template <class T>
struct CoroutinePromise : CoroutinePromiseBase<T> {
  void return_value(T value) { this->promise.resolve(std::move(value)); }
};
template <>
struct CoroutinePromise<void> : CoroutinePromiseBase<void> {
  void return_void() { this->promise.resolve(); }
};

}  // namespace detail

// A future that is already settled; its continuations still run on a later turn.
template <class T>
Future<std::decay_t<T>> ready(T&& value) {
  Promise<std::decay_t<T>> p;
  p.resolve(std::forward<T>(value));
  return p.future();
}
inline Future<void> ready() {
  Promise<void> p;
  p.resolve();
  return p.future();
}
template <class T>
Future<T> failed(std::exception_ptr error) {
  Promise<T> p;
  p.reject(error);
  return p.future();
}

// Settles once every future has settled: with all values in input order, or with the failure
// that came first.
template <class T>
auto whenAll(std::vector<Future<T>> futures) {
  using Out = std::conditional_t<std::is_void_v<T>, void, std::vector<T>>;
  struct Gather {
    Promise<Out> promise;
    std::vector<std::optional<detail::Stored<T>>> values;
    std::exception_ptr firstError;
    std::size_t remaining = 0;

    void finishOne() {
      if (--remaining > 0) return;
      if (firstError) {
        promise.reject(firstError);
      } else if constexpr (std::is_void_v<T>) {
        promise.resolve();
      } else {
        std::vector<T> out;
        out.reserve(values.size());
        for (auto& v : values) out.push_back(std::move(*v));
        promise.resolve(std::move(out));
      }
    }
  };
  auto gather = std::make_shared<Gather>();
  gather->values.resize(futures.size());
  gather->remaining = futures.size();
  auto result = gather->promise.future();
  if (futures.empty()) {
    gather->remaining = 1;
    gather->finishOne();
  }
  for (std::size_t i = 0; i < futures.size(); ++i) {
    detail::Access::state(futures[i])->subscribe([gather, i](const detail::State<T>& s) {
      if (s.error) {
        if (!gather->firstError) gather->firstError = s.error;
      } else {
        gather->values[i] = *s.value;
      }
      gather->finishOne();
    });
  }
  return result;
}

}  // namespace qp
