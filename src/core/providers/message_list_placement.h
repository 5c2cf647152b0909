#pragma once

// Where a changed or new message goes in a loaded list, decided locally from the list's query.
// Each operation answers the new rows (the same list object when nothing changed) and, when
// asked, what it did as a MessageListChange; records of messages that did not change are kept.

#include "core/models/message.h"
#include "core/models/message_query.h"
#include "core/models/timestamp.h"
#include "core/providers/message_list_state.h"
#include "core/providers/message_rows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_set>

namespace qp {

// Every message of a long list is looked up once per change: a plain FNV-1a over the UTF-16
// units is several times cheaper than QHash's seeded string hash for that.
struct MessageIdHash {
  std::size_t operator()(QStringView id) const noexcept {
    std::size_t h = 14695981039346656037ull;
    for (const QChar c : id) h = (h ^ c.unicode()) * 1099511628211ull;
    return h;
  }
};
// Views into ids that outlive the set.
using MessageIdSet = std::unordered_set<QStringView, MessageIdHash>;

// One message to put in its place, or to take out when `message` is none.
struct Placement {
  QString id;
  std::optional<MessageSummary> message;
  bool insert = true;  // may add a message the list does not hold yet
  bool force = false;  // may add it at the end even while further pages exist
};

// What the placement rules read of the list besides its items.
struct PlacementRules {
  const MessageQuery& query;
  Timestamp now;
  bool hasNextCursor = false;
};

// `items` with every message of the placement's id taken out, then the message put before the
// first message it precedes in the query's order. A message that does not belong to the query is
// left out; so is one the list did not hold when `insert` is false, or when it sorts after every
// loaded message while further pages exist (its place lies in a page not loaded yet) and `force`
// is false. A copy equal to the held one keeps the held record.
MessageRows placeMessage(const MessageRows& items, const Placement& placement,
                         const PlacementRules& rules, MessageListChange* change = nullptr);

// Many placements in one pass over the list, as if placed one after the other: the last
// placement of an id wins. "Held before" and "after every message" refer to the list as it was
// plus the placements kept before, so a bulk change costs one pass instead of one per message.
MessageRows placeMessages(const MessageRows& items, const QList<Placement>& placements,
                          const PlacementRules& rules, MessageListChange* change = nullptr);

// The new copy of a message, or none when it is gone.
using MessageChange = std::function<std::optional<MessageSummary>(const MessageSummary&)>;

// Applies `change` to each message of `ids` that the list holds and places the results, as
// placeMessages does with insert allowed, in one pass. `before`, when given, receives the
// records as they were, in list order (the first of an id held twice).
MessageRows changeMessages(const MessageRows& items, const QStringList& ids,
                           const MessageChange& change, const PlacementRules& rules,
                           QList<MessageRow>* before = nullptr,
                           MessageListChange* description = nullptr);

// `items` without the messages that `leaves` picks.
MessageRows removeMessages(const MessageRows& items,
                           const std::function<bool(const MessageSummary&)>& leaves,
                           MessageListChange* change = nullptr);

// Each message that `edit` gives a new copy of takes that copy in its place; the order stays.
MessageRows editMessages(const MessageRows& items, const MessageChange& edit,
                         MessageListChange* change = nullptr);

// `items` followed by the messages of `page` whose id is neither held (`isHeld`) nor earlier in
// the page. Costs the page's look-ups and one pointer per held row, never a record copy.
MessageRows appendMessages(const MessageRows& items, const QList<MessageSummary>& page,
                           const std::function<bool(const QString&)>& isHeld,
                           MessageListChange* change = nullptr);

// `messages` as rows, each taking the record of `held` that equals it (by id and fields), so a
// reload keeps the identity of what did not change. The ids of `messages` must be distinct.
MessageRows rowsOf(const QList<MessageSummary>& messages, const MessageRows& held);

}  // namespace qp
