#pragma once

// The one scope of shared state holders, created by the entry point and living until the end.
//
//   qp::state::Scope scope({sharedPreferencesProvider.overrideWithValue(prefs)}, retryPolicy,
//                          &timers);
//   int n = scope.read(answerProvider);
//   auto sub = scope.listen(sessionProvider, [](const SessionState* prev, const SessionState& now)
//   {
//     ...                                       // called synchronously on every change
//   });
//   scope.notifier(sessionProvider)->logout();
//   scope.invalidate(tagsProvider);             // the next reader gets a fresh build
//   Future<Settings> first = scope.future(settingsProvider);

#include "platform/async/future.h"
#include "platform/async/timer_service.h"
#include "platform/state/async_value.h"
#include "platform/state/element.h"
#include "platform/state/errors.h"
#include "platform/state/notifier.h"
#include "platform/state/providers.h"
#include "platform/state/ref.h"
#include "platform/state/subscription.h"

#include <QObject>

#include <algorithm>
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qp::state {

// Decides, for a holder whose build failed, the pause before it is built again (or none).
// retryCount is the number of retries made so far for that load.
using RetryPolicy =
    std::function<std::optional<std::chrono::milliseconds>(int retryCount, std::exception_ptr)>;
// Told the failure of a listened holder's rebuild.
using ErrorCallback = std::function<void(std::exception_ptr)>;

namespace detail {
template <class>
struct IsAsyncValueT : std::false_type {};
template <class T>
struct IsAsyncValueT<AsyncValue<T>> : std::true_type {
  using Inner = T;
};
template <class V>
inline constexpr bool IsAsyncValue = IsAsyncValueT<V>::value;
template <class V>
struct FutureValueT {
  using type = V;
};
template <class T>
struct FutureValueT<AsyncValue<T>> {
  using type = T;
};
template <class P>
using FutureValue = typename FutureValueT<typename P::Value>::type;
}  // namespace detail

class Scope final : public QObject {
  Q_OBJECT
 public:
  // Without timers the scope makes real ones; without a rule nothing is retried.
  explicit Scope(std::vector<Override> overrides = {}, RetryPolicy retry = {},
                 TimerService* timers = nullptr, QObject* parent = nullptr);
  ~Scope() override;

  // The value (creating and building the holder if needed); rethrows a failed build.
  template <class P>
  typename P::Value read(const P& provider);
  // The controller of a notifier holder.
  template <class P>
  auto notifier(const P& provider);
  // Whether the holder is alive now; never creates it.
  template <class P>
  bool exists(const P& provider) const;
  // The current value without creating or building anything.
  template <class P>
  std::optional<typename P::Value> peek(const P& provider) const;
  // The first loaded value, or the failure once no retry is coming.
  template <class P>
  Future<detail::FutureValue<P>> future(const P& provider);
  // callback(const V* previous, const V& next) or callback(const V& next); synchronous. A change
  // made while the listeners are called reaches every listener after that round, in order.
  // onError gets the failure of a rebuild (without it the failure is logged); a listener that
  // throws is logged and the others still run.
  template <class P, class F>
  [[nodiscard]] Subscription listen(const P& provider, F callback, bool fireImmediately = false,
                                    ErrorCallback onError = {});
  // As listen(), closed when `context` is destroyed.
  template <class P, class F>
  void listen(const P& provider, QObject* context, F callback, bool fireImmediately = false,
              ErrorCallback onError = {});
  // Drops the current build now (its hooks run); the next reader, or the listeners on the next
  // turn, get a fresh one. An async holder keeps showing its value while it reloads.
  template <class P>
  void invalidate(const P& provider);
  // The arguments of a family's live members, oldest first.
  template <class Family>
  std::vector<typename Family::Argument> members(const Family& family) const;

  TimerService& timers() { return *timers_; }

  // Engine, for Ref and the holder kinds.
  template <class P>
  typename P::ElementType& element(const P& provider);
  void ensureBuilt(detail::ElementBase& element);
  void addDependency(detail::ElementBase& from, detail::ElementBase& to,
                     std::function<bool()> changed);
  void markDirty(detail::ElementBase& element);
  void propagate(detail::ElementBase& source);
  void buildFailed(detail::ElementBase& element, std::exception_ptr error);
  void maybeDispose(detail::ElementBase& element);
  void removeListener(detail::ListenerSlotBase& slot);
  const std::any* overrideFor(const void* id) const;

 private:
  struct Key {
    const void* id;
    const detail::ArgBase* arg;
    std::size_t hash;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct KeyEq {
    bool operator()(const Key& a, const Key& b) const;
  };

  // Elements made dirty together: first all are taken out of the graph, then their dispose hooks
  // run (dependents first), so a hook that reads or sets a holder meets a consistent graph.
  struct Dirtied {
    std::vector<std::shared_ptr<detail::ElementBase>> elements;
    std::vector<std::function<void()>> hooks;
    std::vector<std::shared_ptr<void>> released;  // notifiers, kept until the hooks have run
  };
  void collectDirty(detail::ElementBase& element, Dirtied& batch);
  void detach(detail::ElementBase& element, Dirtied& batch, bool keepAsPrevious = true);
  void finish(Dirtied& batch);

  detail::ElementBase* find(const void* id, const detail::ArgBase* arg, std::size_t hash) const;
  detail::ElementBase& insert(std::shared_ptr<detail::ElementBase> element);
  template <class V, class F>
  Subscription subscribe(detail::Element<V>& element, F callback, bool fireImmediately,
                         QObject* context, ErrorCallback onError = {});
  void dispose(detail::ElementBase& element);
  void scheduleFlush(detail::ElementBase& element);
  void flush();
  void retryNow(detail::ElementBase& element);

  std::unordered_map<Key, std::shared_ptr<detail::ElementBase>, KeyHash, KeyEq> elements_;
  std::unordered_map<const void*, std::any> overrides_;
  RetryPolicy retry_;
  std::unique_ptr<TimerService> ownTimers_;
  TimerService* timers_;
  std::uint64_t nextSeq_ = 0;
  std::vector<std::weak_ptr<detail::ElementBase>> flushQueue_;
  bool flushPosted_ = false;
  bool ending_ = false;
};

// ---- templates ------------------------------------------------------------------------------

template <class P>
typename P::ElementType& Scope::element(const P& provider) {
  auto* e = find(provider.id(), provider.arg(), provider.argHash());
  if (!e) e = &insert(provider.createElement(*this));
  ensureBuilt(*e);
  return static_cast<typename P::ElementType&>(*e);
}

template <class P>
typename P::Value Scope::read(const P& provider) {
  auto& e = element(provider);
  auto value = e.value;
  auto error = e.error;
  maybeDispose(e);
  if (!value) std::rethrow_exception(error);
  return *value;
}

template <class P>
auto Scope::notifier(const P& provider) {
  auto& e = element(provider);
  auto n = e.notifier;
  maybeDispose(e);
  return n;
}

template <class P>
bool Scope::exists(const P& provider) const {
  return find(provider.id(), provider.arg(), provider.argHash()) != nullptr;
}

template <class P>
std::optional<typename P::Value> Scope::peek(const P& provider) const {
  auto* e = find(provider.id(), provider.arg(), provider.argHash());
  if (!e || e->status != detail::ElementBase::Status::Built) return std::nullopt;
  auto& typed = static_cast<const typename P::ElementType&>(*e);
  if (!typed.value) return std::nullopt;
  return *typed.value;
}

template <class P>
Future<detail::FutureValue<P>> Scope::future(const P& provider) {
  using V = typename P::Value;
  using T = detail::FutureValue<P>;
  auto& e = element(provider);
  if constexpr (!detail::IsAsyncValue<V>) {
    auto value = e.value;
    auto error = e.error;
    maybeDispose(e);
    return value ? ready(T(*value)) : failed<T>(error);
  } else {
    Promise<T> promise;
    auto result = promise.future();
    // Settles the promise when the value is final for a future; answers whether it did.
    auto settle = [promise](const V& v, const detail::ElementBase& el) mutable {
      if (v.hasData()) return promise.resolve(*v.value), true;
      if (v.hasError() && !detail::retryPending(el)) return promise.reject(v.error), true;
      return false;
    };
    if (e.value && settle(*e.value, e)) {
      maybeDispose(e);
      return result;
    }
    auto holder = std::make_shared<Subscription>();
    auto* el = &e;
    *holder = subscribe(
        e,
        [settle, holder, el](const V*, const V& next) mutable {
          if (settle(next, *el)) holder->close();
        },
        false, nullptr);
    return result;
  }
}

template <class V, class F>
Subscription Scope::subscribe(detail::Element<V>& element, F callback, bool fireImmediately,
                              QObject* context, ErrorCallback onError) {
  auto slot = std::make_shared<detail::ListenerSlot<V>>();
  if constexpr (std::is_invocable_v<F&, const V*, const V&>) {
    slot->fn = std::move(callback);
  } else {
    slot->fn = [cb = std::move(callback)](const V*, const V& next) mutable { cb(next); };
  }
  slot->element = &element;
  slot->hasContext = context != nullptr;
  slot->context = context;
  slot->onError = std::move(onError);
  element.listeners.add(slot);
  Subscription subscription{std::weak_ptr<detail::ListenerSlotBase>(slot)};
  if (fireImmediately && element.value) {
    auto now = element.value;
    slot->fn(nullptr, *now);
  }
  return subscription;
}

template <class P, class F>
Subscription Scope::listen(const P& provider, F callback, bool fireImmediately,
                           ErrorCallback onError) {
  return subscribe(element(provider), std::move(callback), fireImmediately, nullptr,
                   std::move(onError));
}

namespace detail {
// Owns a subscription for as long as its parent object lives.
class SubscriptionKeeper final : public QObject {
 public:
  SubscriptionKeeper(QObject* parent, Subscription s) : QObject(parent), s_(std::move(s)) {}

 private:
  Subscription s_;
};
}  // namespace detail

template <class P, class F>
void Scope::listen(const P& provider, QObject* context, F callback, bool fireImmediately,
                   ErrorCallback onError) {
  auto s = subscribe(element(provider), std::move(callback), fireImmediately, context,
                     std::move(onError));
  new detail::SubscriptionKeeper(context, std::move(s));
}

template <class P>
void Scope::invalidate(const P& provider) {
  auto* e = find(provider.id(), provider.arg(), provider.argHash());
  // Already dirty from a dependency: its value is not worth keeping (another session's, say).
  if (!e || e->status != detail::ElementBase::Status::Built) return;
  e->keepPrevious = true;
  markDirty(*e);
}

template <class Family>
std::vector<typename Family::Argument> Scope::members(const Family& family) const {
  using A = typename Family::Argument;
  std::vector<std::pair<std::uint64_t, const A*>> found;
  for (const auto& [key, e] : elements_)
    if (key.id == &family)
      found.emplace_back(e->seq, &static_cast<const detail::ArgOf<A>&>(*e->arg).value);
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<A> out;
  out.reserve(found.size());
  for (const auto& f : found) out.push_back(*f.second);
  return out;
}

// ---- Ref templates --------------------------------------------------------------------------

namespace detail {
[[noreturn]] void throwAsDependency(const char* provider, std::exception_ptr error);
}

template <class P>
auto Ref::watch(const P& provider) const {
  auto& me = self();
  auto& e = scope().element(provider);
  scope().addDependency(me, e, {});
  if (!e.value) detail::throwAsDependency(provider.name(), e.error);
  return typename P::Value(*e.value);
}

template <class P, class S>
auto Ref::watchSelect(const P& provider, S select) const {
  auto& me = self();
  auto& e = scope().element(provider);
  if (!e.value) {
    scope().addDependency(me, e, {});
    detail::throwAsDependency(provider.name(), e.error);
  }
  using Selected = std::decay_t<decltype(select(*e.value))>;
  auto last = std::make_shared<Selected>(select(*e.value));
  auto* el = &e;
  scope().addDependency(me, e, [el, select, last] {
    if (!el->value) return true;
    auto now = select(*el->value);
    if (now == *last) return false;
    *last = std::move(now);
    return true;
  });
  return Selected(*last);
}

template <class P>
auto Ref::read(const P& provider) const {
  return scope().read(provider);
}

template <class P>
auto Ref::notifier(const P& provider) const {
  return scope().notifier(provider);
}

template <class P>
auto Ref::future(const P& provider) const {
  using T = detail::FutureValue<P>;
  auto first = scope().future(provider);
  auto name = provider.name();
  return first.onError(
      [name](std::exception_ptr error) -> T { detail::throwAsDependency(name, error); });
}

template <class P, class F>
void Ref::listen(const P& provider, F callback, bool fireImmediately) const {
  self();
  core_->subscriptions.push_back(scope().listen(provider, std::move(callback), fireImmediately));
}

template <class P>
void Ref::invalidate(const P& provider) const {
  scope().invalidate(provider);
}

}  // namespace qp::state
