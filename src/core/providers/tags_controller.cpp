/*
 * Supplies what the cached list needs for tags, namely loading, the offline copy and the order,
 * and adds creating, changing and deleting them. A new or changed tag enters the list once the
 * server has answered, while a deleted one leaves before that. Server events go through the same
 * upsert and remove as the user's own changes.
 */
#include "core/providers/tags_controller.h"

#include "platform/async/settled.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

QString TagsController::typeName() const {
  return u"TagsController"_s;
}

Future<QList<Tag>> TagsController::load(QuillpostApi& api) {
  return api.listTags();
}

std::optional<QList<Tag>> TagsController::readCached(const JsonCache& cache) const {
  return cache.readTags();
}

Future<void> TagsController::writeCached(const JsonCache& cache, const QList<Tag>& list) const {
  return cache.writeTags(list);
}

Future<Tag> TagsController::sendSortOrder(QuillpostApi& api, const Tag& tag) {
  return api.updateTag(tag.id, {.sortOrder = tag.sortOrder});
}

// Tags with the same order and the same name apart from case keep their incoming order. For
// example, (1, "b"), (0, "Z"), (1, "A") becomes Z, A, b.
QList<Tag> TagsController::sorted(QList<Tag> tags) {
  std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return a.name.toLower() < b.name.toLower();
  });
  return tags;
}

Future<Tag> TagsController::create(QString name, QString color) {
  auto self = this->self<TagsController>();
  auto creating = requireApi(api_).createTag(name, color);
  const Tag tag = co_await creating;
  // The controller may have ended during the wait; the list is then left alone, but the caller
  // still gets the tag.
  if (self->isLive()) self->upsert(tag);
  co_return tag;
}

Future<Tag> TagsController::updateTag(QString id, std::optional<QString> name,
                                      std::optional<QString> color) {
  auto self = this->self<TagsController>();
  auto updating = requireApi(api_).updateTag(id, TagChanges{.name = name, .color = color});
  const Tag tag = co_await updating;
  if (self->isLive()) self->upsert(tag);
  co_return tag;
}

Future<void> TagsController::deleteTag(QString id) {
  auto self = this->self<TagsController>();
  QuillpostApi& api = requireApi(api_);
  std::optional<QList<Tag>> kept;
  // Copied before remove changes the list. With nothing loaded there is no copy, and a refusal
  // then puts nothing back.
  if (const auto* list = current()) kept = *list;
  remove(id);
  auto deleting = api.deleteTag(id);
  const Settled<void> deleted = co_await settled(deleting);
  if (!deleted.error) co_return;
  if (self->isLive() && kept) self->set(*kept);
  // The caller learns of the refusal even though the list has already been put back.
  std::rethrow_exception(deleted.error);
}

void TagsController::onEvent(const ServerEventPtr& event) {
  if (const auto* created = event->as<TagCreatedEvent>()) {
    upsert(created->tag);
  } else if (const auto* updated = event->as<TagUpdatedEvent>()) {
    upsert(updated->tag);
  } else if (const auto* deleted = event->as<TagDeletedEvent>()) {
    remove(deleted->id);
  }
}

}  // namespace qp
