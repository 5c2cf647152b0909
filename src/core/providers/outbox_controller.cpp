/*
 * Keeps the outbox as a sorted list, fed by a fetch and then by server events and the answers to
 * retry and cancel. Single items all pass through one upsert, which replaces the old copy by id
 * and sorts again, so the same update arriving twice, as an answer and as an event, leaves one
 * entry. Until a list has loaded, an update starts a reload instead.
 */
#include "core/providers/outbox_controller.h"

#include "core/providers/events_providers.h"
#include "core/providers/list_edits.h"
#include "core/providers/session_providers.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

int rankOf(OutboxStatus status) {
  switch (status) {
    case OutboxStatus::failed:
      return 0;
    case OutboxStatus::sending:
      return 1;
    case OutboxStatus::scheduled:
      return 2;
    default:
      return 3;
  }
}

// The time that orders an item within its rank, and whether the earliest comes first.
Timestamp orderTime(const OutboxItem& item) {
  // Gives only the time; compareOutboxItems takes the direction from the rank.
  switch (item.status) {
    case OutboxStatus::sending:
    case OutboxStatus::scheduled:
      return item.sendAt;
    case OutboxStatus::sent:
      return item.sentAt.value_or(item.sendAt);
    default:
      return item.createdAt;
  }
}

template <class T>
int threeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int compareOutboxItems(const OutboxItem& a, const OutboxItem& b) {
  const int rank = rankOf(a.status);
  if (int byRank = threeWay(rank, rankOf(b.status))) return byRank;
  const bool earliestFirst = rank == 1 || rank == 2;
  const int byTime = threeWay(orderTime(a), orderTime(b));
  // Of two scheduled items for 09:00 and 10:00 the 09:00 one leads; of two failed ones created
  // then, the 10:00 one.
  if (byTime) return earliestFirst ? byTime : -byTime;
  return threeWay(a.id, b.id);
}

QList<OutboxItem> OutboxController::sorted(QList<OutboxItem> items) {
  std::sort(items.begin(), items.end(),
            [](const OutboxItem& a, const OutboxItem& b) { return compareOutboxItems(a, b) < 0; });
  return items;
}

state::BuildResult<QList<OutboxItem>> OutboxController::build(state::Ref& ref) {
  // A weak pointer, so the subscription doesn't keep the controller alive.
  std::weak_ptr<OutboxController> weak = self<OutboxController>();
  onEvents(ref, [weak](const ServerEventPtr& event) {
    if (auto self = weak.lock()) self->onEvent(event);
  });
  // Must be set before fetch(), which reads it.
  api_ = ref.watch(apiProvider);
  return fetch();
}

QString OutboxController::typeName() const {
  return u"OutboxController"_s;
}

Future<QList<OutboxItem>> OutboxController::fetch() {
  auto loading = requireApi(api_).listOutbox();
  return loading.then([](const QList<OutboxItem>& items) { return sorted(items); });
}

void OutboxController::upsert(const OutboxItem& item) {
  const auto* list = current();
  if (!list) {
    refreshQuietly();
    return;
  }
  auto items = lists::without(*list, item.id);
  if (item.status != OutboxStatus::cancelled) items.append(item);
  setData(sorted(std::move(items)));
}

Future<OutboxItem> OutboxController::retry(QString id) {
  // Holds the controller across the suspension; it may have stopped being live by then, in which
  // case the list is left alone but the caller still gets the item.
  auto self = this->self<OutboxController>();
  auto retrying = requireApi(api_).retrySend(id);
  const OutboxItem item = co_await retrying;
  if (self->isLive()) self->upsert(item);
  co_return item;
}

Future<ComposeInput> OutboxController::cancel(QString id) {
  auto self = this->self<OutboxController>();
  auto cancelling = requireApi(api_).cancelSend(id);
  const CancelledSend answer = co_await cancelling;
  // An item answered as cancelled leaves the list here; one with another status is kept and sorted
  // in again.
  if (self->isLive()) self->upsert(answer.item);
  co_return answer.draft;
}

void OutboxController::onEvent(const ServerEventPtr& event) {
  if (const auto* updated = event->as<OutboxUpdatedEvent>()) {
    upsert(updated->item);
  } else if (event->as<ReconnectedEvent>()) {
    refreshQuietly();
  }
}

}  // namespace qp
