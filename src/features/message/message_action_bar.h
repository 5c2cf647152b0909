#pragma once

// The row of command buttons of one message, with the commands that do not fit in its
// "More actions" menu, and the one rule for how a command looks wherever it is offered.
//
//   auto* bar = new qp::MessageActionBar(detail.summary, commands, [this](auto c) { run(c); },
//                                        {.grouped = true});   // sized by its width, grouped
//   auto* page = new qp::MessageActionBar(summary, qp::phoneOrder(commands), run,
//                                         {.maxInline = 4});          // four at most

#include "core/models/message.h"
#include "features/message/message_actions.h"
#include "platform/ui/icons.h"

#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QMenu;

namespace qp {

using RunCommand = std::function<void(MessageCommand)>;

// The label and icon of a command; the flag and pin entries follow the message.
struct CommandLook {
  QString label;
  ui::Icon icon;
};
CommandLook commandLook(MessageCommand command, const MessageSummary& message);

// 0: answering and editing; 1: moving the message; 2: everything else.
int commandGroup(MessageCommand command);

// The red of a flag, in the light or the dark theme.
QColor flaggedColor(bool dark);

// How many inline buttons fit in `width` (48 pixels each, one more kept for the menu, 24 for
// the gaps of a grouped bar), never more than `candidates`.
int inlineButtonsFor(int width, bool grouped, int candidates);

// The commands in the order of the message page.
QList<MessageCommand> phoneOrder(QList<MessageCommand> commands);

// A menu of commands as 48-pixel rows with icon and label; choosing one runs it. Shown with
// popup(), so nothing waits on it.
QMenu* commandMenu(const QList<MessageCommand>& commands, const MessageSummary& message,
                   RunCommand run, QWidget* parent);

// A round icon button with a menu that opens below it without blocking.
class MenuButton final : public QToolButton {
  Q_OBJECT
 public:
  MenuButton(const QString& tooltip, QMenu* menu, QWidget* parent = nullptr);
  QMenu* commands() const { return menu_; }
  void openMenu();

 private:
  QMenu* menu_;
};

namespace msg {

// One command as an icon button with its label as tooltip; flag and pin show their state.
class CommandButton final : public QToolButton {
  Q_OBJECT
 public:
  CommandButton(MessageCommand command, const MessageSummary& message, RunCommand run,
                QWidget* parent = nullptr);
  MessageCommand command() const { return command_; }
  // The colour its icon is drawn in now.
  QColor iconColor() const;

 private:
  MessageCommand command_;
  ui::ThemeColor color_;
};

}  // namespace msg

// How a bar lays its buttons out.
struct ActionBarLayout {
  std::optional<int> maxInline;  // without it the number of buttons follows the bar's width
  bool grouped = false;          // a gap between groups of commands
};

class MessageActionBar final : public QWidget {
  Q_OBJECT
 public:
  MessageActionBar(MessageSummary message, QList<MessageCommand> commands, RunCommand run,
                   ActionBarLayout layout = {}, QWidget* parent = nullptr);

  QList<MessageCommand> inlineCommands() const { return inline_; }
  QList<MessageCommand> overflowCommands() const { return overflow_; }
  QList<msg::CommandButton*> buttons() const;
  MenuButton* moreButton() const { return more_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild(int count);

  MessageSummary message_;
  QList<MessageCommand> commands_;
  RunCommand run_;
  std::optional<int> maxInline_;
  bool grouped_;
  int shown_ = -1;
  QList<MessageCommand> inline_;
  QList<MessageCommand> overflow_;
  QWidget* row_ = nullptr;
  MenuButton* more_ = nullptr;
};

}  // namespace qp
