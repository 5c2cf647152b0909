#pragma once

// Every timer of the client goes through a TimerService, so tests can run time forward with the
// fake one instead of sleeping.
//
//   qp::TimerHandle debounce_;
//   ...
//   debounce_.cancel();
//   debounce_ = timers.singleShot(300ms, this, [this] { search(); });   // dropped if `this` dies
//   auto ping = timers.periodic(25s, socket, [socket] { socket->ping(); });
//   co_await timers.delay(200ms);
//
// A handle does not cancel when it is destroyed or overwritten: call cancel().

#include "platform/async/future.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace qp {

class TimerHandle {
 public:
  struct Control {
    virtual ~Control() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
  };

  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<Control> control) : control_(std::move(control)) {}

  // Safe to call at any time, also after the timer fired or on an empty handle.
  void cancel() {
    if (control_) control_->cancel();
  }
  // True while a single-shot timer has yet to fire or a periodic one runs.
  bool isActive() const { return control_ && control_->isActive(); }

 private:
  std::shared_ptr<Control> control_;
};

class TimerService {
 public:
  virtual ~TimerService() = default;

  TimerHandle singleShot(std::chrono::milliseconds delay, std::function<void()> fn);
  TimerHandle singleShot(std::chrono::milliseconds delay, QObject* context,
                         std::function<void()> fn);
  TimerHandle periodic(std::chrono::milliseconds interval, std::function<void()> fn);
  TimerHandle periodic(std::chrono::milliseconds interval, QObject* context,
                       std::function<void()> fn);

  // Settles after `delay`.
  Future<void> delay(std::chrono::milliseconds delay);

 protected:
  struct Request {
    std::chrono::milliseconds interval{0};
    bool periodic = false;
    bool hasContext = false;
    QPointer<QObject> context;
    std::function<void()> callback;
  };
  virtual TimerHandle schedule(Request request) = 0;
};

inline Future<void> delay(std::chrono::milliseconds ms, TimerService& timers) {
  return timers.delay(ms);
}

// Real timers on the event loop (precise: the client counts milliseconds).
class QtTimerService final : public TimerService {
 public:
  QtTimerService();
  ~QtTimerService() override;

 protected:
  TimerHandle schedule(Request request) override;

 private:
  std::unique_ptr<QObject> owner_;  // parent of the timers that have no context
};

}  // namespace qp
