#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace qp::ui {

// Merges the requests of one loop turn into one update on the next turn, however many holders
// changed: a widget re-renders at most once per turn. Nothing runs once the owner or the
// merger is gone. Listeners that must see every value call their code directly instead.
//
//   ui::UpdateMerger render_{this, [this] { render(); }};
//   subs_ += scope.listen(tagsProvider, [this](const auto&) { render_.request(); });
class UpdateMerger {
 public:
  UpdateMerger(QObject* owner, std::function<void()> update);
  ~UpdateMerger();
  UpdateMerger(const UpdateMerger&) = delete;
  UpdateMerger& operator=(const UpdateMerger&) = delete;

  void request();
  bool pending() const;

 private:
  struct State {
    std::function<void()> update;
    bool queued = false;
  };
  QPointer<QObject> owner_;
  std::shared_ptr<State> state_;
};

}  // namespace qp::ui
