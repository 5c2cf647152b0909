#include "platform/ui/update_merger.h"

#include "platform/async/run_later.h"

namespace qp::ui {

UpdateMerger::UpdateMerger(QObject* owner, std::function<void()> update)
    : owner_(owner), state_(std::make_shared<State>(State{std::move(update)})) {}

UpdateMerger::~UpdateMerger() = default;

void UpdateMerger::request() {
  if (!owner_ || state_->queued) return;
  state_->queued = true;
  runLater(owner_, [weak = std::weak_ptr<State>(state_)] {
    const std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    // Cleared first: a request made by the update itself is merged into the next turn.
    state->queued = false;
    state->update();
  });
}

bool UpdateMerger::pending() const {
  // A call queued for an owner that is gone was dropped with it.
  return owner_ && state_->queued;
}

}  // namespace qp::ui
