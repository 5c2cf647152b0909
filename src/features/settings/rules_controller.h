#pragma once

// The server's mail rules in the order the server runs them, kept in step with the server's
// answers and with deleted tags and accounts.

#include "core/api/quillpost_api.h"
#include "core/models/rule.h"
#include "core/models/server_event.h"
#include "platform/state/state.h"

#include <QList>
#include <memory>
#include <optional>

namespace qp {

class RulesController final : public state::AsyncNotifier<QList<Rule>> {
 public:
  state::BuildResult<QList<Rule>> build(state::Ref& ref) override;

  // By sort order, the older first among equal ones.
  static QList<Rule> sorted(QList<Rule> rules);

  // Switched on and placed after every held rule.
  Future<Rule> create(QString name, std::optional<QString> accountId, RuleMatch match,
                      QList<RuleCondition> conditions, RuleActions actions);
  Future<Rule> save(Rule rule);
  // Shown at once; the old value comes back when the server refuses.
  Future<void> setEnabled(Rule rule, bool enabled);
  Future<void> remove(QString id);
  // The number of existing messages that matched.
  Future<int> apply(QString id);

 private:
  void onEvent(const ServerEventPtr& event);
  void put(const Rule& rule);
  QList<Rule> held() const;

  std::shared_ptr<QuillpostApi> api_;
};

inline const state::AsyncNotifierProvider<RulesController> rulesProvider{
    "rulesProvider", state::Lifetime::AutoDispose};

}  // namespace qp
