#pragma once

// What one message list shows: a fixed view, optionally narrowed to some accounts, one tag and a
// search text. It keys the message lists, becomes the query of the server's listing, and decides
// locally whether a message belongs to the list and where it stands in it.

#include "core/models/enums.h"
#include "core/models/message.h"
#include "core/models/timestamp.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

namespace qp {

struct MessageQuery {
  MailView view = MailView::inbox;
  QSet<QString> accountIds;  // empty: every account
  std::optional<QString> tagId;
  std::optional<QString> q;  // the search text

  // A search text with something left after trimming.
  bool isSearch() const;

  // "view", then "accountIds", "tagId" and "q" where they apply, in that order.
  QList<std::pair<QString, QString>> toQueryParameters() const;

  // Whether `message` belongs to this list at `now`. The search text plays no part.
  bool matches(const MessageSummary& message, Timestamp now) const;

  // Negative when `a` comes before `b` in this list, positive when after, zero only for equal ids.
  int compare(const MessageSummary& a, const MessageSummary& b) const;

  MessageQuery copyWith(QSet<QString> accountIds) const;

  QString toString() const;

  // Sets compare and hash without regard to order.
  friend bool operator==(const MessageQuery&, const MessageQuery&) = default;
};

size_t qHash(const MessageQuery& query, size_t seed = 0);

}  // namespace qp
