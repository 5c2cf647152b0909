#include "core/providers/message_list_placement.h"

#include <QStringView>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace qp {

namespace {

struct Pending {
  const Placement* placement;
  bool held = false;  // the list held a message of this id
};

// Placement ids (views into the placements, which outlive the call) to their pending index.
using IdIndex = std::unordered_map<QStringView, int, MessageIdHash>;

int find(const IdIndex& index, const QString& id) {
  const auto it = index.find(QStringView(id));
  return it == index.end() ? -1 : it->second;
}

// The last placement of each id, in the order of those last placements.
std::vector<Pending> lastPerId(const QList<Placement>& placements, IdIndex& index) {
  IdIndex last;
  for (int i = 0; i < placements.size(); ++i) last[QStringView(placements[i].id)] = i;
  std::vector<Pending> pending;
  pending.reserve(last.size());
  for (int i = 0; i < placements.size(); ++i) {
    if (last[QStringView(placements[i].id)] != i) continue;
    index.emplace(QStringView(placements[i].id), int(pending.size()));
    pending.push_back({&placements[i]});
  }
  return pending;
}

// The last in the query's order of the messages that no placement takes out, or none.
const MessageSummary* lastUntouched(const QList<MessageSummary>& items,
                                    const std::vector<int>& slotOf, const MessageQuery& query) {
  const MessageSummary* last = nullptr;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (slotOf[std::size_t(i)] >= 0) continue;
    if (!last || query.compare(items[i], *last) > 0) last = &items[i];
  }
  return last;
}

// The messages to put back, in list order.
std::vector<const MessageSummary*> kept(const std::vector<Pending>& pending,
                                        const QList<MessageSummary>& items,
                                        const std::vector<int>& slotOf,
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
      if (!lastOfItems) lastOfItems = lastUntouched(items, slotOf, rules.query);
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

bool sameAs(const std::vector<const MessageSummary*>& order, const QList<MessageSummary>& items) {
  if (order.size() != std::size_t(items.size())) return false;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const MessageSummary& was = items[qsizetype(i)];
    if (order[i] != &was && !(*order[i] == was)) return false;
  }
  return true;
}

// Places the pending messages, given the pending slot of each held message (-1: untouched).
QList<MessageSummary> placeResolved(const QList<MessageSummary>& items,
                                    const std::vector<Pending>& pending,
                                    const std::vector<int>& slotOf, const PlacementRules& rules) {
  const std::vector<const MessageSummary*> toPlace = kept(pending, items, slotOf, rules);
  const bool takesOut = std::any_of(pending.begin(), pending.end(), [](auto& p) { return p.held; });
  if (!takesOut && toPlace.empty()) return items;

  // The new order as pointers first: copying a long list costs far more than walking it, and
  // a change that moves nothing (an echo of what the list shows) needs no copy at all.
  std::vector<const MessageSummary*> order;
  order.reserve(std::size_t(items.size()) + toPlace.size());
  std::size_t next = 0;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const MessageSummary& item = items[i];
    if (slotOf[std::size_t(i)] >= 0) continue;
    // Each goes before the first message it precedes; the sorted order keeps that true for all.
    while (next < toPlace.size() && rules.query.compare(*toPlace[next], item) < 0)
      order.push_back(toPlace[next++]);
    order.push_back(&item);
  }
  while (next < toPlace.size()) order.push_back(toPlace[next++]);
  if (sameAs(order, items)) return items;

  QList<MessageSummary> out;
  out.reserve(qsizetype(order.size()));
  for (const MessageSummary* m : order) out.append(*m);
  return out;
}

}  // namespace

QList<MessageSummary> placeMessages(const QList<MessageSummary>& items,
                                    const QList<Placement>& placements,
                                    const PlacementRules& rules) {
  if (placements.isEmpty()) return items;
  IdIndex index;
  std::vector<Pending> pending = lastPerId(placements, index);
  // The pending slot of each message that a placement takes out, else -1.
  std::vector<int> slotOf(std::size_t(items.size()), -1);
  for (qsizetype i = 0; i < items.size(); ++i) {
    const int slot = find(index, items[i].id);
    slotOf[std::size_t(i)] = slot;
    if (slot >= 0) pending[std::size_t(slot)].held = true;
  }
  return placeResolved(items, pending, slotOf, rules);
}

QList<MessageSummary> changeMessages(const QList<MessageSummary>& items, const QStringList& ids,
                                     const MessageChange& change, const PlacementRules& rules,
                                     QList<MessageSummary>* before) {
  IdIndex wanted;
  for (const QString& id : ids) wanted.emplace(QStringView(id), int(wanted.size()));
  std::vector<int> pendingOf(wanted.size(), -1);  // by the id's index in `wanted`
  std::vector<Placement> placements;
  placements.reserve(wanted.size());  // Pending points into it
  std::vector<int> slotOf(std::size_t(items.size()), -1);
  // One pass over a long list finds, keeps and changes the held messages.
  for (qsizetype i = 0; i < items.size(); ++i) {
    const int w = find(wanted, items[i].id);
    if (w < 0) continue;
    if (pendingOf[std::size_t(w)] < 0) {
      pendingOf[std::size_t(w)] = int(placements.size());
      if (before) before->append(items[i]);
      placements.push_back({items[i].id, change(items[i])});
    }
    slotOf[std::size_t(i)] = pendingOf[std::size_t(w)];
  }
  if (placements.empty()) return items;
  std::vector<Pending> pending;
  pending.reserve(placements.size());
  for (const Placement& p : placements) pending.push_back({&p, true});
  return placeResolved(items, pending, slotOf, rules);
}

QList<MessageSummary> placeMessage(const QList<MessageSummary>& items, const Placement& placement,
                                   const PlacementRules& rules) {
  return placeMessages(items, QList<Placement>{placement}, rules);
}

}  // namespace qp
