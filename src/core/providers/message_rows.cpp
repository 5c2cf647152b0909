/*
 * Turns messages into shared immutable records and compares lists of them. Records made here go
 * through one pool, which swaps repeated strings and tag lists for the copy it already holds,
 * before the record becomes const. The pool relies on Qt's implicit sharing: assigning a pooled
 * string shares its buffer, and a reference count of one marks an entry that nothing else uses.
 */
#include "core/providers/message_rows.h"

#include "core/models/record.h"

#include <algorithm>

namespace qp {

void RecordStringPool::share(QString& text) {
  if (text.isEmpty()) return;
  if (const auto it = strings_.constFind(text); it != strings_.constEnd()) {
    text = *it;
    return;
  }
  if (size() >= pruneAt_) prune();
  strings_.insert(text);
}

void RecordStringPool::share(QStringList& list) {
  if (list.isEmpty()) return;
  if (const auto it = lists_.constFind(list); it != lists_.constEnd()) {
    list = *it;
    return;
  }
  // Shares the elements before the list goes in, because entries of a set can't be edited in
  // place; a later equal list then takes these strings too.
  for (QString& text : list) share(text);
  // The strings just shared survive this pass, since `list` holds them as well.
  if (size() >= pruneAt_) prune();
  lists_.insert(list);
}

void RecordStringPool::share(MessageSummary& m) {
  share(m.accountId);
  share(m.tagIds);
  const auto person = [this](Address& a) {
    share(a.email);
    if (a.name) share(*a.name);
  };
  if (m.from) person(*m.from);
  for (Address& a : m.to) person(a);
  for (Address& a : m.cc) person(a);
}

void RecordStringPool::prune() {
  // Held by the pool alone: no record uses it any more. Lists go first, as they hold strings.
  lists_.removeIf([](const QStringList& list) { return list.isDetached(); });
  strings_.removeIf([](const QString& text) { return text.isDetached(); });
  // Doubling spaces the passes out as the pool grows: 1500 surviving entries set the next one at
  // 3000, while 300 leave it at 1024.
  pruneAt_ = std::max(kFirstPrune, 2 * size());
}

MessageRow makeMessageRow(MessageSummary message) {
  static RecordStringPool pool;  // one thread: the window's
  pool.share(message);
  return std::make_shared<const MessageSummary>(std::move(message));
}

MessageRows::MessageRows(const QList<MessageSummary>& messages) {
  rows_.reserve(messages.size());
  for (const MessageSummary& m : messages) rows_.append(makeMessageRow(m));
}

MessageRows::MessageRows(std::initializer_list<MessageSummary> messages) {
  rows_.reserve(qsizetype(messages.size()));
  for (const MessageSummary& m : messages) rows_.append(makeMessageRow(m));
}

QList<MessageSummary> MessageRows::toList() const {
  QList<MessageSummary> out;
  out.reserve(rows_.size());
  for (const MessageRow& row : rows_) out.append(*row);
  return out;
}

QString MessageRows::toString() const {
  QString out = QStringLiteral("[");
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    if (i > 0) out += u", ";
    out += rows_[i]->toString();
  }
  return out + u']';
}

bool operator==(const MessageRows& a, const MessageRows& b) {
  if (a.rows_.isSharedWith(b.rows_)) return true;
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const MessageRow& x = a.rows_[i];
    const MessageRow& y = b.rows_[i];
    if (x != y && !(*x == *y)) return false;
  }
  return true;
}

bool operator==(const MessageRows& a, const QList<MessageSummary>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (!(*a.rows_[i] == b[i])) return false;
  return true;
}

size_t qHash(const MessageRows& rows, size_t seed) {
  // Hashes the fields, not the pointers, so lists that are equal through separate records hash
  // alike.
  for (const MessageRow& row : rows.rows()) seed = hashing::combine(seed, qHash(*row, 0));
  return seed;
}

}  // namespace qp
