#pragma once

// The value of one message list: the messages loaded so far, in list order, with the cursor of
// the next page and the state of loading more.

#include "core/models/message.h"
#include "core/models/record.h"

#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace qp {

struct MessageListState {
  QList<MessageSummary> items;
  std::optional<QString> nextCursor;  // none: the server has no further page
  bool isLoadingMore = false;
  std::exception_ptr loadMoreError;  // the failure of the last load-more, for the list's footer

  // Unset fields keep their value; the cursor and the error can also be cleared.
  struct Changes {
    std::optional<QList<MessageSummary>> items;
    std::optional<bool> isLoadingMore;
    Clearable<QString> nextCursor;
    std::optional<std::exception_ptr> loadMoreError;  // nullptr clears
  };
  MessageListState copyWith(Changes changes) const;

  QString toString() const;

  // Failures compare by identity.
  friend bool operator==(const MessageListState&, const MessageListState&) = default;
};

size_t qHash(const MessageListState& state, size_t seed = 0);

}  // namespace qp
