#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace qp::state {

namespace detail {
struct ListenerSlotBase;
}

// An RAII listener registration: destroying or closing it removes the listener. Safe to outlive
// the scope. Declare it (or a SubscriptionBag) as the last member of a widget, so it goes first.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::weak_ptr<detail::ListenerSlotBase> slot) : slot_(std::move(slot)) {}
  Subscription(Subscription&& other) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { close(); }

  void close();
  bool isActive() const;

 private:
  std::weak_ptr<detail::ListenerSlotBase> slot_;
};

class SubscriptionBag {
 public:
  SubscriptionBag& operator+=(Subscription s) {
    subs_.push_back(std::move(s));
    return *this;
  }
  void clear() { subs_.clear(); }
  std::size_t size() const { return subs_.size(); }

 private:
  std::vector<Subscription> subs_;
};

}  // namespace qp::state
