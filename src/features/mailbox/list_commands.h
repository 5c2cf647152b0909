#pragma once

// The vocabulary of everything a user does to messages in a list: the row's menu and hover
// buttons, the selection bar and the keyboard shortcuts all name a MailCommand and hand it to
// executeCommand.
//
//   for (qp::MailCommand c : qp::commandsFor({message})) menu.add(commandLabel(c), commandIcon(c));
//   qp::executeCommand(context, qp::MailCommand::archive, messages, query);

#include "core/models/message.h"
#include "core/models/message_query.h"
#include "features/mailbox/mail_actions.h"
#include "platform/async/future.h"
#include "platform/ui/icons.h"

#include <QList>
#include <QString>

namespace qp {

enum class MailCommand {
  open,
  reply,
  replyAll,
  forward,
  markRead,
  markUnread,
  flag,
  unflag,
  pin,
  unpin,
  tags,
  snooze,
  unsnooze,
  archive,
  moveToInbox,
  spam,
  notSpam,
  delete_,
  restore,
  deleteForever,
  select
};

// The text of its menu entry and tooltip.
QString commandLabel(MailCommand command);
ui::Icon commandIcon(MailCommand command);
// 0 opening and answering, 1 state, tags and snoozing, 2 moves, 3 selecting; menus put a
// divider between groups.
int commandGroup(MailCommand command);
// Offered for a selection.
bool isBulk(MailCommand command);

// The commands that make sense for `messages`, in menu order: what applies to at least one of a
// mixed set, restore and delete forever only when all are in the trash.
QList<MailCommand> commandsFor(const QList<MessageSummary>& messages,
                               Timestamp now = Timestamp::now());
// The bulk commands of the selection bar, moves first and spam last.
QList<MailCommand> bulkCommandsFor(const QList<MessageSummary>& messages,
                                   Timestamp now = Timestamp::now());

// Runs `command` on `messages` of the list of `query`; nothing for no messages. Never fails.
Future<void> executeCommand(MailContext context, MailCommand command,
                            QList<MessageSummary> messages, MessageQuery query);

}  // namespace qp
