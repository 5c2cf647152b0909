#pragma once

// A list of the server's records (accounts, tags) kept sorted: shown from the offline copy at
// once, refreshed from the server, kept current from its events and reordered by the user.
//
//   class TagsController final : public qp::CachedListController<Tag> {
//    public:
//     TagsController() : CachedListController(&TagsController::sorted) {}
//    private:
//     Future<QList<Tag>> load(QuillpostApi& api) override { return api.listTags(); }
//     ...  // the cache's copy, the sort order's call and the events of this list
//   };

#include "core/api/quillpost_api.h"
#include "core/models/server_event.h"
#include "core/providers/events_providers.h"
#include "core/providers/list_edits.h"
#include "core/providers/refreshable.h"
#include "core/providers/session_providers.h"
#include "core/storage/json_cache.h"
#include "platform/async/settled.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace qp {

template <class T>
class CachedListController : public Refreshable<QList<T>> {
 public:
  state::BuildResult<QList<T>> build(state::Ref& ref) override;
  Future<QList<T>> fetch() override;

  // `ids` is the whole new order. Shown at once; when any change fails the list reloads quietly.
  Future<void> reorder(QStringList ids);
  // The entry at `from` goes to `to` (counted after the move, held within the list). Nothing
  // changes when it stays in its place, `from` names no entry or there is no list yet.
  Future<void> reorder(int from, int to);

 protected:
  // A plain function: a load that outlives its controller still answers a sorted list.
  using Sort = QList<T> (*)(QList<T>);
  explicit CachedListController(Sort sort) : sort_(sort) {}

  // What each list does its own way.
  virtual Future<QList<T>> load(QuillpostApi& api) = 0;
  virtual std::optional<QList<T>> readCached(const JsonCache& cache) const = 0;
  virtual Future<void> writeCached(const JsonCache& cache, const QList<T>& list) const = 0;
  // Stores the sort order `item` carries.
  virtual Future<T> sendSortOrder(QuillpostApi& api, const T& item) = 0;
  // The server's events of this list; a reconnection is handled here already.
  virtual void onEvent(const ServerEventPtr& event) = 0;

  QList<T> currentList() const;
  // Shows and caches `list` in its sort order; nothing once this build is no longer live.
  void set(QList<T> list);
  // Replaces the entry of that id or adds it.
  void upsert(const T& item);
  void remove(const QString& id);

  std::shared_ptr<QuillpostApi> api_;
  std::shared_ptr<JsonCache> cache_;

 private:
  Sort sort_;
};

template <class T>
state::BuildResult<QList<T>> CachedListController<T>::build(state::Ref& ref) {
  std::weak_ptr<CachedListController> weak = this->template self<CachedListController>();
  onEvents(ref, [weak](const ServerEventPtr& event) {
    auto self = weak.lock();
    if (!self) return;
    // Events may have been missed while the stream was down.
    if (event->as<ReconnectedEvent>())
      self->refreshQuietly();
    else
      self->onEvent(event);
  });
  api_ = ref.watch(apiProvider);
  cache_ = ref.watch(jsonCacheProvider);
  return this->cachedThenFetch(readCached(*cache_));
}

template <class T>
Future<QList<T>> CachedListController<T>::fetch() {
  std::weak_ptr<CachedListController> weak = this->template self<CachedListController>();
  auto loading = load(requireApi(api_));
  return loading.then([weak, sort = sort_](const QList<T>& loaded) {
    auto list = sort(loaded);
    // A load that is no longer current writes nothing: the next user never sees this list.
    if (auto self = weak.lock(); self && self->isLive())
      self->writeCached(*self->cache_, list).detach();
    return list;
  });
}

template <class T>
QList<T> CachedListController<T>::currentList() const {
  const auto* list = this->current();
  return list ? *list : QList<T>{};
}

template <class T>
void CachedListController<T>::set(QList<T> list) {
  if (!this->isLive() || !cache_) return;
  auto sorted = sort_(std::move(list));
  this->setData(sorted);
  writeCached(*cache_, sorted).detach();
}

template <class T>
void CachedListController<T>::upsert(const T& item) {
  auto list = lists::without(currentList(), item.id);
  list.append(item);
  set(std::move(list));
}

template <class T>
void CachedListController<T>::remove(const QString& id) {
  set(lists::without(currentList(), id));
}

template <class T>
Future<void> CachedListController<T>::reorder(QStringList ids) {
  auto self = this->template self<CachedListController>();
  QuillpostApi& api = requireApi(api_);
  QList<T> changed;
  set(lists::reordered(currentList(), ids, changed));
  std::vector<Future<T>> calls;
  for (const T& item : changed) calls.push_back(sendSortOrder(api, item));
  auto all = whenAll(std::move(calls));
  const auto updated = co_await settled(all);
  if (!updated.error) co_return;
  self->refreshQuietly();
  std::rethrow_exception(updated.error);
}

template <class T>
Future<void> CachedListController<T>::reorder(int from, int to) {
  const QList<T>* list = this->current();
  if (!list || from == to || from < 0 || from >= list->size()) return ready();
  QStringList ids;
  for (const T& item : *list) ids << item.id;
  return reorder(lists::movedIds(std::move(ids), from, to));
}

}  // namespace qp
