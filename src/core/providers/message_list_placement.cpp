#include "core/providers/message_list_placement.h"

#include <QStringView>
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qp {

namespace {

struct Pending {
  const Placement* placement;
  qsizetype heldAt = -1;   // the first place the list held this id at, or -1
  qsizetype oldGap = 0;    // untouched messages before it in the list as it was
  qsizetype newGap = 0;    // untouched messages before it in the new list
  bool kept = false;       // put back into the list
  MessageRow row;          // the record it is put back as
};

// Placement ids (views into the placements, which outlive the call) to their pending index.
// A few ids are compared directly: cheaper than hashing every id of a long list.
class IdIndex {
 public:
  static constexpr std::size_t kDirect = 8;

  void reserve(std::size_t n) {
    if (n > kDirect) map_.reserve(n);
  }
  // False when the id is there already.
  bool add(QStringView id, int slot) {
    if (find(id) >= 0) return false;
    if (map_.empty() && few_.size() < kDirect) {
      few_.emplace_back(id, slot);
      return true;
    }
    if (map_.empty())
      for (const auto& [k, v] : few_) map_.emplace(k, v);
    few_.clear();
    map_.emplace(id, slot);
    return true;
  }
  int find(QStringView id) const {
    if (map_.empty()) {
      for (const auto& [k, v] : few_)
        if (k == id) return v;
      return -1;
    }
    const auto it = map_.find(id);
    return it == map_.end() ? -1 : it->second;
  }
  std::size_t size() const { return map_.empty() ? few_.size() : map_.size(); }

 private:
  std::vector<std::pair<QStringView, int>> few_;
  std::unordered_map<QStringView, int, MessageIdHash> map_;
};

// The last placement of each id, in the order of those last placements.
std::vector<Pending> lastPerId(const QList<Placement>& placements, IdIndex& index) {
  IdIndex seen;
  seen.reserve(std::size_t(placements.size()));
  std::vector<Pending> reversed;
  for (qsizetype i = placements.size() - 1; i >= 0; --i)
    if (seen.add(QStringView(placements[i].id), int(i))) reversed.push_back({&placements[i]});
  std::vector<Pending> pending(reversed.rbegin(), reversed.rend());
  index.reserve(pending.size());
  for (std::size_t i = 0; i < pending.size(); ++i)
    index.add(QStringView(pending[i].placement->id), int(i));
  return pending;
}

// The last in the query's order of the messages that no placement takes out, or none.
const MessageSummary* lastUntouched(const MessageRows& items, const std::vector<int>& slotOf,
                                    const MessageQuery& query) {
  const MessageSummary* last = nullptr;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (slotOf[std::size_t(i)] >= 0) continue;
    if (!last || query.compare(items[i], *last) > 0) last = &items[i];
  }
  return last;
}

// The placements to put back, sorted in the query's order, each with its record.
std::vector<Pending*> kept(std::vector<Pending>& pending, const MessageRows& items,
                           const std::vector<int>& slotOf, const PlacementRules& rules) {
  std::vector<Pending*> out;
  std::optional<const MessageSummary*> lastOfItems;  // found when first needed
  const MessageSummary* lastKept = nullptr;
  for (Pending& p : pending) {
    const Placement& placement = *p.placement;
    const bool held = p.heldAt >= 0;
    if (!placement.message) continue;
    if (!held && !placement.insert) continue;
    const MessageSummary& message = *placement.message;
    if (!rules.query.matches(message, rules.now)) continue;
    if (!placement.force && !held && rules.hasNextCursor) {
      // Its place lies in a page not loaded yet.
      if (!lastOfItems) lastOfItems = lastUntouched(items, slotOf, rules.query);
      const auto after = [&](const MessageSummary* other) {
        return !other || rules.query.compare(message, *other) > 0;
      };
      if (after(*lastOfItems) && after(lastKept)) continue;
    }
    p.kept = true;
    // An echo of the shown copy keeps the shown record: readers see nothing changed.
    if (held && *items.row(p.heldAt) == message)
      p.row = items.row(p.heldAt);
    else
      p.row = makeMessageRow(message);
    out.push_back(&p);
    if (!lastKept || rules.query.compare(message, *lastKept) > 0) lastKept = &message;
  }
  std::stable_sort(out.begin(), out.end(), [&rules](const Pending* a, const Pending* b) {
    return rules.query.compare(*a->row, *b->row) < 0;
  });
  return out;
}

// The indices (into `seq`) of one longest strictly increasing subsequence.
std::vector<std::size_t> longestIncreasing(const std::vector<qsizetype>& seq) {
  std::vector<std::size_t> tails;  // index into seq of the smallest tail of each length
  std::vector<std::size_t> parent(seq.size(), std::size_t(-1));
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                     [&seq](std::size_t t, qsizetype v) { return seq[t] < v; });
    if (at != tails.begin()) parent[i] = *(at - 1);
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  std::vector<std::size_t> out;
  for (std::size_t i = tails.empty() ? std::size_t(-1) : tails.back(); i != std::size_t(-1);
       i = parent[i])
    out.push_back(i);
  std::reverse(out.begin(), out.end());
  return out;
}

