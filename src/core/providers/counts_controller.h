#pragma once

#include "core/api/quillpost_api.h"
#include "core/models/counts.h"
#include "core/models/server_event.h"
#include "platform/async/timer_service.h"
#include "platform/state/state.h"

#include <chrono>
#include <memory>

namespace qp {

// The server's counts of the views, tags and accounts.
class CountsController final : public state::AsyncNotifier<Counts> {
 public:
  static constexpr std::chrono::milliseconds debounce{300};

  state::BuildResult<Counts> build(state::Ref& ref) override;

  // Fetches the counts again 300 ms after the last call; a failure is only logged.
  void scheduleRefresh();

 private:
  void onEvent(const ServerEventPtr& event);
  Future<void> refreshNow();

  std::shared_ptr<QuillpostApi> api_;
  TimerService* timers_ = nullptr;
  ScopedTimer refreshTimer_;
};

inline const state::AsyncNotifierProvider<CountsController> countsProvider{"countsProvider"};

}  // namespace qp
