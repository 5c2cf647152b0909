/*
 * Loads, pages and edits one message list, publishing new states that carry a record of how their
 * rows changed. A fetch replaces the list whole; events and actions become placements or edits
 * that pass through `setItems` into `advance`, which keeps the id index matched to the revision.
 * Coroutines hold a strong `self` across their waits, then check that the list is live or the page
 * still fits. `generation_` tells a page load that a fetch began meanwhile, and `actionsInFlight_`
 * holds back a reload from the start until the server has answered.
 */
#include "core/providers/message_list_controller.h"

#include "core/providers/counts_controller.h"
#include "core/providers/events_providers.h"
#include "core/providers/failure_text.h"
#include "core/providers/session_providers.h"
#include "core/providers/session_state.h"
#include "core/providers/settings_controller.h"
#include "platform/async/settled.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// A list as a fetch or the cache gives it: a new list, to be taken whole.
MessageListState freshList(MessageRows items, std::optional<QString> cursor,
                           std::uint64_t replacing) {
  // `replacing` is the revision of the list this one takes over from, or 0 when none is shown.
  // `replaced` stands in for a row by row description.
  return MessageListState{
      .items = std::move(items),
      .nextCursor = std::move(cursor),
      .revision = nextMessageListRevision(),
      .change = std::make_shared<const MessageListChange>(
          MessageListChange{.fromRevision = replacing, .replaced = true}),
  };
}

// None means the message stays as it is, which lets `editMessages` keep its shared record and, if
// no message carries the tag, the whole list.
std::optional<MessageSummary> withoutTag(const MessageSummary& m, const QString& tagId) {
  if (!m.tagIds.contains(tagId)) return std::nullopt;
  QStringList kept = m.tagIds;
  kept.removeAll(tagId);
  return m.copyWith({.tagIds = kept});
}

}  // namespace

MessageListController::MessageListController(MessageQuery query) : query_(std::move(query)) {}

bool MessageListController::isUnifiedInbox() const {
  return query_ == MessageQuery{.view = MailView::inbox};
}

QString MessageListController::typeName() const {
  return u"MessageListController"_s;
}

state::BuildResult<MessageListState> MessageListController::build(state::Ref& ref) {
  timers_ = &ref.scope().timers();
  // The callbacks hold the controller weakly, so an event or a disposal that comes after it has
  // gone does nothing, and they do not keep it alive.
  std::weak_ptr<MessageListController> weak = self<MessageListController>();
  ref.onDispose([weak] {
    if (auto self = weak.lock()) self->refreshTimer_.cancel();
  });
  onEvents(ref, [weak](const ServerEventPtr& event) {
    if (auto self = weak.lock()) self->applyEvent(event);
  });
  api_ = ref.watch(apiProvider);
  cache_ = ref.watch(jsonCacheProvider);
  std::optional<MessageListState> cached;
  if (isUnifiedInbox()) {
    if (auto page = cache_->readInbox()) {
      const auto never = [](const QString&) { return false; };  // drops an id cached twice
      cached = freshList(appendMessages({}, page->items, never), page->nextCursor, 0);
    }
  }
  return cachedThenFetch(std::move(cached));
}

