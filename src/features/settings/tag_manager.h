#pragma once

// The page of "/settings/tags": the tags in their order with their counts, created, renamed and
// recoloured in the tag dialog, reordered by dragging a handle, and deleted.

#include "core/models/counts.h"
#include "core/models/tag.h"
#include "platform/async/future.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include "core/widgets/card_list_page.h"

#include <QList>
#include <QWidget>
#include <optional>

namespace qp {


// The second line of a tag's tile.
QString describeTagCount(const std::optional<UnreadCount>& count);
// The deletion question's message.
QString tagDeleteMessage(const std::optional<UnreadCount>& count);
// The message of a name that cannot be saved, or none. `editedId` is the edited tag's id.
std::optional<QString> validateTagName(const QString& name, const QList<Tag>& tags,
                                       const std::optional<QString>& editedId);

// The tag dialog: answers the created or changed tag, or none when cancelled.
Future<std::optional<Tag>> showTagEditor(QWidget* context, state::Scope& scope,
                                         std::optional<Tag> tag = std::nullopt);

class TagTile final : public ReorderCard {
  Q_OBJECT
 public:
  TagTile(const Tag& tag, const std::optional<UnreadCount>& count, QWidget* parent = nullptr);
  const Tag& tag() const { return tag_; }
  const std::optional<UnreadCount>& count() const { return count_; }
  // True while the tile would show `tag` and `count` as it shows its own: it can stay.
  bool shows(const Tag& tag, const std::optional<UnreadCount>& count) const;
  // A newer copy that looks the same (another sort order).
  void setTag(const Tag& tag) { tag_ = tag; }

 Q_SIGNALS:
  void showMail();
  void deleteRequested();

 private:
  Tag tag_;
  std::optional<UnreadCount> count_;
};

class TagManagerScreen final : public CardListPage {
  Q_OBJECT
 public:
  explicit TagManagerScreen(state::Scope& scope, QWidget* parent = nullptr);
  ~TagManagerScreen() override;

  QList<TagTile*> tiles() const { return tiles_; }

 protected:
  Future<void> sendOrder(int from, int to) override;
  void render() override;

 private:
  void remove(const Tag& tag, const std::optional<UnreadCount>& count);

  state::Scope& scope_;
  QList<TagTile*> tiles_;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
