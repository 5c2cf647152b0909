#pragma once

// What open screens hold that the server does not have yet. A screen with such work (a compose
// screen with changes) enters itself here, so that closing the window, quitting or signing out
// keeps it first.
//
//   scope.read(qp::unsavedWorkProvider)->add(this, [this] { return holdsUnsaved(); },
//                                            [this] { return keepForLater(); });
//   if (work->any()) work->keepAll().then(...);   // true: nothing is left to lose

#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace qp {

class UnsavedWork final {
 public:
  using Holds = std::function<bool()>;
  // Answers true once nothing is left to lose (kept, or given up by the user), false when the
  // user chose to stay.
  using Keep = std::function<Future<bool>()>;

  // The entry goes with its owner.
  void add(QObject* owner, Holds holds, Keep keep) {
    std::erase_if(entries_, [](const Entry& e) { return e.owner.isNull(); });
    entries_.push_back(Entry{owner, std::move(holds), std::move(keep)});
  }
  bool any() const {
    for (const Entry& e : entries_)
      if (e.owner && e.holds()) return true;
    return false;
  }
  // Keeps one entry after the other; false as soon as one is not kept.
  Future<bool> keepAll() const { return keepEach(entries_); }

 private:
  struct Entry {
    QPointer<QObject> owner;
    Holds holds;
    Keep keep;
  };

  static Future<bool> keepEach(std::vector<Entry> entries) {
    for (const Entry& e : entries) {
      if (!e.owner || !e.holds()) continue;
      bool kept = true;
      try {
        auto keeping = e.keep();
        kept = co_await keeping;
      } catch (...) {
        // Its owner went meanwhile: nothing of it is left to keep.
      }
      if (!kept) co_return false;
    }
    co_return true;
  }

  std::vector<Entry> entries_;
};

// Lives as long as the scope, across sessions.
inline const state::Provider<std::shared_ptr<UnsavedWork>> unsavedWorkProvider{
    "unsavedWorkProvider", [](state::Ref&) { return std::make_shared<UnsavedWork>(); }};

}  // namespace qp
