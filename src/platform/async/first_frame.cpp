#include "platform/async/first_frame.h"

#include <deque>
#include <utility>

namespace qp {

namespace {

bool g_holding = false;
std::deque<std::function<void()>>& waiting() {
  static std::deque<std::function<void()>> queue;
  return queue;
}

}  // namespace

void afterFirstFrame(std::function<void()> work) {
  if (!work) return;
  if (g_holding) {
    waiting().push_back(std::move(work));
    return;
  }
  work();
}

void holdUntilFirstFrame() {
  g_holding = true;
}

void firstFrameShown() {
  if (!g_holding) return;
  g_holding = false;
  // Work that a waiting call adds runs at once: the gate is open by then.
  std::deque<std::function<void()>> queue = std::exchange(waiting(), {});
  for (auto& work : queue) work();
}

bool waitingForFirstFrame() {
  return g_holding;
}

}  // namespace qp
