#pragma once

// The bar that stands in place of a list's header while messages are selected: how many, the
// bulk commands that apply to them (as many inline as fit, the rest in a menu), select all and
// clear.
//
//   auto* bar = new qp::SelectionBar(scope, effectiveQuery);   // follows the selection itself

#ifdef Q_MOC_RUN
#undef linux  // moc predefines it, and the models' enums name it
#endif

#include "core/models/message.h"
#include "core/models/message_query.h"
#include "features/mailbox/list_commands.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;
class QMenu;
class QToolButton;

namespace qp {

namespace ui {
class TextLabel;
}

// How many bulk commands get a button of their own in a bar `width` pixels wide: what is left
// after the close button, the overflow button and the title, 48 a button, from 2 to 8.
int inlineCommandCount(int width);

class SelectionBar final : public QWidget {
  Q_OBJECT
 public:
  SelectionBar(state::Scope& scope, MessageQuery query, QWidget* parent = nullptr);

  const MessageQuery& query() const { return query_; }
  QString title() const;
  QToolButton* clearButton() const { return clear_; }
  QList<QToolButton*> inlineButtons() const { return buttons_; }
  QToolButton* moreButton() const { return more_; }
  QMenu* moreMenu() const { return menu_; }
  // The bulk commands of the selected loaded messages, inline ones first.
  QList<MailCommand> commands() const { return commands_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void run(MailCommand command);
  // The loaded messages of the list, in list order; none while it has no value.
  QList<MessageSummary> loaded() const;
  QList<MessageSummary> selectedRows() const;

  state::Scope& scope_;
  const MessageQuery query_;
  QToolButton* clear_;
  ui::TextLabel* title_;
  QHBoxLayout* actions_;
  QToolButton* more_;
  QMenu* menu_;
  QList<QToolButton*> buttons_;
  QList<MailCommand> commands_;
  int shownCount_ = -1;
  int shownInline_ = -1;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

// Shows `bar` (made on demand for `query`, at the top of `column`) in the place of `header` while
// `selecting`. A bar no longer wanted goes on a later turn: this may run inside its own click.
void placeSelectionBar(QPointer<SelectionBar>& bar, state::Scope& scope, const MessageQuery& query,
                       QVBoxLayout* column, QWidget* header, bool selecting);

}  // namespace qp
