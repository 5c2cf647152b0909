/*
 * Keeps a manual clock and a list of timer entries: schedule() adds them, and advance() fires them
 * in due order, draining queued calls before the first and after each callback. Handles refer to
 * entries weakly, and cancelling only clears a flag, so inactive entries stay listed until
 * advance() prunes them.
 */
#include "platform/async/fake_timer_service.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

namespace qp {

struct FakeTimerService::Entry {
  std::uint64_t seq = 0;
  std::chrono::milliseconds due{0};
  Request request;
  bool active = true;
};

namespace {

struct FakeControl final : TimerHandle::Control {
  std::weak_ptr<FakeTimerService::Entry> entry;

  void cancel() override {
    if (auto e = entry.lock()) e->active = false;
  }
  bool isActive() const override {
    auto e = entry.lock();
    return e && e->active;
  }
};

}  // namespace

FakeTimerService::FakeTimerService() = default;
FakeTimerService::~FakeTimerService() = default;

void FakeTimerService::runQueued() {
  for (int round = 0; round < 10000; ++round) {
    drainRunLater();
    QCoreApplication::sendPostedEvents();
    // Delivering posted events can queue further calls, so another round runs until none is left.
    if (pendingRunLater() == 0) return;
  }
  throw std::logic_error("queued calls never run out");
}

void FakeTimerService::advance(std::chrono::milliseconds by) {
  const auto target = now_ + by;
  runQueued();
  while (auto entry = nextDueBy(target)) {
    // The clock moves before the callback runs: in advance(300ms), a timer due at 100 that
    // schedules a 50 ms one makes it due at 150, so it fires in this same call.
    now_ = std::max(now_, entry->due);
    auto& request = entry->request;
    if (request.hasContext && !request.context) {
      entry->active = false;
      continue;
    }
    if (request.periodic) {
      // Counts from the previous due time, and the 1 ms floor stops a zero interval from staying
      // due forever and looping endlessly.
      entry->due += std::max(request.interval, std::chrono::milliseconds(1));
    } else {
      entry->active = false;
    }
    auto fn = request.callback;  // the callback may cancel or replace this very timer
    fn();
    runQueued();
  }
  now_ = target;
  prune();
}

std::vector<std::chrono::milliseconds> FakeTimerService::pendingDelays() const {
  std::vector<std::chrono::milliseconds> out;
  for (const auto& e : entries_)
    if (e->active && (!e->request.hasContext || e->request.context)) out.push_back(e->due - now_);
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t FakeTimerService::activeCount() const {
  return pendingDelays().size();
}

std::optional<std::chrono::milliseconds> FakeTimerService::nextDue() const {
  auto delays = pendingDelays();
  if (delays.empty()) return std::nullopt;
  return delays.front();
}

TimerHandle FakeTimerService::schedule(Request request) {
  if (request.hasContext && !request.context) return {};
  auto entry = std::make_shared<Entry>();
  entry->seq = nextSeq_++;
  entry->due = now_ + std::max(request.interval, std::chrono::milliseconds(0));
  entry->request = std::move(request);
  entries_.push_back(entry);
  auto control = std::make_shared<FakeControl>();
  control->entry = entry;
  return TimerHandle(control);
}

std::shared_ptr<FakeTimerService::Entry> FakeTimerService::nextDueBy(
    std::chrono::milliseconds limit) const {
  std::shared_ptr<Entry> best;
  for (const auto& e : entries_) {
    if (!e->active || e->due > limit) continue;
    // Timers due together fire in the order they were scheduled.
    if (!best || e->due < best->due || (e->due == best->due && e->seq < best->seq)) best = e;
  }
  return best;
}

void FakeTimerService::prune() {
  // Handles to erased entries can no longer lock them and report inactive.
  std::erase_if(entries_, [](const auto& e) { return !e->active; });
}

}  // namespace qp