Future<MessageListState> MessageListController::fetch() {
  auto self = this->self<MessageListController>();
  // A page load that started earlier sees the new number and then accepts its page only if the
  // cursor is still the same.
  ++self->generation_;
  const qsizetype loaded = self->current() ? self->current()->items.size() : 0;
  // With 20 messages loaded the target is 50, with 180 it is 180 and with 900 it is 500.
  const qsizetype target = std::clamp<qsizetype>(loaded, pageSize, maxRefreshed);
  auto api = self->api();
  const MessageQuery query = self->query_;

  auto firstCall = api->listMessages(query, pageSize);
  const Paged<MessageSummary> first = co_await firstCall;
  // Only a live list writes: a late answer of an ended session never reaches the next user.
  if (self->isUnifiedInbox() && self->isLive()) self->writeCache(first);

  QList<MessageSummary> items = first.items;
  QSet<QString> seen;
  for (const MessageSummary& m : items) seen.insert(m.id);
  std::optional<QString> cursor = first.nextCursor;
  // Bounded by the request count too, so pages that bring only known messages cannot loop.
  for (int requests = 1; cursor && items.size() < target && requests < maxRefreshRequests;
       ++requests) {
    if (!self->isLive()) break;  // the answer would be dropped anyway
    // For a target of 500 and full pages, the first request asks for 50 and the next ones for 200,
    // 200 and 50, which just fits the four requests allowed.
    const int limit = int(std::min<qsizetype>(target - items.size(), maxRefreshPage));
    auto nextCall = api->listMessages(query, limit, cursor);
    const Paged<MessageSummary> page = co_await nextCall;
    for (const MessageSummary& m : page.items) {
      if (seen.contains(m.id)) continue;
      seen.insert(m.id);
      items.append(m);
    }
    cursor = page.nextCursor;
    if (page.items.isEmpty()) break;
  }
  // Records that did not change stay shared with the list shown, so its readers keep them.
  const MessageListState* shown = self->isLive() ? self->current() : nullptr;
  co_return freshList(rowsOf(items, shown ? shown->items : MessageRows()), std::move(cursor),
                      shown ? shown->revision : 0);
}

void MessageListController::writeCache(const Paged<MessageSummary>& page) const {
  auto writing = cache_->writeInbox(page);
  writing.onError([](std::exception_ptr error) {
    qDebug().noquote() << u"Quillpost: could not cache the inbox ("_s + failureText(error) + u')';
  }).detach();
}

Future<void> MessageListController::loadMore() {
  auto self = this->self<MessageListController>();
  const MessageListState* value = current();
  // The flag also turns away a second call while a page is on its way or waits for actions, so one
  // cursor is not loaded twice at once.
  if (!value || !value->nextCursor || value->isLoadingMore) co_return;
  const MessageListState before = *value;
  const int generation = generation_;
  const QString cursor = *before.nextCursor;
  auto api = api_;  // set: the list holds a value, so its build succeeded
  setData(before.copyWith({.isLoadingMore = true, .loadMoreError = nullptr}));
  // Every loaded row left (read, archived…): a cursor that counts positions would now skip as
  // many messages as went, so what remains is read from the start, after the server has
  // applied the actions that took the rows away.
  const bool fromStart = before.items.isEmpty() && !restartedEmpty_;
  if (fromStart && actionsInFlight_ > 0) {
    // `isLoadingMore` is left set while this waits; `refillIfWaiting` clears it and calls again
    // after the last answer, since a call with the flag set returns at once.
    refillWhenAnswered_ = true;
    co_return;
  }
  // An empty load from the start makes the next call use the cursor instead. The flag is spent
  // here, after `fromStart` has read it.
  restartedEmpty_ = false;

  auto loading = api->listMessages(query_, pageSize,
                                   fromStart ? std::nullopt : std::optional<QString>(cursor));
  const Settled<Paged<MessageSummary>> page = co_await settled(guarded(self, loading));
  // The list as it is after the wait, so that events and actions applied meanwhile are kept;
  // `before` serves only if there is no current value.
  const MessageListState now = self->current() ? *self->current() : before;
  if (!self->continues(now, generation, cursor)) co_return;
  if (page.error) {
    self->setData(now.copyWith({.isLoadingMore = false, .loadMoreError = page.error}));
    co_return;
  }
  if (fromStart && page.value->items.isEmpty()) self->restartedEmpty_ = true;
  MessageListChange appended;
  // Messages that an event put into the list during the wait are skipped by id. The recorded
  // insertions let `advance` extend the index instead of dropping it.
  MessageRows items = appendMessages(
      now.items, page.value->items, [&](const QString& id) { return self->holds(now, id); },
      &appended);
  MessageListState next = self->advance(now, std::move(items), std::move(appended));
  self->setData(next.copyWith({.isLoadingMore = false, .nextCursor = page.value->nextCursor}));
}

// The page fits if no fetch began since it was asked for, or if its cursor is still the list's. A
// fetch still under way therefore does not discard the page, but one that brought another cursor
// does.
bool MessageListController::continues(const MessageListState& current, int generation,
                                      const QString& cursor) const {
  return generation == generation_ || current.nextCursor == cursor;
}

