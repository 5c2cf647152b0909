/*
 * Loads one message, or the conversation around it, and keeps the loaded value current from
 * session events. Both controllers start listening in build before they fetch; afterwards onEvent
 * either edits the loaded value or fetches it again through refetchQuietly. Event handlers and
 * fetch callbacks hold their controller weakly, and a quiet refresh also checks isLive, so a late
 * answer cannot revive or change a finished holder. For the single message gone_ outranks the
 * rest: once it is set, patches, refreshes and fetched images are ignored.
 */
#include "features/message/message_holders.h"

#include "core/api/api_exception.h"
#include "core/providers/events_providers.h"
#include "core/providers/failure_text.h"
#include "core/providers/session_providers.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// The error must not be null, since std::rethrow_exception is undefined for a null pointer. An
// ApiException with another status, or another kind of error, gives false.
bool isNotFound(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.statusCode() == 404;
  } catch (...) {
  }
  return false;
}

}  // namespace

// Takes an empty pointer, so callers can pass the error field of a state as it is. The test runs
// on the root cause, because the exception may arrive wrapped in another one.
bool isMessageGone(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(state::rootCause(error));
  } catch (const MessageGoneException&) {
    return true;
  } catch (...) {
  }
  return false;
}

void listenToMessageEvents(state::Ref& ref, std::function<void(const ServerEventPtr&)> onEvent) {
  // The session's bus carries both: the stream client's events and the local changes.
  onSessionEvents(ref, [onEvent = std::move(onEvent)](const ServerEventPtr& event, EventOrigin) {
    onEvent(event);
  });
}

// ---- detail ---------------------------------------------------------------------------------

MessageDetailController::MessageDetailController(QString id) : id_(std::move(id)) {}

// Listening starts before the fetch, so a deletion reported while the answer is still on its way
// is noticed. The request uses imagesWanted_, so a rebuild of this same holder after loadImages
// asks for the images again.
state::BuildResult<MessageDetail> MessageDetailController::build(state::Ref& ref) {
  std::weak_ptr<MessageDetailController> weak = self<MessageDetailController>();
  listenToMessageEvents(ref, [weak](const ServerEventPtr& event) {
    if (auto self = weak.lock()) self->onEvent(event);
  });
  api_ = ref.watch(apiProvider);
  Promise<MessageDetail> first;
  firstLoad_ = first;
  auto fetching = api_->getMessage(id_, imagesWanted_);
  fetching
      .then([weak, first](const MessageDetail& detail) mutable {
        // Only a live holder that has turned gone drops the answer, which would otherwise replace
        // the gone failure. If the holder itself has been destroyed, the promise is still settled.
        const auto self = weak.lock();
        if (!self || !self->gone_) first.resolve(detail);
      })
      .onError([weak, first](std::exception_ptr error) mutable {
        const auto self = weak.lock();
        if (!self || !self->gone_) first.reject(error);
      })
      .detach();
  return first.future();
}

// Updates carry the new summary and are patched in without a request. A MessagesChangedEvent
// brings only ids, and a reconnect names no message at all, so both need a fetch.
void MessageDetailController::onEvent(const ServerEventPtr& event) {
  if (!isLive()) return;
  if (const auto* updated = event->as<MessageUpdatedEvent>()) {
    if (updated->message.id == id_) patch(updated->message);
  } else if (const auto* deleted = event->as<MessageDeletedEvent>()) {
    if (deleted->id == id_) turnGone();
  } else if (const auto* changed = event->as<MessagesChangedEvent>()) {
    if (changed->ids.contains(id_)) refetchQuietly();
  } else if (event->as<ReconnectedEvent>()) {
    refetchQuietly();
  }
}

void MessageDetailController::turnGone() {
  // Even while the first load is under way: its answer no longer counts.
  gone_ = true;
  setState(state::AsyncValue<MessageDetail>::failure(
      std::make_exception_ptr(MessageGoneException())));
}

// Does nothing before the first load or when the summary is equal, so a change reported twice
// notifies listeners once. The parts of the loaded detail outside the summary are carried over by
// copyWith.
void MessageDetailController::patch(const MessageSummary& summary) {
  const MessageDetail* loaded = current();
  if (summary.id != id_ || !loaded || gone_ || loaded->summary == summary) return;
  MessageDetail::Changes changes{.summary = summary};
  if (summary.location != Location::trash) changes.restoreLocation = std::nullopt;
  setData(loaded->copyWith(changes));
}

