#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace qp::lists {

// `items` without every element whose id is `id`.
template <class T>
QList<T> without(QList<T> items, const QString& id) {
  items.removeIf([&id](const T& item) { return item.id == id; });
  return items;
}

template <class T>
std::optional<T> findById(const QList<T>& items, const QString& id) {
  for (const T& item : items)
    if (item.id == id) return item;
  return std::nullopt;
}

// Gives each element named in `ids` its position there as its sort order; answers the list with
// those copies and, in `changed`, the copies whose sort order moved.
template <class T>
QList<T> reordered(QList<T> items, const QStringList& ids, QList<T>& changed) {
  for (int position = 0; position < ids.size(); ++position) {
    for (T& item : items) {
      if (item.id != ids[position] || item.sortOrder == position) continue;
      item = item.copyWith({.sortOrder = position});
      changed.append(item);
    }
  }
  return items;
}

// `ids` with the one at `from` moved to `to` (counted after the move, held within the list).
inline QStringList movedIds(QStringList ids, int from, int to) {
  if (from < 0 || from >= ids.size()) return ids;
  const QString id = ids.takeAt(from);
  ids.insert(std::clamp(to, 0, int(ids.size())), id);
  return ids;
}

}  // namespace qp::lists
