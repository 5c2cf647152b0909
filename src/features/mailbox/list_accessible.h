#pragma once

// Screen readers see a message list as one node per entry: a row is one list item named by
// messageRowLabel, selected when open or in the selection, offering its hover actions as
// actions on every layout; sections are headings; the first skeleton row reads
// "Loading messages". Nodes are made when asked for and kept per message id.

#include <QString>
#include <QStringList>

namespace qp {

class MessageListView;

// Once per process; the list view calls it.
void installMessageListAccessibility();

// A screen reader's focus follows the open message.
void notifyAccessibleFocus(MessageListView* view, const QString& id);
// Nodes made for these messages say that their selected state changed.
void notifyAccessibleSelection(MessageListView* view, const QStringList& ids);
// Nodes of messages that left the list are dropped.
void pruneAccessibleRows(MessageListView* view);

}  // namespace qp