// Refreshes behind the shown message: no loading state is set, and a failure is only logged. The
// exception is a 404, which proves the message no longer exists and turns the holder gone; a 404
// on the first load is passed on as an ordinary error instead.
void MessageDetailController::refetchQuietly() {
  if (!current() || gone_) return;
  std::weak_ptr<MessageDetailController> weak = self<MessageDetailController>();
  auto fetching = api_->getMessage(id_, imagesWanted_);
  fetching
      .then([weak](const MessageDetail& detail) {
        const auto self = weak.lock();
        if (self && self->isLive() && !self->gone_) self->setData(detail);
      })
      .onError([weak](std::exception_ptr error) {
        const auto self = weak.lock();
        if (isNotFound(error) && self && self->isLive()) self->turnGone();
        qDebug().noquote() << u"Quillpost: message refresh failed ("_s + failureText(error) + u')';
      })
      .detach();
}

// The local self is a shared pointer that keeps the holder alive across co_await. State can change
// during that wait, so isLive and gone_ are checked after it, not before.
Future<void> MessageDetailController::loadImages() {
  auto self = this->self<MessageDetailController>();
  self->imagesWanted_ = true;  // kept even when this fetch fails
  auto api = self->api_;
  if (!api) throw StateError("Not logged in");
  auto fetching = api->getMessage(self->id_, true);
  const MessageDetail detail = co_await fetching;
  if (self->isLive() && !self->gone_) self->setData(detail);
}

// ---- thread ---------------------------------------------------------------------------------

MessageThreadController::MessageThreadController(QString id) : id_(std::move(id)) {}

state::BuildResult<QList<MessageSummary>> MessageThreadController::build(state::Ref& ref) {
  std::weak_ptr<MessageThreadController> weak = self<MessageThreadController>();
  listenToMessageEvents(ref, [weak](const ServerEventPtr& event) {
    if (auto self = weak.lock()) self->onEvent(event);
  });
  api_ = ref.watch(apiProvider);
  return api_->getThread(id_);
}

// Events that come before the first list are ignored, as there is nothing to edit yet. The
// reference to the members points into the current state, so it must not be used after setData.
void MessageThreadController::onEvent(const ServerEventPtr& event) {
  if (!isLive() || !state().hasData()) return;
  const QList<MessageSummary>& members = *current();
  const auto holds = [&](const QString& id) {
    return std::any_of(members.cbegin(), members.cend(),
                       [&](const MessageSummary& m) { return m.id == id; });
  };
  const MessageSummary* message = nullptr;
  if (const auto* created = event->as<MessageCreatedEvent>()) message = &created->message;
  if (const auto* updated = event->as<MessageUpdatedEvent>()) message = &updated->message;
  if (message) {
    // A message not yet in the list joins it when it shares a threadId with a member, which is how
    // a new reply gets in. An empty list therefore takes in nothing by event.
    const bool sameThread =
        std::any_of(members.cbegin(), members.cend(),
                    [&](const MessageSummary& m) { return m.threadId == message->threadId; });
    if (holds(message->id) || sameThread) upsert(*message);
  } else if (const auto* deleted = event->as<MessageDeletedEvent>()) {
    if (!holds(deleted->id)) return;
    QList<MessageSummary> kept;
    for (const MessageSummary& m : members)
      if (m.id != deleted->id) kept.append(m);
    setData(std::move(kept));
  } else if (const auto* changed = event->as<MessagesChangedEvent>()) {
    if (std::any_of(changed->ids.cbegin(), changed->ids.cend(), holds)) refetchQuietly();
  } else if (event->as<ReconnectedEvent>()) {
    refetchQuietly();
  }
}

// Removes the old copy, then inserts the new one before the first member received later. With
// members from 9:00, 10:00 and 12:00, one from 11:00 lands third; one with an equal time goes
// after its equals.
void MessageThreadController::upsert(const MessageSummary& message) {
  const QList<MessageSummary>& old = *current();
  QList<MessageSummary> next;
  next.reserve(old.size() + 1);
  for (const MessageSummary& m : old)
    if (m.id != message.id) next.append(m);
  // A message in trash leaves the conversation; any other takes its place by arrival.
  if (message.location != Location::trash) {
    const auto later = std::find_if(next.begin(), next.end(), [&](const MessageSummary& m) {
      return m.receivedAt > message.receivedAt;
    });
    next.insert(later, message);
  }
  // A summary that changes nothing yields an equal list, and listeners are left alone.
  if (next != old) setData(std::move(next));
}

void MessageThreadController::refetchQuietly() {
  std::weak_ptr<MessageThreadController> weak = self<MessageThreadController>();
  auto fetching = api_->getThread(id_);
  fetching
      .then([weak](const QList<MessageSummary>& members) {
        const auto self = weak.lock();
        if (self && self->isLive()) self->setData(members);
      })
      .onError([](std::exception_ptr error) {
        qDebug().noquote() << u"Quillpost: thread refresh failed ("_s + failureText(error) + u')';
      })
      .detach();
}

}  // namespace qp
