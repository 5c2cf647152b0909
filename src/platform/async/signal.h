#pragma once

// The next emission of a signal as a future: nothing for a signal without arguments, the value for
// one argument, a std::tuple for several. Fails with CancelledError when the sender is destroyed
// before it emits.
//
//   auto closed = qp::nextSignal(socket, &QWebSocket::disconnected);
//   co_await closed;

#include "platform/async/errors.h"
#include "platform/async/future.h"

#include <QObject>

#include <tuple>
#include <type_traits>

namespace qp {
namespace detail {

template <class... Args>
struct SignalResultT {
  using type = std::tuple<std::decay_t<Args>...>;
};
template <>
struct SignalResultT<> {
  using type = void;
};
template <class A>
struct SignalResultT<A> {
  using type = std::decay_t<A>;
};

}  // namespace detail

template <class Sender, class Owner, class... Args>
auto nextSignal(Sender* sender, void (Owner::*signal)(Args...)) {
  static_assert(std::is_base_of_v<Owner, Sender>, "the signal must belong to the sender");
  using R = typename detail::SignalResultT<Args...>::type;
  Promise<R> promise;
  auto result = promise.future();
  // The guard is a child of the sender: it dies with it and takes both connections along.
  auto* guard = new QObject(sender);
  QObject::connect(sender, signal, guard, [promise, guard, sender](const Args&... args) mutable {
    QObject::disconnect(sender, nullptr, guard, nullptr);
    guard->deleteLater();
    if constexpr (sizeof...(Args) == 0) {
      promise.resolve();
    } else if constexpr (sizeof...(Args) == 1) {
      promise.resolve(args...);
    } else {
      promise.resolve(R(args...));
    }
  });
  QObject::connect(sender, &QObject::destroyed, guard, [promise]() mutable {
    promise.reject(std::make_exception_ptr(CancelledError("Sender destroyed before its signal")));
  });
  return result;
}

}  // namespace qp
