/*
 * Turns timer calls into one Request and passes it to schedule(), which the Qt service answers
 * with a QTimer on the event loop. A timer is a child of the caller's context, or of owner_ when
 * none was given, so destroying that parent ends it before it fires. The returned handle watches
 * the timer without owning it, and delay() is a single shot that resolves a promise.
 */
#include "platform/async/timer_service.h"

#include <QTimer>

namespace qp {
namespace {

struct QtControl final : TimerHandle::Control {
  QPointer<QTimer> timer;

  void cancel() override {
    if (!timer) return;
    timer->stop();
    timer->deleteLater();
    // deleteLater() leaves the object alive until the event loop runs, so the pointer is cleared
    // here to make a second cancel() return early.
    timer = nullptr;
  }
  bool isActive() const override { return timer && timer->isActive(); }
};

}  // namespace

TimerHandle TimerService::singleShot(std::chrono::milliseconds delay, std::function<void()> fn) {
  return schedule({delay, false, false, nullptr, std::move(fn)});
}

TimerHandle TimerService::singleShot(std::chrono::milliseconds delay, QObject* context,
                                     std::function<void()> fn) {
  return schedule({delay, false, true, context, std::move(fn)});
}

TimerHandle TimerService::periodic(std::chrono::milliseconds interval, std::function<void()> fn) {
  return schedule({interval, true, false, nullptr, std::move(fn)});
}

TimerHandle TimerService::periodic(std::chrono::milliseconds interval, QObject* context,
                                   std::function<void()> fn) {
  return schedule({interval, true, true, context, std::move(fn)});
}

Future<void> TimerService::delay(std::chrono::milliseconds delay) {
  Promise<void> promise;
  singleShot(delay, [promise]() mutable { promise.resolve(); });
  return promise.future();
}

QtTimerService::QtTimerService() : owner_(std::make_unique<QObject>()) {}
QtTimerService::~QtTimerService() = default;

TimerHandle QtTimerService::schedule(Request request) {
  // A context that was given but is null yields an empty handle, instead of a timer that would run
  // under owner_.
  if (request.hasContext && !request.context) return {};
  auto* parent = request.hasContext ? request.context.data() : owner_.get();
  auto* timer = new QTimer(parent);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setSingleShot(!request.periodic);
  timer->setInterval(request.interval);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, periodic = request.periodic, fn = std::move(request.callback)] {
                     // Queued before fn(), because fn() may delete the context and this timer with
                     // it.
                     if (!periodic) timer->deleteLater();
                     fn();
                   });
  timer->start();
  auto control = std::make_shared<QtControl>();
  control->timer = timer;
  return TimerHandle(control);
}

}  // namespace qp
