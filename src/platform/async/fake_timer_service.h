#pragma once

// Timers for tests: time stands still until advance() moves it.
//
//   qp::FakeTimerService timers;
//   controller.start(timers);
//   timers.advance(299ms);   // nothing yet
//   timers.advance(1ms);     // the 300 ms debounce fires
//
// advance() also runs what the event loop has queued (continuations, queued calls) before and
// after each timer fires, so chains of futures and timers unfold as they would in real time.

#include "platform/async/timer_service.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qp {

class FakeTimerService final : public TimerService {
 public:
  FakeTimerService();
  ~FakeTimerService() override;

  void advance(std::chrono::milliseconds by);
  std::chrono::milliseconds now() const { return now_; }

  // Time left on each active timer, soonest first.
  std::vector<std::chrono::milliseconds> pendingDelays() const;
  std::size_t activeCount() const;
  std::optional<std::chrono::milliseconds> nextDue() const;

  // Runs the queued calls of the event loop until none is left.
  static void runQueued();

  struct Entry;

 protected:
  TimerHandle schedule(Request request) override;

 private:
  std::shared_ptr<Entry> nextDueBy(std::chrono::milliseconds limit) const;
  void prune();

  std::chrono::milliseconds now_{0};
  std::uint64_t nextSeq_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace qp
