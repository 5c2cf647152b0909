#pragma once

// Where a changed or new message goes in a loaded list, decided locally from the list's query.

#include "core/models/message.h"
#include "core/models/message_query.h"
#include "core/models/timestamp.h"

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
// is false.
QList<MessageSummary> placeMessage(const QList<MessageSummary>& items, const Placement& placement,
                                   const PlacementRules& rules);

// Many placements in one pass over the list, as if placed one after the other: the last
// placement of an id wins. "Held before" and "after every message" refer to the list as it was
// plus the placements kept before, so a bulk change costs one pass instead of one per message.
QList<MessageSummary> placeMessages(const QList<MessageSummary>& items,
                                    const QList<Placement>& placements,
                                    const PlacementRules& rules);

// The new copy of a message, or none when it is gone.
using MessageChange = std::function<std::optional<MessageSummary>(const MessageSummary&)>;

// Applies `change` to each message of `ids` that the list holds and places the results, as
// placeMessages does with insert allowed, in one pass. `before`, when given, receives the
// messages as they were, in list order (the first of an id held twice).
QList<MessageSummary> changeMessages(const QList<MessageSummary>& items, const QStringList& ids,
                                     const MessageChange& change, const PlacementRules& rules,
                                     QList<MessageSummary>* before = nullptr);

}  // namespace qp
