#pragma once

// The painted delegate of the message list: every entry's look, and the rows' heights cached
// per message.

#include "core/widgets/mail_row.h"
#include "features/mailbox/list_model.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <memory>

namespace qp {

class MessageListView;

// Paints every entry; heights come from a cache per message id, measured again only when the
// record, the width, the density, the selection mode or the snooze state changed.
class MessageRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit MessageRowDelegate(MessageListView* view);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  const MailRowPainter& painter() const { return *painter_; }
  // Rows measured since the start: a change should measure only the rows it touched.
  int measuredRows() const { return measuredRows_; }
  void resetTheme();
  void clearCache() { cache_.clear(); }
  void forget(const QString& id) { cache_.remove(id); }
  // Drops the heights of messages no longer in the list.
  void prune(const MessageListModel& model);
  // Measures the new record of a row; whether its height differs from the one laid out.
  bool heightChanges(const MessageRow& message, int width) const;
  // The cached height; measured again only when the record or what it depends on changed.
  int heightOf(const MessageRow& message, int width) const;
  // The lines and chips as painted (not kept: only heights are).
  MailRowLayout layoutOf(const MessageRow& message, int width) const;
  MailRowOptions optionsFor(const MessageSummary& message) const;
  int rowHeight(const MessageListModel::Entry& entry, int width) const;

 private:
  struct Cached {
    MessageRow message;
    int width = 0;
    bool compact = false;
    bool selectionMode = false;
    bool snoozed = false;
    int height = 0;
  };
  MailRowLayout measure(const MessageRow& message, int width, bool snoozed) const;
  static bool snoozedNow(const MessageSummary& message);
  void paintMessage(QPainter* p, const QRect& rect, const MessageRow& message) const;

  MessageListView* view_;
  std::unique_ptr<MailRowPainter> painter_;
  mutable QHash<QString, Cached> cache_;
  mutable int measuredRows_ = 0;
};

}  // namespace qp
