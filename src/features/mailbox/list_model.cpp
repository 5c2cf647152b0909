/*
 * Turns a description of the mailbox into a flat list of entries and brings a Qt item model from
 * the old list to the new one. setContent builds the new entries and applyGranular compares both
 * lists by key; it either carries the whole change out or declines before it touches anything, and
 * then the model is reset. Lookup by message id goes through a hash that structural changes mark
 * stale and the next lookup rebuilds.
 */
#include "features/mailbox/list_model.h"

#include "core/models/message.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// Tests for the same row, not the same contents: a message that comes as a new record with its old
// id still matches, so it ends as a repaint and not as a remove and an insert.
bool sameKey(const MessageListModel::Entry& a, const MessageListModel::Entry& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case MessageListModel::Kind::message:
      return a.message == b.message || a.message->id == b.message->id;
    case MessageListModel::Kind::section:
      return a.title == b.title;
    case MessageListModel::Kind::banner:
    case MessageListModel::Kind::skeleton:
      return a.index == b.index;
    default:
      return true;
  }
}

QList<MessageListModel::Entry> entriesOf(const MessageListModel::Content& c) {
  using Entry = MessageListModel::Entry;
  using Kind = MessageListModel::Kind;
  QList<Entry> out;
  out.reserve(c.banners + c.rows.size() + 3);
  for (int i = 0; i < c.banners; ++i) out.append(Entry{Kind::banner, {}, {}, i});
  if (c.skeleton) {
    for (int i = 0; i < MessageListModel::kSkeletonRows; ++i)
      out.append(Entry{Kind::skeleton, {}, {}, i});
  } else if (c.placeholder) {
    out.append(Entry{Kind::placeholder, {}, {}, 0});
  } else {
    bool pinnedSection = false;
    bool restSection = false;
    // Titles need a pinned first row, as rows are taken in the order given and not sorted here.
    // Rows pinned, pinned, unpinned give "Pinned", two messages, "Everything else", one message.
    const bool sections = c.sections && !c.rows.isEmpty() && c.rows.first()->isPinned;
    for (const MessageRow& row : c.rows) {
      if (sections && row->isPinned && !pinnedSection) {
        out.append(Entry{Kind::section, {}, u"Pinned"_s, 0});
        pinnedSection = true;
      } else if (sections && !row->isPinned && !restSection) {
        out.append(Entry{Kind::section, {}, u"Everything else"_s, 1});
        restSection = true;
      }
      out.append(Entry{Kind::message, row, {}, 0});
    }
    if (c.footer) out.append(Entry{Kind::footer, {}, {}, 0});
  }
  return out;
}

}  // namespace

MessageListModel::MessageListModel(QObject* parent) : QAbstractListModel(parent) {}

// Gives the identity that sameKey tests as a string that can go into sets, so the two must agree.
// Placeholder and footer need no number because entriesOf adds at most one of each.
QString MessageListModel::keyOf(const Entry& e) {
  switch (e.kind) {
    case Kind::message:
      return e.message->id;
    case Kind::section:
      return u"\x01section:"_s + e.title;
    case Kind::banner:
      return u"\x01banner:"_s + QString::number(e.index);
    case Kind::skeleton:
      return u"\x01skeleton:"_s + QString::number(e.index);
    case Kind::placeholder:
      return u"\x01placeholder"_s;
    case Kind::footer:
      return u"\x01footer"_s;
  }
  return {};
}

MessageListModel::Applied MessageListModel::setContent(const Content& content) {
  QList<Entry> next = entriesOf(content);
  const qsizetype messages = content.skeleton || content.placeholder ? 0 : content.rows.size();
  const std::optional<Applied> applied = applyGranular(next);
  messageCount_ = int(messages);
  if (applied) return *applied;
  beginResetModel();
  entries_ = std::move(next);
  indexValid_ = false;
  endResetModel();
  return Applied::reset;
}

