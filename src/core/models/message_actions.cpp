/*
 * Works out what an action does to the client's copy of a message, and converts the server's
 * answer to and from JSON. applyActionLocally has changesFor translate the action into a set of
 * changes, which MessageSummary::copyWith then merges into a copy. The input message is never
 * altered, and the current time is passed in rather than read from a clock, so the same arguments
 * give the same result.
 */
#include "core/models/message_actions.h"

namespace qp {

namespace {

constexpr qint64 kSecondsPerDay = 24 * 60 * 60;

// Takes the list by value, so the message's own tags stay as they are. Present tags keep their
// order and new ones go at the end. The check runs against the growing list, so adding b, c, c to
// a, b gives a, b, c.
QStringList withTagsAdded(QStringList tags, const QStringList& added) {
  for (const QString& tag : added) {
    if (!tags.contains(tag)) tags.append(tag);
  }
  return tags;
}

// Removes every occurrence of a listed tag and keeps the order of the rest; tags the message does
// not have are ignored.
QStringList withTagsRemoved(QStringList tags, const QStringList& removed) {
  tags.removeIf([&removed](const QString& tag) { return removed.contains(tag); });
  return tags;
}

// Each case names just the fields its action touches; the others stay unset and so keep their
// value in copyWith. The switch has no default label, which lets compilers warn when a new action
// is not handled.
MessageSummary::Changes changesFor(const MessageSummary& message, MessageAction action,
                                   Timestamp now, const std::optional<Timestamp>& snoozedUntil,
                                   int trashRetentionDays, const QStringList& tagIds) {
  switch (action) {
    case MessageAction::markRead:
      return {.isRead = true};
    case MessageAction::markUnread:
      return {.isRead = false};
    case MessageAction::flag:
      return {.isFlagged = true};
    case MessageAction::unflag:
      return {.isFlagged = false};
    case MessageAction::pin:
      return {.isPinned = true};
    case MessageAction::unpin:
      return {.isPinned = false};
    case MessageAction::addTags:
      return {.tagIds = withTagsAdded(message.tagIds, tagIds)};
    case MessageAction::removeTags:
      return {.tagIds = withTagsRemoved(message.tagIds, tagIds)};
    case MessageAction::setTags:
      // Replaces the whole list, so an empty one removes all tags.
      return {.tagIds = tagIds};
    case MessageAction::archive:
      return {.location = Location::archive};
    case MessageAction::moveToInbox:
    case MessageAction::notSpam:
      return {.location = Location::inbox};
    case MessageAction::spam:
      return {.location = Location::junk};
    case MessageAction::delete_:
      // The purge date counts from the moment of deletion: 30 days of retention gives now plus 30
      // * 86400 = 2592000 seconds. The multiplication is done in 64 bits, since a 32-bit int would
      // overflow from 24856 days on.
      return {.location = Location::trash,
              .deletedAt = now,
              .purgeAt = now.addSecs(qint64(trashRetentionDays) * kSecondsPerDay)};
    case MessageAction::restore:
      // Both dates are cleared explicitly, because leaving them out would keep them. A summary
      // carries no restore location, so the local copy goes to the inbox.
      return {.location = Location::inbox, .deletedAt = std::nullopt, .purgeAt = std::nullopt};
    case MessageAction::snooze:
      // The location stays unchanged; the inbox view hides the message by its snooze date.
      return {.snoozedUntil = snoozedUntil};
    case MessageAction::unsnooze:
      return {.snoozedUntil = std::nullopt};
    case MessageAction::purge:
      break;
  }
  return {};
}

}  // namespace

ActionError ActionError::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return ActionError{.code = r.string("code"), .message = r.string("message")};
}

Json ActionError::toJson() const {
  return json::ObjectWriter().add("code", code).add("message", message).take();
}

QString ActionError::toString() const {
  return DiagnosticText(u"ActionError").field(u"code", code).field(u"message", message).text();
}

ActionResult ActionResult::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // The error and the message are read regardless of ok, so test each for presence before using
  // it.
  return ActionResult{
      .id = r.string("id"),
      .ok = r.boolean("ok"),
      .error = r.optionalRecord<ActionError>("error"),
      .message = r.optionalRecord<MessageSummary>("message"),
  };
}

Json ActionResult::toJson() const {
  return json::ObjectWriter()
      .add("id", id)
      .add("ok", ok)
      .add("error", error)
      .add("message", message)
      .take();
}

QString ActionResult::toString() const {
  return DiagnosticText(u"ActionResult")
      .field(u"id", id)
      .field(u"ok", ok)
      .field(u"error", error)
      .field(u"message", message)
      .text();
}

std::optional<MessageSummary> applyActionLocally(const MessageSummary& message,
                                                 MessageAction action, Timestamp now,
                                                 const std::optional<Timestamp>& snoozedUntil,
                                                 int trashRetentionDays,
                                                 const QStringList& tagIds) {
  // Must come before the copy: Changes has no way to say that a message is gone, and changesFor
  // would return an empty set that leaves it unchanged.
  if (action == MessageAction::purge) return std::nullopt;
  return message.copyWith(
      changesFor(message, action, now, snoozedUntil, trashRetentionDays, tagIds));
}

}  // namespace qp
