#pragma once

// The menu of one message row: what commandsFor offers for it, grouped by dividers, at the
// pointer for a right click and at the row's centre for a long press.
//
//   connect(list, &MessageListView::contextMenuRequested, this, [this](auto& m, QPoint at) {
//     qp::showMessageContextMenu(this, scope, m, at, query).detach();
//   });

#include "core/models/message.h"
#include "core/models/message_query.h"
#include "features/mailbox/list_commands.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QList>
#include <QPoint>
#include <optional>

class QWidget;

namespace qp {

// One line of the menu: a divider (no command) or a command's entry.
struct ContextMenuEntry {
  std::optional<MailCommand> command;
  friend bool operator==(const ContextMenuEntry&, const ContextMenuEntry&) = default;
};

// The commands in order, with a divider wherever the group changes.
QList<ContextMenuEntry> contextMenuEntries(const QList<MailCommand>& commands);

// Shows the menu of `message` at `globalPos` over the window of `context` and runs the chosen
// command on it in the list of `query` (not waited for). Settles when the menu has closed;
// dismissing it does nothing.
Future<void> showMessageContextMenu(QWidget* context, state::Scope& scope, MessageSummary message,
                                    QPoint globalPos, MessageQuery query);

}  // namespace qp
