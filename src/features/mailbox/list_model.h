#pragma once

// The entries of a message list as a Qt model: banners, sections, message rows, the skeleton,
// the empty or error placeholder and the footer. A new content is applied as granular row moves,
// inserts and removes where few rows changed, and as a reset otherwise, so a single server
// event costs one pass over the keys and a view keeps its place.

#include <memory>

namespace qp {
struct MessageSummary;
using MessageRow = std::shared_ptr<const MessageSummary>;
}  // namespace qp

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qp {

class MessageListModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  enum class Kind { banner, section, message, skeleton, placeholder, footer };
  struct Entry {
    Kind kind = Kind::message;
    MessageRow message;  // message entries
    QString title;       // section entries
    int index = 0;       // banner and skeleton entries
  };
  // What the list shows now.
  struct Content {
    int banners = 0;
    bool skeleton = false;     // the first page is loading
    bool placeholder = false;  // empty or error view
    QList<MessageRow> rows;
    bool sections = false;  // "Pinned" / "Everything else"
    bool footer = false;
  };
  enum Roles { KindRole = Qt::UserRole + 1, IdRole };

  static constexpr int kSkeletonRows = 8;

  explicit MessageListModel(QObject* parent = nullptr);

  enum class Applied { inPlace, granular, reset };
  // In place: only records changed; granular: rows moved, came or went; reset: too many edits.
  Applied setContent(const Content& content);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const Entry& entry(int row) const { return entries_[row]; }
  const QList<Entry>& entries() const { return entries_; }
  // The row of a message entry, or -1.
  int rowOf(const QString& id) const;
  int footerRow() const;
  int placeholderRow() const;
  int messageCount() const { return messageCount_; }

  // The limit of granular steps before a change becomes a reset.
  static constexpr int kMaxSteps = 32;

 private:
  static QString keyOf(const Entry& entry);
  std::optional<Applied> applyGranular(const QList<Entry>& next);
  void rebuildIndex() const;

  QList<Entry> entries_;
  int messageCount_ = 0;
  mutable QHash<QString, int> rows_;
  mutable bool indexValid_ = false;
};

}  // namespace qp
