#include "core/providers/message_rows.h"

#include "core/models/record.h"

namespace qp {

MessageRows::MessageRows(const QList<MessageSummary>& messages) {
  rows_.reserve(messages.size());
  for (const MessageSummary& m : messages) rows_.append(std::make_shared<const MessageSummary>(m));
}

MessageRows::MessageRows(std::initializer_list<MessageSummary> messages) {
  rows_.reserve(qsizetype(messages.size()));
  for (const MessageSummary& m : messages) rows_.append(std::make_shared<const MessageSummary>(m));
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
  for (const MessageRow& row : rows.rows()) seed = hashing::combine(seed, qHash(*row, 0));
  return seed;
}

}  // namespace qp
