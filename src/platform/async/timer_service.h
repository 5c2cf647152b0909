#pragma once

// Every timer of the client goes through a TimerService, so tests can run time forward with the
// fake one instead of sleeping.
//
//   qp::ScopedTimer debounce_;
//   ...
//   debounce_ = timers.singleShot(300ms, this, [this] { search(); });   // the one before is off
//   auto ping = timers.periodic(25s, socket, [socket] { socket->ping(); });
//   co_await timers.delay(200ms);
//
// A TimerHandle does not cancel when it is destroyed or overwritten (call cancel()); a
// ScopedTimer does, so a timer held by an object ends with it.

#include "platform/async/future.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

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

// Owns one timer at a time: replacing or destroying it cancels the timer it held.
class ScopedTimer {
 public:
  ScopedTimer() = default;
  ScopedTimer(TimerHandle handle) : handle_(std::move(handle)) {}  // NOLINT: from singleShot()
  ScopedTimer(ScopedTimer&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  ScopedTimer& operator=(ScopedTimer&& other) noexcept {
    if (this != &other) {
      handle_.cancel();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;
  ~ScopedTimer() { handle_.cancel(); }

  void cancel() { handle_.cancel(); }
  bool isActive() const { return handle_.isActive(); }

 private:
  TimerHandle handle_;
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
