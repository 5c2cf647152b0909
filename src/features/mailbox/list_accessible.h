#pragma once

// Screen readers see a message list as one node per entry: a row is one list item named by
// messageRowLabel, selected when open or in the selection, offering its hover actions as
// actions on every layout; sections are headings; the first skeleton row reads
// "Loading messages". Nodes are made when asked for and kept per message id.

#include <QString>
#include <QStringList>
#include <functional>

class QAccessibleEvent;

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

// What a screen reader hears of entries that come and go: a node made for each entry that came
// (widgets speak for themselves), the end of each node whose entry goes, and one reorder of
// the list for a move, a reset or more entries at once than are worth one event each. Nothing
// is done while no reader listens.
void notifyAccessibleRowsInserted(MessageListView* view, int first, int last);
void notifyAccessibleRowsRemoving(MessageListView* view, int first, int last);
void notifyAccessibleReorder(MessageListView* view);

// Tests only: hears every event the lists send, as a reader would, and counts as a reader
// listening. Qt hands events to a handler only while a platform's reader is active, and the
// offscreen platform has none.
void setAccessibleEventObserver(std::function<void(QAccessibleEvent*)> observer);

}  // namespace qp
