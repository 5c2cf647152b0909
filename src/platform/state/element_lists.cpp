#include "platform/state/element_lists.h"

#include "platform/state/element.h"

#include <algorithm>

namespace qp::state::detail {

void ListenerList::add(std::shared_ptr<ListenerSlotBase> slot) {
  slot->index = slots_.size();
  slots_.push_back(std::move(slot));
  ++live_;
}

void ListenerList::remove(ListenerSlotBase& slot) {
  std::size_t at = slot.index;
  if (at >= slots_.size() || slots_[at].get() != &slot) {
    const auto it = std::find_if(slots_.begin(), slots_.end(), [&slot](const auto& s) {
      ++listSteps;
      return s.get() == &slot;
    });
    if (it == slots_.end()) return;
    at = std::size_t(it - slots_.begin());
  }
  --live_;
  if (rounds_ > 0) {
    // A round is calling listeners: the place stays until it ends, the slot being inactive.
    removedInRound_ = true;
    return;
  }
  slots_[at].reset();
  ++gaps_;
  if (gaps_ > live_ && slots_.size() > kIndexedFrom) compact();
}

void ListenerList::drain(const std::function<void(ListenerSlotBase&)>& fn) {
  for (const auto& slot : slots_)
    if (slot) fn(*slot);
  // During a round the slots live on until it ends: a listener of it may still be running.
  if (rounds_ > 0)
    for (auto& slot : slots_) retired_.push_back(std::move(slot));
  slots_.clear();
  live_ = 0;
  gaps_ = 0;
}

void ListenerList::settle() {
  retired_.clear();
  if (!std::exchange(removedInRound_, false)) return;
  listSteps += slots_.size();
  for (auto& slot : slots_) {
    if (slot && !slot->element) {
      slot.reset();
      ++gaps_;
    }
  }
  if (gaps_ > live_ && slots_.size() > kIndexedFrom) compact();
}

void ListenerList::compact() {
  listSteps += slots_.size();
  std::erase_if(slots_, [](const auto& s) { return s == nullptr; });
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i]->index = i;
  gaps_ = 0;
}

}  // namespace qp::state::detail
