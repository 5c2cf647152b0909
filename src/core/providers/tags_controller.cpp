#include "core/providers/tags_controller.h"

#include "core/providers/events_providers.h"
#include "core/providers/list_edits.h"
#include "core/providers/session_providers.h"
#include "platform/async/settled.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

state::BuildResult<QList<Tag>> TagsController::build(state::Ref& ref) {
  std::weak_ptr<TagsController> weak = self<TagsController>();
  onEvents(ref, [weak](const ServerEventPtr& event) {
    if (auto self = weak.lock()) self->onEvent(event);
  });
  api_ = ref.watch(apiProvider);
  cache_ = ref.watch(jsonCacheProvider);
  return cachedThenFetch(cache_->readTags());
}

QString TagsController::typeName() const {
  return u"TagsController"_s;
}

Future<QList<Tag>> TagsController::fetch() {
  std::weak_ptr<TagsController> weak = self<TagsController>();
  auto loading = requireApi(api_).listTags();
  return loading.then([weak](const QList<Tag>& tags) {
    auto list = sorted(tags);
    if (auto self = weak.lock(); self && self->isLive()) self->cache_->writeTags(list).detach();
    return list;
  });
}

QList<Tag> TagsController::sorted(QList<Tag> tags) {
  std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return a.name.toLower() < b.name.toLower();
  });
  return tags;
}

QList<Tag> TagsController::currentList() const {
  const auto* list = current();
  return list ? *list : QList<Tag>{};
}

void TagsController::set(QList<Tag> tags) {
  if (!isLive() || !cache_) return;
  auto list = sorted(std::move(tags));
  setData(list);
  cache_->writeTags(list).detach();
}

void TagsController::upsert(const Tag& tag) {
  auto list = lists::without(currentList(), tag.id);
  list.append(tag);
  set(std::move(list));
}

Future<Tag> TagsController::create(QString name, QString color) {
  auto self = this->self<TagsController>();
  auto creating = requireApi(api_).createTag(name, color);
  const Tag tag = co_await creating;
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
  if (const auto* list = current()) kept = *list;
  set(lists::without(currentList(), id));
  auto deleting = api.deleteTag(id);
  const Settled<void> deleted = co_await settled(deleting);
  if (!deleted.error) co_return;
  if (self->isLive() && kept) self->set(*kept);
  std::rethrow_exception(deleted.error);
}

Future<void> TagsController::reorder(QStringList ids) {
  auto self = this->self<TagsController>();
  QuillpostApi& api = requireApi(api_);
  QList<Tag> changed;
  set(lists::reordered(currentList(), ids, changed));
  std::vector<Future<Tag>> calls;
  for (const Tag& tag : changed)
    calls.push_back(api.updateTag(tag.id, {.sortOrder = tag.sortOrder}));
  auto all = whenAll(std::move(calls));
  const auto updated = co_await settled(all);
  if (!updated.error) co_return;
  self->refreshQuietly();
  std::rethrow_exception(updated.error);
}

void TagsController::onEvent(const ServerEventPtr& event) {
  if (const auto* created = event->as<TagCreatedEvent>()) {
    upsert(created->tag);
  } else if (const auto* updated = event->as<TagUpdatedEvent>()) {
    upsert(updated->tag);
  } else if (const auto* deleted = event->as<TagDeletedEvent>()) {
    set(lists::without(currentList(), deleted->id));
  } else if (event->as<ReconnectedEvent>()) {
    refreshQuietly();
  }
}

}  // namespace qp
