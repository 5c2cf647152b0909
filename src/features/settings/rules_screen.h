#pragma once

// The page of "/settings/rules": the rules in the order the server runs them, each switched on
// or off in place, and the way to the rule editor.

#include "core/models/rule.h"
#include "core/models/tag.h"
#include "platform/async/future.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QPushButton;

namespace qp {

struct PageFrame;
namespace ui {
class FocusKeeper;
}

QString ruleFieldLabel(RuleField field);
QString ruleOpLabel(RuleOp op);
// from contains “bank” and subject is “Statement”
QString describeConditions(const Rule& rule);
// Tag Invoices, Bank, mark read, archive
QString describeActions(const RuleActions& actions, const QList<Tag>& tags);

class RulesScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit RulesScreen(state::Scope& scope, QWidget* parent = nullptr);
  ~RulesScreen() override;

  // Pushes the editor for the rule, or for a new one; settles when it closes.
  static Future<void> openEditor(state::Scope& scope, std::optional<Rule> rule = std::nullopt);
  QPushButton* floatingButton() const { return fab_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct ShownRule {
    QPointer<QWidget> card;
    Rule rule;
    QString look;
  };
  void render();
  void showBody(QWidget* next);
  void showRules(const QList<Rule>& rules);
  static void showEnabled(QWidget* card, const Rule& rule);
  QWidget* card(const Rule& rule, const QList<Tag>& tags, const QList<class Account>& accounts);
  void placeFab();

  state::Scope& scope_;
  PageFrame* frame_;
  QPointer<QWidget> body_;
  QPointer<QWidget> list_;  // the column of cards while there are rules
  QHash<QString, ShownRule> cards_;
  ui::FocusKeeper* keeper_ = nullptr;
  QPushButton* fab_;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
