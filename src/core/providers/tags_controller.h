#pragma once

#include "core/api/quillpost_api.h"
#include "core/models/server_event.h"
#include "core/models/tag.h"
#include "core/providers/refreshable.h"
#include "core/storage/json_cache.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qp {

// The user's tags by sort order, then by name; shown from the offline copy at once.
class TagsController final : public Refreshable<QList<Tag>> {
 public:
  state::BuildResult<QList<Tag>> build(state::Ref& ref) override;
  Future<QList<Tag>> fetch() override;

  Future<Tag> create(QString name, QString color);
  Future<Tag> updateTag(QString id, std::optional<QString> name, std::optional<QString> color);
  // Gone from the list at once; back in its place when the server refuses.
  Future<void> deleteTag(QString id);
  // `ids` is the whole new order. Shown at once; when any change fails the list reloads quietly.
  Future<void> reorder(QStringList ids);

  static QList<Tag> sorted(QList<Tag> tags);

 protected:
  QString typeName() const override;

 private:
  void onEvent(const ServerEventPtr& event);
  void upsert(const Tag& tag);
  void set(QList<Tag> tags);
  QList<Tag> currentList() const;

  std::shared_ptr<QuillpostApi> api_;
  std::shared_ptr<JsonCache> cache_;
};

inline const state::AsyncNotifierProvider<TagsController> tagsProvider{"tagsProvider"};

}  // namespace qp
