#include "core/providers/message_list_placement.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace qp {

namespace {

struct Pending {
  const Placement* placement;
  bool held = false;  // the list held a message of this id
};

// The last placement of each id, in the order of those last placements.
std::vector<Pending> lastPerId(const QList<Placement>& placements, QHash<QString, int>& indexOf) {
  QHash<QString, int> last;
  for (int i = 0; i < placements.size(); ++i) last.insert(placements[i].id, i);
  std::vector<Pending> pending;
  pending.reserve(std::size_t(last.size()));
  for (int i = 0; i < placements.size(); ++i) {
    if (last.value(placements[i].id) != i) continue;
    indexOf.insert(placements[i].id, int(pending.size()));
    pending.push_back({&placements[i]});
  }
  return pending;
}

// The last in the query's order of the messages that no placement takes out, or none.
const MessageSummary* lastUntouched(const QList<MessageSummary>& items,
                                    const QHash<QString, int>& placed, const MessageQuery& query) {
  const MessageSummary* last = nullptr;
  for (const MessageSummary& item : items) {
    if (placed.contains(item.id)) continue;
    if (!last || query.compare(item, *last) > 0) last = &item;
  }
  return last;
}

// The messages to put back, in list order.
std::vector<const MessageSummary*> kept(const std::vector<Pending>& pending,
                                        const QList<MessageSummary>& items,
                                        const QHash<QString, int>& placed,
                                        const PlacementRules& rules) {
  std::vector<const MessageSummary*> out;
  std::optional<const MessageSummary*> lastOfItems;  // found when first needed
  const MessageSummary* lastKept = nullptr;
  for (const Pending& p : pending) {
    const Placement& placement = *p.placement;
    if (!placement.message) continue;
    if (!p.held && !placement.insert) continue;
    const MessageSummary& message = *placement.message;
    if (!rules.query.matches(message, rules.now)) continue;
    if (!placement.force && !p.held && rules.hasNextCursor) {
      // Its place lies in a page not loaded yet.
      if (!lastOfItems) lastOfItems = lastUntouched(items, placed, rules.query);
      const auto after = [&](const MessageSummary* other) {
        return !other || rules.query.compare(message, *other) > 0;
      };
      if (after(*lastOfItems) && after(lastKept)) continue;
    }
    out.push_back(&message);
    if (!lastKept || rules.query.compare(message, *lastKept) > 0) lastKept = &message;
  }
  std::stable_sort(out.begin(), out.end(), [&rules](const auto* a, const auto* b) {
    return rules.query.compare(*a, *b) < 0;
  });
  return out;
}

}  // namespace

QList<MessageSummary> placeMessages(const QList<MessageSummary>& items,
                                    const QList<Placement>& placements,
                                    const PlacementRules& rules) {
  if (placements.isEmpty()) return items;
  QHash<QString, int> placed;
  std::vector<Pending> pending = lastPerId(placements, placed);
  for (const MessageSummary& item : items) {
    const auto it = placed.constFind(item.id);
    if (it != placed.constEnd()) pending[std::size_t(*it)].held = true;
  }
  const std::vector<const MessageSummary*> toPlace = kept(pending, items, placed, rules);
  const bool takesOut = std::any_of(pending.begin(), pending.end(), [](auto& p) { return p.held; });
  if (!takesOut && toPlace.empty()) return items;

  QList<MessageSummary> out;
  out.reserve(items.size() + qsizetype(toPlace.size()));
  std::size_t next = 0;
  for (const MessageSummary& item : items) {
    if (placed.contains(item.id)) continue;
    // Each goes before the first message it precedes; the sorted order keeps that true for all.
    while (next < toPlace.size() && rules.query.compare(*toPlace[next], item) < 0)
      out.append(*toPlace[next++]);
    out.append(item);
  }
  while (next < toPlace.size()) out.append(*toPlace[next++]);
  return out;
}

QList<MessageSummary> placeMessage(const QList<MessageSummary>& items, const Placement& placement,
                                   const PlacementRules& rules) {
  return placeMessages(items, QList<Placement>{placement}, rules);
}

}  // namespace qp
