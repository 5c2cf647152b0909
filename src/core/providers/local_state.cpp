/*
 * Each notifier here starts from what its build returns and changes by publishing a whole new
 * value. The selection keeps a set beside its published list, and the two must change together.
 */
#include "core/providers/local_state.h"

#include "core/providers/session_providers.h"

namespace qp {

AppPrefs PrefsController::build(state::Ref& ref) {
  prefs_.emplace(ref.watch(sharedPreferencesProvider));
  return prefs_->read();
}

void PrefsController::update(const std::function<AppPrefs(const AppPrefs&)>& change) {
  if (!isLive()) return;
  AppPrefs next = change(state());
  setState(next);
  prefs_->write(next).detach();
}

QStringList SelectionController::build(state::Ref& ref) {
  // Watched for the rebuild alone; the value is not used.
  ref.watch(sessionProvider);
  selected_.clear();
  return {};
}

void SelectionController::toggle(const QString& id) {
  QStringList next = state();
  // `remove` tells whether the id was held, so one look-up decides both cases.
  if (selected_.remove(id)) {
    next.removeOne(id);
  } else {
    selected_.insert(id);
    next.append(id);
  }
  setState(std::move(next));
}

void SelectionController::selectAll(const QStringList& ids) {
  QStringList next = state();
  next.reserve(next.size() + ids.size());
  for (const QString& id : ids) {
    // Ids already selected keep their place: b, a and then a, c gives b, a, c.
    if (selected_.contains(id)) continue;
    selected_.insert(id);
    next.append(id);
  }
  setState(std::move(next));
}

void SelectionController::clear() {
  selected_.clear();
  setState({});
}

std::optional<QString> SelectedMessageController::build(state::Ref& ref) {
  ref.watch(sessionProvider);
  return std::nullopt;
}

void SelectedMessageController::select(std::optional<QString> id) {
  setState(std::move(id));
}

}  // namespace qp
