#pragma once

#include "core/api/quillpost_api.h"
#include "core/models/server_event.h"
#include "core/models/tag.h"
#include "core/providers/cached_list_controller.h"
#include "core/storage/json_cache.h"

#include <QList>
#include <QString>
#include <optional>

namespace qp {

// The user's tags by sort order, then by name; shown from the offline copy at once.
class TagsController final : public CachedListController<Tag> {
 public:
  TagsController() : CachedListController(&TagsController::sorted) {}

  Future<Tag> create(QString name, QString color);
  Future<Tag> updateTag(QString id, std::optional<QString> name, std::optional<QString> color);
  // Gone from the list at once; back in its place when the server refuses.
  Future<void> deleteTag(QString id);

  static QList<Tag> sorted(QList<Tag> tags);

 protected:
  QString typeName() const override;

 private:
  Future<QList<Tag>> load(QuillpostApi& api) override;
  std::optional<QList<Tag>> readCached(const JsonCache& cache) const override;
  Future<void> writeCached(const JsonCache& cache, const QList<Tag>& list) const override;
  Future<Tag> sendSortOrder(QuillpostApi& api, const Tag& tag) override;
  void onEvent(const ServerEventPtr& event) override;
};

inline const state::AsyncNotifierProvider<TagsController> tagsProvider{"tagsProvider"};

}  // namespace qp
