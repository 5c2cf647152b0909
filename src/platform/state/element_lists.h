#pragma once

// Internals of the container: the lists an element keeps of its listeners, its dependents and
// its dependencies. Each keeps insertion order and removes one entry in constant time, so
// tearing down many holders of one source costs as many steps as there are holders.

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qp::state::detail {

class ElementBase;
struct ListenerSlotBase;

// Below this size a search is cheaper than keeping a hash.
inline constexpr std::size_t kIndexedFrom = 16;

// Entries the lists have stepped over in searches, re-indexing and compaction. Tests read it to
// tell removals that cost a constant number of steps from removals that scan, whatever the
// machine's speed; it costs one addition per entry visited.
inline std::size_t listSteps = 0;

// The listeners of one element, in subscription order. A removal empties the slot's place and
// the list closes the gaps once they outnumber the listeners; while a round of calls runs, the
// places stay, so a listener may add or remove listeners (itself included) without copying the
// list for the round.
class ListenerList {
 public:
  bool empty() const { return live_ == 0; }
  std::size_t size() const { return live_; }

  void add(std::shared_ptr<ListenerSlotBase> slot);
  void remove(ListenerSlotBase& slot);

  // Calls `fn` with each listener present when the round starts, in order.
  template <class F>
  void forEach(F&& fn) {
    const std::size_t end = slots_.size();
    Round round(*this);
    for (std::size_t i = 0; i < end && i < slots_.size(); ++i)
      if (ListenerSlotBase* slot = slots_[i].get()) fn(*slot);
  }

  // Hands every listener to `fn` and empties the list.
  void drain(const std::function<void(ListenerSlotBase&)>& fn);

 private:
  struct Round {
    explicit Round(ListenerList& list) : list(list) { ++list.rounds_; }
    ~Round() {
      if (--list.rounds_ == 0) list.settle();
    }
    ListenerList& list;
  };
  void settle();
  void compact();

  std::vector<std::shared_ptr<ListenerSlotBase>> slots_;  // null: removed
  std::vector<std::shared_ptr<ListenerSlotBase>> retired_;  // drained during a round
  std::size_t live_ = 0;
  std::size_t gaps_ = 0;
  int rounds_ = 0;
  bool removedInRound_ = false;
};

// The dependents of one element, in the order they started to depend on it.
template <class Entry>
class DependentList {
 public:
  bool empty() const { return live_ == 0; }
  std::size_t size() const { return live_; }

  void push_back(Entry entry) {
    if (!index_.empty() || entries_.size() + 1 >= kIndexedFrom) {
      if (index_.empty()) reindex();
      index_[entry.element] = entries_.size();
    }
    entries_.push_back(std::move(entry));
    ++live_;
  }
  Entry* find(const ElementBase* element) {
    const std::size_t at = position(element);
    return at == npos ? nullptr : &entries_[at];
  }
  void erase(const ElementBase* element) {
    const std::size_t at = position(element);
    if (at == npos) return;
    entries_[at].element = nullptr;
    index_.erase(element);
    --live_;
    if (entries_.size() - live_ > live_ && entries_.size() > kIndexedFrom) compact();
  }
  // The entries, in order; the list is empty afterwards.
  std::vector<Entry> take() {
    std::vector<Entry> out = std::move(entries_);
    if (out.size() != live_) {
      listSteps += out.size();
      std::erase_if(out, [](const Entry& e) { return e.element == nullptr; });
    }
    entries_.clear();
    index_.clear();
    live_ = 0;
    return out;
  }

 private:
  static constexpr std::size_t npos = std::size_t(-1);

  std::size_t position(const ElementBase* element) const {
    if (!index_.empty()) {
      const auto it = index_.find(element);
      return it == index_.end() ? npos : it->second;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      ++listSteps;
      if (entries_[i].element == element) return i;
    }
    return npos;
  }
  void reindex() {
    listSteps += entries_.size();
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].element) index_[entries_[i].element] = i;
  }
  void compact() {
    listSteps += entries_.size();
    std::erase_if(entries_, [](const Entry& e) { return e.element == nullptr; });
    reindex();
  }

  std::vector<Entry> entries_;  // element null: erased
  std::unordered_map<const ElementBase*, std::size_t> index_;  // kept from kIndexedFrom on
  std::size_t live_ = 0;
};

// What one build of an element reads, in the order it first read each.
class DependencyList {
 public:
  bool contains(const ElementBase* element) const {
    if (!known_.empty()) return known_.contains(element);
    for (const ElementBase* e : order_)
      if (e == element) return true;
    return false;
  }
  void push_back(ElementBase* element) {
    order_.push_back(element);
    if (!known_.empty())
      known_.insert(element);
    else if (order_.size() >= kIndexedFrom)
      known_.insert(order_.begin(), order_.end());
  }
  bool empty() const { return order_.empty(); }
  // The elements, in order; the list is empty afterwards.
  std::vector<ElementBase*> take() {
    known_.clear();
    return std::exchange(order_, {});
  }

 private:
  std::vector<ElementBase*> order_;
  std::unordered_set<const ElementBase*> known_;  // kept from kIndexedFrom on
};

}  // namespace qp::state::detail