void MessageListController::applyEvent(const ServerEventPtr& event) {
  if (!isLive() || !event) return;
  if (const auto* created = event->as<MessageCreatedEvent>()) {
    if (!query_.isSearch()) upsert(created->message);
  } else if (const auto* updated = event->as<MessageUpdatedEvent>()) {
    // A search list only follows the messages it shows.
    upsert(updated->message, !query_.isSearch());
  } else if (const auto* deleted = event->as<MessageDeletedEvent>()) {
    placeAll({Placement{deleted->id, std::nullopt}});
  } else if (const auto* account = event->as<AccountDeletedEvent>()) {
    update([id = account->id](const MessageRows& items, MessageListChange& change) {
      return removeMessages(
          items, [&id](const MessageSummary& m) { return m.accountId == id; }, &change);
    });
  } else if (const auto* tag = event->as<TagDeletedEvent>()) {
    // A list filtered by the deleted tag loses all its rows; other lists only drop the tag from
    // theirs.
    if (query_.tagId == tag->id) {
      update([](const MessageRows& items, MessageListChange& change) {
        return removeMessages(items, [](const MessageSummary&) { return true; }, &change);
      });
    } else {
      update([id = tag->id](const MessageRows& items, MessageListChange& change) {
        return editMessages(
            items, [&id](const MessageSummary& m) { return withoutTag(m, id); }, &change);
      });
    }
  } else if (event->as<MessagesChangedEvent>() || event->as<ReconnectedEvent>()) {
    scheduleRefresh();
  }
}

void MessageListController::scheduleRefresh() {
  std::weak_ptr<MessageListController> weak = self<MessageListController>();
  // The new timer takes the place of the one before, so a burst of events leads to one refresh,
  // 300 ms after the last of them.
  refreshTimer_ = timers_->singleShot(refreshDebounce, [weak] {
    if (auto self = weak.lock()) self->refreshQuietly();
  });
}

Future<QList<ActionResult>> MessageListController::performAction(
    QStringList ids, MessageAction action, std::optional<Timestamp> snoozedUntil,
    std::optional<QStringList> tagIds) {
  auto self = this->self<MessageListController>();
  auto api = self->api();           // before any change: a list that never loaded fails here
  QList<MessageRow> collected;  // as they were, in list order
  if (const MessageListState* value = current()) {
    const Timestamp now = Timestamp::now();
    const int retention = trashRetentionDays();
    const QStringList tags = tagIds.value_or(QStringList());
    const auto local = [&](const MessageSummary& m) {
      return applyActionLocally(m, action, now, snoozedUntil, retention, tags);
    };
    const PlacementRules rules{query_, now, value->nextCursor.has_value()};
    MessageListChange change;
    MessageRows items = changeMessages(value->items, ids, local, rules, &collected, &change);
    setItems(std::move(items), std::move(change));
  }
  // Finds the old record of each refused message by id. An id the list did not hold has no record
  // here, and its refusal changes nothing.
  QHash<QString, MessageRow> before;
  for (const MessageRow& m : collected) before.insert(m->id, m);

  ++self->actionsInFlight_;
  auto sending = api->performAction(ids, action, tagIds, snoozedUntil);
  Settled<QList<ActionResult>> sent = co_await settled(sending);
  // Counted down before either outcome is handled, since `refillIfWaiting` does nothing while the
  // count is above zero.
  --self->actionsInFlight_;
  if (sent.error) {
    if (self->isLive()) {
      QList<Placement> back;
      // `force` puts a row back even where it sorts after the last loaded one, which a plain
      // placement would leave to a later page.
      for (const MessageRow& m : collected)
        back.append({.id = m->id, .message = *m, .force = true});
      self->placeAll(back);
      self->refillIfWaiting();
    }
    std::rethrow_exception(sent.error);
  }
  QList<ActionResult> results = std::move(*sent.value);
  if (!self->isLive()) co_return results;

  QList<Placement> outcome;
  const bool mayInsert = !self->query_.isSearch();
  for (const ActionResult& result : results) {
    // The server's copy replaces the local guess, and brings a row back if the message matches the
    // query after all. A search list only updates rows it still holds.
    if (result.ok && result.message) {
      outcome.append({.id = result.message->id, .message = result.message, .insert = mayInsert});
    } else if (!result.ok) {
      const auto kept = before.constFind(result.id);
      if (kept != before.constEnd())
        outcome.append({.id = result.id, .message = **kept, .force = true});
    } else {
      outcome.append({result.id, std::nullopt});
    }
  }
  self->placeAll(outcome);
  self->scheduleCountsRefresh();
  self->refillIfWaiting();
  co_return results;
}

