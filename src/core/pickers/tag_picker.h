#pragma once

// Tags for one message, for a rule or for many messages at once, with a new tag made on the way.
// For many messages a tag on some of them only starts mixed: left as it is on each.
//
//   auto asking = qp::showBulkTagPicker(this, scope, onEvery, onSome);
//   const std::optional<qp::TagPickerResult> chosen = co_await asking;   // none: closed
//   auto tags = qp::showTagPicker(this, scope, QStringList{u"t1"_s});    // the tags to set, in order

#include "platform/async/future.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qp {

namespace ui {
class FocusKeeper;
class TextLabel;
}
class PickerRow;
struct Tag;

// The tags to have on every message, and those to leave as they are on each. An id in neither
// is to be removed. Tags that were there keep their order, those picked follow in the order
// picked; two results are equal whatever their order.
struct TagPickerResult {
  QStringList checked;
  QStringList mixed;

  QString toString() const;
  friend bool operator==(const TagPickerResult& a, const TagPickerResult& b);
};

size_t qHash(const TagPickerResult& result, size_t seed = 0);

enum class TagPickState { checked, unchecked, mixed };

// The picker's body: the search field, the tags with their check boxes, the new-tag row and the
// footer. It closes the overlay that holds it.
class TagPickerPanel final : public QWidget {
  Q_OBJECT
 public:
  TagPickerPanel(state::Scope& scope, QStringList initial, QStringList partial, bool wide,
                 QWidget* parent = nullptr);
  ~TagPickerPanel() override;

  TagPickState stateOf(const QString& id) const;
  void toggle(const QString& id);
  TagPickerResult result() const;
  QLineEdit* searchField() const { return search_; }
  QPushButton* applyButton() const { return apply_; }
  QString statusText() const;
  // Creates a tag from the search text in `color`; true when one was made.
  Future<bool> create(QColor color);
  // What Enter in the search field does.
  void submit();
  // Creates first when asked, then closes with the result.
  Future<void> applyChoice(QColor color, bool createFirst);
  // The colour a new tag gets now: the chosen one, else the next of the palette.
  QColor colorForNewTag() const;

 Q_SIGNALS:
  void finished(bool applied);

 private:
  void searchChanged(const QString& text);
  void render();
  QWidget* createTile(const QColor& newColor);
  PickerRow* tagRow(const Tag& tag);
  void showState(PickerRow* row, const QString& id) const;
  QList<QString> knownIds() const;
  QStringList where(TagPickState state, const QList<QString>& ids) const;
  bool createOffered() const;
  bool createsOnApply() const;

  QPointer<state::Scope> scope_;  // an overlay may outlive the scope at the very end
  const QStringList initial_;
  const QStringList partial_;
  const bool wide_;
  QHash<QString, TagPickState> changed_;
  QStringList changedOrder_;
  QString lastSearch_;
  bool pickedWhileSearching_ = false;
  bool creating_ = false;
  QString createError_;
  std::optional<QColor> chosenColor_;

  QLineEdit* search_;
  QScrollArea* body_;
  QWidget* list_;
  QVBoxLayout* rows_layout_;
  ui::FocusKeeper* keeper_;
  QHash<QString, QPointer<PickerRow>> rows_;
  QPointer<QWidget> createTile_;
  QString tileLook_;     // what the "New tag" row shows, empty while there is none
  QPointer<QWidget> message_;
  QString messageLook_;  // "error" and its text, "loading", "empty" or none
  ui::TextLabel* status_;
  QPushButton* apply_;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

// A dialog (content at most 420 by 560, search focused) in a wide window, else a bottom sheet
// (at most 85 % of the window's height). None when closed without "Apply".
Future<std::optional<TagPickerResult>> showBulkTagPicker(QWidget* context, state::Scope& scope,
                                                         const QStringList& initial = {},
                                                         const QStringList& partial = {});
// For one message or rule: the tags to set, in order, or none.
Future<std::optional<QStringList>> showTagPicker(QWidget* context, state::Scope& scope,
                                                 const QStringList& selected);
// The same for a caller that keeps no order of its own.
Future<std::optional<QSet<QString>>> showTagPicker(QWidget* context, state::Scope& scope,
                                                   const QSet<QString>& selected);

}  // namespace qp