void describe(const std::vector<Pending>& pending, const std::vector<Pending*>& toPlace,
              const MessageRows& items, MessageListChange& change) {
  for (const Pending& p : pending)
    if (p.heldAt >= 0 && !p.kept) change.removed.append(p.placement->id);
  // Held and put back: at its place when it sits among the same untouched neighbours and in
  // the same order as the others that did; the rest moved.
  std::vector<const Pending*> stayed;
  std::vector<qsizetype> oldPlaces;
  for (const Pending* p : toPlace) {
    if (p->heldAt < 0) {
      change.inserted.append(p->placement->id);
      continue;
    }
    if (p->row != items.row(p->heldAt)) change.changed.append(p->placement->id);
    if (p->oldGap == p->newGap) {
      stayed.push_back(p);
      oldPlaces.push_back(p->heldAt);
    }
  }
  std::vector<bool> inOrder(stayed.size(), false);
  for (const std::size_t i : longestIncreasing(oldPlaces)) inOrder[i] = true;
  std::size_t s = 0;
  for (const Pending* p : toPlace) {
    if (p->heldAt < 0) continue;
    const bool stays = s < stayed.size() && stayed[s] == p;
    if (stays) ++s;
    if (!stays || !inOrder[s - 1]) change.moved.append(p->placement->id);
  }
}

// Places the pending messages, given the pending slot of each held message (-1: untouched).
MessageRows placeResolved(const MessageRows& items, std::vector<Pending>& pending,
                          const std::vector<int>& slotOf, bool heldTwice,
                          const PlacementRules& rules, MessageListChange* change) {
  const std::vector<Pending*> toPlace = kept(pending, items, slotOf, rules);
  const bool takesOut =
      std::any_of(pending.begin(), pending.end(), [](auto& p) { return p.heldAt >= 0; });
  if (!takesOut && toPlace.empty()) return items;

  // The new order as pointers first: a change that moves nothing and keeps every record (an
  // echo of what the list shows) needs no new list at all.
  std::vector<const MessageRow*> order;
  order.reserve(std::size_t(items.size()) + toPlace.size());
  std::size_t next = 0;
  qsizetype untouched = 0;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (slotOf[std::size_t(i)] >= 0) continue;
    const MessageRow& row = items.row(i);
    // Each goes before the first message it precedes; the sorted order keeps that true for all.
    while (next < toPlace.size() && rules.query.compare(*toPlace[next]->row, *row) < 0) {
      toPlace[next]->newGap = untouched;
      order.push_back(&toPlace[next++]->row);
    }
    order.push_back(&row);
    ++untouched;
  }
  for (; next < toPlace.size(); ++next) {
    toPlace[next]->newGap = untouched;
    order.push_back(&toPlace[next]->row);
  }
  const bool same = order.size() == std::size_t(items.size()) &&
                    std::equal(order.begin(), order.end(), items.rows().begin(),
                               [](const MessageRow* a, const MessageRow& b) { return *a == b; });
  if (same) return items;

  QList<MessageRow> out;
  out.reserve(qsizetype(order.size()));
  for (const MessageRow* row : order) out.append(*row);
  if (change) {
    // An id held twice has no one place to describe.
    if (heldTwice)
      change->replaced = true;
    else
      describe(pending, toPlace, items, *change);
  }
  return MessageRows(std::move(out));
}

}  // namespace

MessageRows placeMessages(const MessageRows& items, const QList<Placement>& placements,
                          const PlacementRules& rules, MessageListChange* change) {
  if (placements.isEmpty()) return items;
  IdIndex index;
  std::vector<Pending> pending = lastPerId(placements, index);
  // The pending slot of each message that a placement takes out, else -1.
  std::vector<int> slotOf(std::size_t(items.size()), -1);
  bool heldTwice = false;
  qsizetype untouched = 0;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const int slot = index.find(QStringView(items[i].id));
    slotOf[std::size_t(i)] = slot;
    if (slot < 0) {
      ++untouched;
      continue;
    }
    Pending& p = pending[std::size_t(slot)];
    if (p.heldAt >= 0) {
      heldTwice = true;
      continue;
    }
    p.heldAt = i;
    p.oldGap = untouched;
  }
  return placeResolved(items, pending, slotOf, heldTwice, rules, change);
}

