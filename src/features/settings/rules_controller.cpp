/*
 * Loads the mail rules and publishes a new list after server answers and deletion events. Changes
 * go through put(), which replaces a rule by id and sorts again, or through a filtered copy of
 * held() handed to setData(). The coroutines ask the server first and touch the list afterwards,
 * except setEnabled(), which shows its value before asking. They hold a shared pointer to the
 * controller across the wait and check isLive() before writing, because it can be disposed
 * meanwhile.
 */
#include "features/settings/rules_controller.h"

#include "core/providers/events_providers.h"
#include "core/providers/session_providers.h"

#include <algorithm>

namespace qp {

state::BuildResult<QList<Rule>> RulesController::build(state::Ref& ref) {
  // Subscribed before the fetch: events during the load are seen, and ignored without a list.
  std::weak_ptr<RulesController> weak = self<RulesController>();
  // The listener holds a weak pointer, so the subscription does not keep the controller alive.
  onEvents(ref, [weak](const ServerEventPtr& event) {
    if (auto self = weak.lock()) self->onEvent(event);
  });
  api_ = ref.watch(apiProvider);
  return requireApi(api_).listRules().then([](const QList<Rule>& rules) { return sorted(rules); });
}

QList<Rule> RulesController::sorted(QList<Rule> rules) {
  std::stable_sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return a.createdAt < b.createdAt;
  });
  return rules;
}

QList<Rule> RulesController::held() const {
  const auto* list = current();
  return list ? *list : QList<Rule>{};
}

void RulesController::onEvent(const ServerEventPtr& event) {
  if (!current()) return;
  if (const auto* tag = event->as<TagDeletedEvent>()) {
    QList<Rule> rules = held();
    for (Rule& r : rules) r = r.copyWith({.actions = r.actions.withoutTag(tag->id)});
    setData(rules);
  } else if (const auto* account = event->as<AccountDeletedEvent>()) {
    QList<Rule> rules = held();
    // A rule without an account stays: an empty optional never equals an id.
    rules.removeIf([&](const Rule& r) { return r.accountId == account->id; });
    setData(rules);
  }
}

void RulesController::put(const Rule& rule) {
  QList<Rule> rules = held();
  rules.removeIf([&](const Rule& r) { return r.id == rule.id; });
  rules.append(rule);
  setData(sorted(rules));
}

Future<Rule> RulesController::create(QString name, std::optional<QString> accountId,
                                     RuleMatch match, QList<RuleCondition> conditions,
                                     RuleActions actions) {
  auto self = this->self<RulesController>();
  const QList<Rule> rules = held();
  int sortOrder = 0;
  // One past the highest held order: 0, 3 and 3 give 4, so gaps are not filled. An empty list
  // starts at 0.
  if (!rules.isEmpty())
    sortOrder = std::max_element(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) {
                  return a.sortOrder < b.sortOrder;
                })->sortOrder + 1;
  auto creating = requireApi(api_).createRule(std::move(name), std::move(accountId), match,
                                              std::move(conditions), std::move(actions), sortOrder);
  const Rule rule = co_await creating;
  if (self->isLive()) self->put(rule);
  co_return rule;
}

Future<Rule> RulesController::save(Rule rule) {
  auto self = this->self<RulesController>();
  auto saving = requireApi(api_).updateRule(std::move(rule));
  const Rule saved = co_await saving;
  if (self->isLive()) self->put(saved);
  co_return saved;
}

Future<void> RulesController::setEnabled(Rule rule, bool enabled) {
  auto self = this->self<RulesController>();
  put(rule.copyWith({.enabled = enabled}));
  auto saving = save(rule.copyWith({.enabled = enabled}));
  try {
    co_await saving;
  } catch (...) {
    // Puts back the whole rule as the caller passed it, so the argument must still carry the old
    // enabled value.
    if (self->isLive()) self->put(rule);
    throw;
  }
}

Future<void> RulesController::remove(QString id) {
  auto self = this->self<RulesController>();
  auto deleting = requireApi(api_).deleteRule(id);
  co_await deleting;
  if (!self->isLive()) co_return;
  // Read again after the wait, because the list may have changed meanwhile. A refused deletion
  // throws at the co_await and leaves it as it was.
  QList<Rule> rules = self->held();
  rules.removeIf([&](const Rule& r) { return r.id == id; });
  self->setData(rules);
}

Future<int> RulesController::apply(QString id) {
  return requireApi(api_).applyRule(std::move(id));
}

}  // namespace qp