// Called after each answer but acts on the last: with two actions on their way, the first answer
// leaves a count of 1 and this returns.
void MessageListController::refillIfWaiting() {
  if (!refillWhenAnswered_ || actionsInFlight_ > 0 || !isLive() || !current()) return;
  refillWhenAnswered_ = false;
  setData(current()->copyWith({.isLoadingMore = false}));
  loadMore().detach();
}

std::shared_ptr<QuillpostApi> MessageListController::api() const {
  // None only when the build failed, which happens while signed out.
  if (!api_) throw StateError("Not logged in");
  return api_;
}

int MessageListController::trashRetentionDays() const {
  // Read once, not followed; unknown while the settings have not loaded.
  const auto settings = ref().scope().peek(settingsProvider);
  if (settings && settings->current()) return settings->current()->trashRetentionDays;
  return kDefaultTrashRetentionDays;
}

void MessageListController::scheduleCountsRefresh() {
  if (auto counts = ref().scope().notifier(countsProvider)) counts->scheduleRefresh();
}

void MessageListController::update(const Transform& transform) {
  const MessageListState* value = current();
  if (!value) return;
  MessageListChange change;
  MessageRows items = transform(value->items, change);
  setItems(std::move(items), std::move(change));
}

// Needs a current value, which both callers check first.
void MessageListController::setItems(MessageRows items, MessageListChange change) {
  const MessageListState* value = current();
  // Nothing changed: readers are spared a new value of a long list.
  if (items.isSharedWith(value->items) && state().hasData()) return;
  setData(advance(*value, std::move(items), std::move(change)));
}

MessageListState MessageListController::advance(const MessageListState& value, MessageRows items,
                                                MessageListChange change) {
  MessageListState next = value.withItems(std::move(items), std::move(change));
  if (next.revision == value.revision) return next;
  // The index follows granular changes; anything else builds it again when next asked.
  if (heldIdsRevision_ == value.revision && !next.change->replaced) {
    // Only removed and inserted ids matter here, as moved or changed rows keep theirs. An index of
    // a and b, with a removed and c inserted, becomes b and c for the new revision.
    for (const QString& id : next.change->removed) heldIds_.remove(id);
    for (const QString& id : next.change->inserted) heldIds_.insert(id);
    heldIdsRevision_ = next.revision;
  } else {
    heldIdsRevision_.reset();
  }
  return next;
}

bool MessageListController::holds(const MessageListState& value, const QString& id) {
  // Built at the first question about a revision and then answered by look-up, so checking a page
  // of 50 costs at most one pass over the list.
  if (heldIdsRevision_ != value.revision) {
    heldIds_.clear();
    heldIds_.reserve(value.items.size());
    for (const MessageSummary& m : value.items) heldIds_.insert(m.id);
    heldIdsRevision_ = value.revision;
  }
  return heldIds_.contains(id);
}

void MessageListController::placeAll(const QList<Placement>& placements) {
  const MessageListState* value = current();
  if (!value || placements.isEmpty()) return;
  // While a next page exists, a new message that sorts after all loaded ones is left out, because
  // its place is on a page still to come. Without a next page it goes to the end.
  const PlacementRules rules{query_, Timestamp::now(), value->nextCursor.has_value()};
  update([&](const MessageRows& items, MessageListChange& change) {
    return placeMessages(items, placements, rules, &change);
  });
}

// A held message that no longer matches the query is taken out by this too. With `insert` false, a
// message the list does not hold is ignored.
void MessageListController::upsert(const MessageSummary& message, bool insert) {
  placeAll({Placement{.id = message.id, .message = message, .insert = insert}});
}

void MessageListController::restore(const MessageSummary& message) {
  placeAll({Placement{.id = message.id, .message = message, .force = true}});
}

}  // namespace qp