MessageRows changeMessages(const MessageRows& items, const QStringList& ids,
                           const MessageChange& change, const PlacementRules& rules,
                           QList<MessageRow>* before, MessageListChange* description) {
  IdIndex wanted;
  wanted.reserve(std::size_t(ids.size()));
  for (const QString& id : ids) wanted.add(QStringView(id), int(wanted.size()));
  std::vector<int> pendingOf(wanted.size(), -1);  // by the id's index in `wanted`
  std::vector<Placement> placements;
  placements.reserve(wanted.size());  // Pending points into it
  std::vector<Pending> pending;
  pending.reserve(wanted.size());
  std::vector<int> slotOf(std::size_t(items.size()), -1);
  bool heldTwice = false;
  qsizetype untouched = 0;
  // One pass over a long list finds, keeps and changes the held messages.
  for (qsizetype i = 0; i < items.size(); ++i) {
    const int w = wanted.find(QStringView(items[i].id));
    if (w < 0) {
      ++untouched;
      continue;
    }
    if (pendingOf[std::size_t(w)] < 0) {
      pendingOf[std::size_t(w)] = int(placements.size());
      if (before) before->append(items.row(i));
      placements.push_back({items[i].id, change(items[i])});
      pending.push_back({&placements.back(), i, untouched});
    } else {
      heldTwice = true;
    }
    slotOf[std::size_t(i)] = pendingOf[std::size_t(w)];
  }
  if (placements.empty()) return items;
  return placeResolved(items, pending, slotOf, heldTwice, rules, description);
}

MessageRows placeMessage(const MessageRows& items, const Placement& placement,
                         const PlacementRules& rules, MessageListChange* change) {
  return placeMessages(items, QList<Placement>{placement}, rules, change);
}

MessageRows removeMessages(const MessageRows& items,
                           const std::function<bool(const MessageSummary&)>& leaves,
                           MessageListChange* change) {
  const auto first = std::find_if(items.begin(), items.end(), leaves);
  if (first == items.end()) return items;  // still shared
  QList<MessageRow> out;
  out.reserve(items.size() - 1);
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (it >= first && leaves(*it)) {
      if (change) change->removed.append(it->id);
      continue;
    }
    out.append(it.row());
  }
  return MessageRows(std::move(out));
}

MessageRows editMessages(const MessageRows& items, const MessageChange& edit,
                         MessageListChange* change) {
  QList<MessageRow> out;  // detached at the first edit only
  for (qsizetype i = 0; i < items.size(); ++i) {
    std::optional<MessageSummary> next = edit(items[i]);
    if (!next) continue;
    if (out.isEmpty()) out = items.rows();
    out[i] = makeMessageRow(std::move(*next));
    if (change) change->changed.append(items[i].id);
  }
  return out.isEmpty() ? items : MessageRows(std::move(out));
}

MessageRows rowsOf(const QList<MessageSummary>& messages, const MessageRows& held) {
  IdIndex wanted;
  wanted.reserve(std::size_t(messages.size()));
  for (qsizetype i = 0; i < messages.size(); ++i) wanted.add(QStringView(messages[i].id), int(i));
  QList<MessageRow> out(messages.size());
  for (const MessageRow& row : held.rows()) {
    const int i = wanted.find(QStringView(row->id));
    if (i >= 0 && !out[i] && *row == messages[i]) out[i] = row;
  }
  for (qsizetype i = 0; i < messages.size(); ++i)
    if (!out[i]) out[i] = makeMessageRow(messages[i]);
  return MessageRows(std::move(out));
}

MessageRows appendMessages(const MessageRows& items, const QList<MessageSummary>& page,
                           const std::function<bool(const QString&)>& isHeld,
                           MessageListChange* change) {
  IdIndex added;
  QList<MessageRow> out;
  for (const MessageSummary& m : page) {
    if (isHeld(m.id) || !added.add(QStringView(m.id), 0)) continue;
    if (out.isEmpty()) {
      out.reserve(items.size() + page.size());
      out.append(items.rows());
    }
    out.append(makeMessageRow(m));
    if (change) change->inserted.append(m.id);
  }
  return out.isEmpty() ? items : MessageRows(std::move(out));
}

}  // namespace qp
