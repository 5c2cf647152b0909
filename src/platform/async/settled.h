#pragma once

#include "platform/async/future.h"

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qp {

// What a future settled with: its value, or its failure. A coroutine awaits settled(future)
// where it must do more before a failure goes on, or instead: a catch block cannot co_await.
//
//   auto saving = api->save(draft);
//   Settled<Draft> saved = co_await settled(saving);
//   if (saved.error) {
//     putBack();
//     std::rethrow_exception(saved.error);
//   }
template <class T>
struct Settled {
  std::optional<T> value;  // set unless it failed
  std::exception_ptr error;
};
template <>
struct Settled<void> {
  std::exception_ptr error;
};

namespace detail {

// The outcome of `Inner` (an Awaiter or a GuardedAwaiter) without rethrowing its failure.
template <class T, class Inner>
struct SettledAwaiter {
  Inner inner;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const { inner.await_suspend(h); }
  Settled<T> await_resume() const {
    const State<T>& s = *inner.state;
    if constexpr (std::is_void_v<T>) {
      return Settled<void>{s.error};
    } else {
      if (s.error) return Settled<T>{std::nullopt, s.error};
      return Settled<T>{*s.value, nullptr};
    }
  }
};

}  // namespace detail

template <class T>
detail::SettledAwaiter<T, detail::Awaiter<T>> settled(const Future<T>& future) {
  return {{detail::Access::state(future)}};
}
// co_await settled(guarded(owner, future)): still ends quietly once the owner is gone.
template <class T>
detail::SettledAwaiter<T, detail::GuardedAwaiter<T>> settled(detail::GuardedAwaiter<T> awaiter) {
  return {std::move(awaiter)};
}

}  // namespace qp
