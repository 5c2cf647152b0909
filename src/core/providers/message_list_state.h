#pragma once

// The value of one message list: the messages loaded so far, in list order, with the cursor of
// the next page and the state of loading more; and what the last change of the messages did, so
// that a list model can follow with granular row signals instead of comparing every row.

#include "core/models/record.h"
#include "core/providers/message_rows.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace qp {

// What one change of a list's messages did to the list of revision `fromRevision`.
// Unless `replaced`, the ids named nowhere keep their records and their order; `moved` ids kept
// their records' identity as messages but sit elsewhere relative to those; so a model removes
// `removed` and `moved`, then inserts `inserted` and `moved` where the new list has them, and
// repaints `changed` (new records: a moved id may be changed too). `replaced`: a new list, to be
// taken as a whole (a fetch, the cache); its records may still be shared with the old one.
struct MessageListChange {
  std::uint64_t fromRevision = 0;
  bool replaced = false;
  QStringList removed;
  QStringList inserted;
  QStringList moved;
  QStringList changed;

  bool isEmpty() const {
    return !replaced && removed.isEmpty() && inserted.isEmpty() && moved.isEmpty() &&
           changed.isEmpty();
  }
  QString toString() const;
  friend bool operator==(const MessageListChange&, const MessageListChange&) = default;
};

// A number no other item list of this run has had.
std::uint64_t nextMessageListRevision();

struct MessageListState {
  MessageRows items;
  std::optional<QString> nextCursor;  // none: the server has no further page
  bool isLoadingMore = false;
  std::exception_ptr loadMoreError;  // the failure of the last load-more, for the list's footer
  // Names this item list: the same revision, the same messages. 0: a state made outside a list
  // controller, which a model takes as a new list.
  std::uint64_t revision = 0;
  // How `items` came from the list before; none for a state made outside a list controller.
  std::shared_ptr<const MessageListChange> change;

  // Unset fields keep their value; the cursor and the error can also be cleared. New items give
  // a new revision, described as replaced.
  struct Changes {
    std::optional<MessageRows> items;
    std::optional<bool> isLoadingMore;
    Clearable<QString> nextCursor;
    std::optional<std::exception_ptr> loadMoreError;  // nullptr clears
  };
  MessageListState copyWith(Changes changes) const;
  // The state with `next` as its items, described by `edit` against this state's revision. An
  // empty edit keeps this revision (the items must then be these).
  MessageListState withItems(MessageRows next, MessageListChange edit) const;

  QString toString() const;

  // The messages, cursor, flag and failure (by identity); the revision and its description are
  // bookkeeping for models and take no part.
  friend bool operator==(const MessageListState& a, const MessageListState& b) {
    return a.items == b.items && a.nextCursor == b.nextCursor &&
           a.isLoadingMore == b.isLoadingMore && a.loadMoreError == b.loadMoreError;
  }
};

size_t qHash(const MessageListState& state, size_t seed = 0);

}  // namespace qp
