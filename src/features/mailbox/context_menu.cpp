/*
 * Turns the commands offered for one message into a popup menu and runs the one picked. The
 * commands are first laid out as entries with dividers, then each becomes a menu action carrying
 * its command as an int. Picking stores the command, hiding schedules the final step, and that
 * step deletes the menu, starts the command and settles the returned future.
 */
#include "features/mailbox/context_menu.h"

#include "features/mailbox/mail_actions.h"
#include "platform/async/run_later.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QMenu>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace qp {

QList<ContextMenuEntry> contextMenuEntries(const QList<MailCommand>& commands) {
  QList<ContextMenuEntry> entries;
  for (qsizetype i = 0; i < commands.size(); ++i) {
    // Only neighbours are compared, so menu order decides the dividers: open, restore, delete
    // forever, mark as read and select have groups 0, 2, 2, 1, 3 and get three.
    if (i > 0 && commandGroup(commands[i]) != commandGroup(commands[i - 1]))
      entries.append(ContextMenuEntry{});
    entries.append(ContextMenuEntry{commands[i]});
  }
  return entries;
}

Future<void> showMessageContextMenu(QWidget* context, state::Scope& scope, MessageSummary message,
                                    QPoint globalPos, MessageQuery query) {
  const QList<MailCommand> commands = commandsFor({message});
  if (!context || commands.isEmpty()) return ready();
  // A child of the window, so it goes with it; a popup of its own all the same.
  auto* menu = new QMenu(context->window());
  menu->setObjectName(u"messageContextMenu"_s);
  for (const ContextMenuEntry& entry : contextMenuEntries(commands)) {
    if (!entry.command) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(
        ui::Icons::icon(commandIcon(*entry.command), 20, &ui::ColorScheme::onSurfaceVariant),
        commandLabel(*entry.command));
    action->setData(int(*entry.command));
  }

  Promise<void> closed;
  // Shared by both handlers below; it stays empty when the menu is dismissed, and then no command
  // runs.
  auto chosen = std::make_shared<std::optional<MailCommand>>();
  MailContext mail(scope, context);
  QObject::connect(menu, &QMenu::triggered, menu, [chosen](QAction* action) {
    *chosen = static_cast<MailCommand>(action->data().toInt());
  });
  // The menu hides before it triggers the chosen entry: decide on the next turn.
  QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, chosen, closed, mail, message, query] {
    // The window may take the menu with it before the next turn, hence the guarded pointer.
    QPointer<QMenu> self(menu);
    runLater([self, chosen, closed, mail, message, query]() mutable {
      if (self) self->deleteLater();
      if (*chosen && mail.isMounted())
        executeCommand(mail, **chosen, {message}, query).detach();
      closed.resolve();
    });
  });
  menu->popup(globalPos);
  return closed.future();
}

}  // namespace qp