std::optional<MessageListModel::Applied> MessageListModel::applyGranular(
    const QList<Entry>& next) {
  const qsizetype n = entries_.size();
  const qsizetype m = next.size();
  qsizetype prefix = 0;
  while (prefix < n && prefix < m && sameKey(entries_[prefix], next[prefix])) ++prefix;
  qsizetype suffix = 0;
  // The suffix may not reach into the prefix: for old A, B and new A the prefix is 1, nothing is
  // left for a suffix, and B alone forms the window.
  while (suffix < n - prefix && suffix < m - prefix &&
         sameKey(entries_[n - 1 - suffix], next[m - 1 - suffix]))
    ++suffix;

  // The window between the shared ends: a dry run on its keys counts the steps first.
  QStringList cur;
  cur.reserve(n - prefix - suffix);
  for (qsizetype i = prefix; i < n - suffix; ++i) cur << keyOf(entries_[i]);
  QStringList want;
  want.reserve(m - prefix - suffix);
  for (qsizetype i = prefix; i < m - suffix; ++i) want << keyOf(next[i]);
  if (!cur.isEmpty() || !want.isEmpty()) {
    const QSet<QString> wanted(want.cbegin(), want.cend());
    // With a repeated key a move would have no single source or target, so such a list goes to a
    // reset.
    if (wanted.size() != want.size()) return std::nullopt;
    struct Step {
      enum { remove, move, insert } kind;
      qsizetype from, to, count;
    };
    QList<Step> steps;
    // Runs from the end, so that a removal leaves the lower positions unchanged; neighbours that
    // go together become one step. For A, B, C, D becoming B, X, D, C this removes A, and the walk
    // below then inserts X at 1 and moves D from 3 to 2.
    for (qsizetype i = cur.size() - 1; i >= 0; --i) {
      if (wanted.contains(cur[i])) continue;
      qsizetype first = i;
      while (first > 0 && !wanted.contains(cur[first - 1])) --first;
      steps.append({Step::remove, first, first, i - first + 1});
      cur.remove(first, i - first + 1);
      i = first;
      if (steps.size() > kMaxSteps) return std::nullopt;
    }
    QSet<QString> present(cur.cbegin(), cur.cend());
    for (qsizetype i = 0; i < want.size(); ++i) {
      if (i < cur.size() && cur[i] == want[i]) continue;
      if (present.contains(want[i])) {
        // Positions before i already match the target, so the key can only lie further on and each
        // move goes upward.
        const qsizetype j = cur.indexOf(want[i], i + 1);
        steps.append({Step::move, j, i, 1});
        cur.move(j, i);
      } else {
        qsizetype end = i;
        while (end < want.size() && !present.contains(want[end])) ++end;
        steps.append({Step::insert, i, i, end - i});
        for (qsizetype k = i; k < end; ++k) cur.insert(k, want[k]);
        i = end - 1;
      }
      if (steps.size() > kMaxSteps) return std::nullopt;
    }
    // Rows replaced in bulk (a refresh) read better as a new list than as a long removal.
    qsizetype removedRows = 0, insertedRows = 0;
    for (const Step& s : steps) {
      if (s.kind == Step::remove) removedRows += s.count;
      if (s.kind == Step::insert) insertedRows += s.count;
    }
    // Steps count runs, while this counts rows. Appending a page of 50 is one step without a
    // removal and stays granular; removing 33 neighbours is also one step but is refused here.
    if (removedRows > 0 && removedRows + insertedRows > kMaxSteps) return std::nullopt;

    // The steps again, now with their signals, on the entries themselves.
    for (const Step& s : steps) {
      const int from = int(prefix + s.from);
      const int to = int(prefix + s.to);
      switch (s.kind) {
        case Step::remove:
          beginRemoveRows({}, from, from + int(s.count) - 1);
          entries_.remove(from, s.count);
          // Marked stale before the end signal, since a slot on that signal may call rowOf and
          // must not get the old rows.
          indexValid_ = false;
          endRemoveRows();
          break;
        case Step::move:
          // Qt names the destination as the row before which the moved row lands.
          beginMoveRows({}, from, from, {}, to);
          // For an upward move Qt's destination row and the index that QList::move takes are the
          // same number; for a downward move they would differ by one.
          entries_.move(from, to);
          indexValid_ = false;
          endMoveRows();
          break;
        case Step::insert:
          beginInsertRows({}, from, from + int(s.count) - 1);
          for (qsizetype k = 0; k < s.count; ++k) entries_.insert(from + k, next[from + k]);
          indexValid_ = false;
          endInsertRows();
          break;
      }
    }
  }

  // Same keys everywhere now: repaint the rows whose records changed, in ranges.
  const bool moved = entries_.size() != n || prefix + suffix < n;
  int first = -1;
  // One turn past the end closes a range that reaches the last row. With rows 2, 3 and 5 changed,
  // two signals go out: 2 to 3, and 5 alone.
  for (qsizetype i = 0; i <= m; ++i) {
    const bool changed = i < m && entries_[i].kind == Kind::message &&
                         entries_[i].message != next[i].message;
    // Stored before the range is signalled, so that a view reading back gets the new record. Ids
    // keep their rows here, so the lookup hash stays valid.
    if (i < m) entries_[i] = next[i];
    if (changed && first < 0) first = int(i);
    if (!changed && first >= 0) {
      Q_EMIT dataChanged(index(first), index(int(i) - 1));
      first = -1;
    }
  }
  // An insert alone leaves prefix and suffix covering all old rows and shows only in the size.
  return moved ? Applied::granular : Applied::inPlace;
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const Entry& e = entries_[index.row()];
  switch (role) {
    case KindRole:
      return int(e.kind);
    case IdRole:
      return e.kind == Kind::message ? QVariant(e.message->id) : QVariant();
    case Qt::DisplayRole:
      if (e.kind == Kind::message) return e.message->subject;
      if (e.kind == Kind::section) return e.title;
      return {};
    default:
      return {};
  }
}

void MessageListModel::rebuildIndex() const {
  rows_.clear();
  rows_.reserve(entries_.size());
  for (qsizetype i = 0; i < entries_.size(); ++i)
    if (entries_[i].kind == Kind::message) rows_.insert(entries_[i].message->id, int(i));
  indexValid_ = true;
}

int MessageListModel::rowOf(const QString& id) const {
  if (!indexValid_) rebuildIndex();
  return rows_.value(id, -1);
}

int MessageListModel::footerRow() const {
  return !entries_.isEmpty() && entries_.last().kind == Kind::footer ? int(entries_.size()) - 1
                                                                     : -1;
}

int MessageListModel::placeholderRow() const {
  for (qsizetype i = 0; i < entries_.size(); ++i)
    if (entries_[i].kind == Kind::placeholder) return int(i);
  return -1;
}

}  // namespace qp
