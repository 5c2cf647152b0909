#pragma once

// The page on which a rule is written or changed: its name, account, conditions and actions;
// saved, switched, deleted or applied to the mail already on the server.

#include "core/models/account.h"
#include "core/models/rule.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qp {

class FormField;
struct PageFrame;
namespace ui {
class FocusKeeper;
class Switch;
class TextLabel;
}  // namespace ui

// The message of a condition's text, or none.
std::optional<QString> checkConditionText(RuleOp op, const QString& text);

// One condition: its field, operator and text, and the button that removes it.
class ConditionRow final : public QWidget {
  Q_OBJECT
 public:
  ConditionRow(const RuleCondition& condition, QWidget* parent = nullptr);
  RuleCondition condition() const;  // the text trimmed
  bool check();                     // shows the text's message
  void setRemovable(bool removable);
  QComboBox* fieldBox() const { return field_; }
  QComboBox* opBox() const { return op_; }
  FormField* textField() const { return text_; }
  QToolButton* removeButton() const { return remove_; }

 Q_SIGNALS:
  void removeRequested(ConditionRow* row);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool wide);
  void refreshHint();

  QComboBox* field_;
  QComboBox* op_;
  FormField* text_;
  QToolButton* remove_;
  // The drop-downs under their captions and the remove button, level with the text field's box.
  QWidget* fieldCell_;
  QWidget* opCell_;
  QWidget* removeCell_;
  QGridLayout* grid_;
  QHBoxLayout* firstLine_ = nullptr;  // Field and Condition, while narrow
  std::optional<bool> wide_;
};

class RuleEditorScreen final : public QWidget {
  Q_OBJECT
 public:
  RuleEditorScreen(state::Scope& scope, std::optional<Rule> rule, QWidget* parent = nullptr);
  ~RuleEditorScreen() override;

  // Validates; the rule the page describes, or none with the messages on screen.
  std::optional<Rule> draft();
  Future<std::optional<Rule>> save(bool close = true);
  Future<void> apply();
  Future<void> remove();
  void addCondition(const RuleCondition& condition);
  QList<ConditionRow*> conditionRows() const { return rows_; }
  const RuleActions& actions() const { return actions_; }
  void setActions(RuleActions actions);
  void pickTags();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void renderTags();
  void showAccounts(const QList<Account>& accounts);
  void removeCondition(ConditionRow* row);
  void setBusy(bool busy, bool applying = false);
  bool hasAction() const;

  state::Scope& scope_;
  PageFrame* frame_;
  std::optional<Rule> saved_;
  std::optional<QString> accountId_;
  RuleMatch match_;
  RuleActions actions_;
  bool enabled_ = true;
  bool busy_ = false;
  bool applying_ = false;
  bool deleted_ = false;
  FormField* name_;
  QComboBox* account_;
  QWidget* matchBox_;
  QVBoxLayout* conditions_;
  QList<ConditionRow*> rows_;
  QList<ui::TextLabel*> joiners_;
  QWidget* tagChips_;
  ui::TextLabel* noTags_;
  ui::TextLabel* actionError_;
  QList<ui::Switch*> actionSwitches_;
  QWidget* enabledSection_;
  ui::Switch* enabledSwitch_;
  QToolButton* deleteButton_;
  QPushButton* barSave_;
  QPushButton* applyButton_;
  QPushButton* saveButton_;
  QMetaObject::Connection events_;
  ui::FocusKeeper* keeper_ = nullptr;
  bool shownOnce_ = false;
  state::SubscriptionBag subs_;
};

}  // namespace qp
