#pragma once

// The messages of a list as shared immutable records. Copying a list copies pointers only, and a
// change makes new records for the messages it changes and keeps every other one, so a reader
// tells a changed row from an unchanged one by identity instead of comparing fields.
//
//   for (const MessageSummary& m : state.items) ...            // reads as a list of messages
//   const MessageRow& row = state.items.row(i);                // the shared record itself
//   if (row != shownRow) repaint(i);                           // changed since it was shown

#include "core/models/message.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>

namespace qp {

using MessageRow = std::shared_ptr<const MessageSummary>;

// A shared record of the message. Strings that repeat from message to message (the account, the
// tags, the people) share one copy with every other record made here: at 10,000 loaded messages
// they would otherwise be most of the list's memory.
MessageRow makeMessageRow(MessageSummary message);

// Equal strings and tag lists held once. What no record holds any more is let go as the pool
// grows, so it stays about as large as what the loaded lists repeat.
class RecordStringPool {
 public:
  void share(QString& text);
  void share(QStringList& list);
  void share(MessageSummary& message);
  qsizetype size() const { return strings_.size() + lists_.size(); }

 private:
  void prune();
  QSet<QString> strings_;
  QSet<QStringList> lists_;
  qsizetype pruneAt_ = kFirstPrune;
  static constexpr qsizetype kFirstPrune = 1024;
};

class MessageRows {
 public:
  // Walks the messages themselves; `row()` gives the shared record.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = MessageSummary;
    using difference_type = std::ptrdiff_t;
    using pointer = const MessageSummary*;
    using reference = const MessageSummary&;

    const_iterator() = default;
    explicit const_iterator(const MessageRow* at) : at_(at) {}

    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    reference operator[](difference_type n) const { return *at_[n]; }
    const MessageRow& row() const { return *at_; }

    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

   private:
    const MessageRow* at_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = MessageSummary;
  using size_type = qsizetype;

  MessageRows() = default;
  // Each message becomes a record of its own.
  MessageRows(const QList<MessageSummary>& messages);  // NOLINT: reads as the list it replaces
  MessageRows(std::initializer_list<MessageSummary> messages);
  explicit MessageRows(QList<MessageRow> rows) : rows_(std::move(rows)) {}

  qsizetype size() const { return rows_.size(); }
  qsizetype count() const { return rows_.size(); }
  bool isEmpty() const { return rows_.isEmpty(); }
  bool empty() const { return rows_.isEmpty(); }

  const MessageSummary& operator[](qsizetype i) const { return *rows_[i]; }
  const MessageSummary& at(qsizetype i) const { return *rows_.at(i); }
  const MessageSummary& first() const { return *rows_.first(); }
  const MessageSummary& last() const { return *rows_.last(); }
  const MessageSummary& front() const { return first(); }
  const MessageSummary& back() const { return last(); }

  const MessageRow& row(qsizetype i) const { return rows_[i]; }
  const QList<MessageRow>& rows() const { return rows_; }

  const_iterator begin() const { return const_iterator(rows_.constData()); }
  const_iterator end() const { return const_iterator(rows_.constData() + rows_.size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  // The same list object: nothing was copied or changed since.
  bool isSharedWith(const MessageRows& other) const { return rows_.isSharedWith(other.rows_); }

  // A copy of every message: for code that needs a plain list; costs one copy per message.
  QList<MessageSummary> toList() const;
  operator QList<MessageSummary>() const { return toList(); }  // NOLINT: as before

  QString toString() const;

  // Equal messages in the same order; a shared record is equal without a look at its fields.
  friend bool operator==(const MessageRows& a, const MessageRows& b);
  friend bool operator==(const MessageRows& a, const QList<MessageSummary>& b);

 private:
  QList<MessageRow> rows_;
};

size_t qHash(const MessageRows& rows, size_t seed = 0);

}  // namespace qp
