/*
 * Carries out actions on messages and makes them undoable where an inverse exists. runMailAction
 * turns one action into an operation, its inverse and a snack bar text; runMailOps then moves the
 * open message on, records the undo, shows the text and only after that sends the operations in
 * order. An undo waits on a future in its entry until the action has been answered, so the inverse
 * cannot overtake it. Tag edits, snoozing and purging ask the user first and then take the same
 * path. Opening a message or the compose page goes through the selection and the router.
 */
#include "features/mailbox/mail_actions.h"

#include "core/providers/counts_controller.h"
#include "core/providers/local_state.h"
#include "core/providers/message_list_controller.h"
#include "core/providers/session_providers.h"
#include "core/router/route_table.h"
#include "core/theme/breakpoints.h"
#include "core/format/describe_error.h"
#include "core/providers/kept_message.h"
#include "features/message/message_holders.h"
#include "features/mailbox/list_texts.h"
#include "features/mailbox/mail_icons.h"
#include "features/mailbox/pickers.h"
#include "platform/async/settled.h"
#include "platform/router/route.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp {

namespace {

using ui::kCancel;
// The one dialog answer that purges; purgeMessages takes whatever else comes back as a no.
constexpr int kDeleteForever = 1;

// Gives the words between "Couldn't" and the object, which is why the tag actions end in "of":
// "Couldn't update the tags of the message".
QString _verb(MessageAction action) {
  switch (action) {
    case MessageAction::markRead:
      return u"mark as read"_s;
    case MessageAction::markUnread:
      return u"mark as unread"_s;
    case MessageAction::flag:
      return u"flag"_s;
    case MessageAction::unflag:
      return u"unflag"_s;
    case MessageAction::pin:
      return u"pin"_s;
    case MessageAction::unpin:
      return u"unpin"_s;
    case MessageAction::addTags:
    case MessageAction::removeTags:
    case MessageAction::setTags:
      return u"update the tags of"_s;
    case MessageAction::archive:
      return u"archive"_s;
    case MessageAction::moveToInbox:
    case MessageAction::notSpam:
      return u"move to inbox"_s;
    case MessageAction::delete_:
      return u"delete"_s;
    case MessageAction::restore:
      return u"restore"_s;
    case MessageAction::purge:
      return u"delete forever"_s;
    case MessageAction::spam:
      return u"mark as spam"_s;
    case MessageAction::snooze:
      return u"snooze"_s;
    case MessageAction::unsnooze:
      return u"unsnooze"_s;
  }
  return {};
}

QStringList idsOf(const QList<MessageSummary>& messages) {
  QStringList ids;
  ids.reserve(messages.size());
  for (const MessageSummary& m : messages) ids.append(m.id);
  return ids;
}

// The future of a call that reports its own failures to the user; only a fault is left to log.
template <class T>
void detach(const Future<T>& running) {
  const Future<T> logged = running.onError([](std::exception_ptr error) -> T {
    qDebug().noquote() << u"Quillpost: mail action failed ("_s + describeError(error) + u')';
    // Rethrown because the handler must give a T, and there is none to give after a failure.
    std::rethrow_exception(error);
  });
}

// One MailOp of the ids of the messages that meet `condition`, or none.
QList<MailOp> opOf(const QList<MessageSummary>& messages, MessageAction action,
                   const std::function<bool(const MessageSummary&)>& condition) {
  QStringList ids;
  for (const MessageSummary& m : messages)
    if (condition(m)) ids.append(m.id);
  // No operation at all, rather than one without ids: runMailOps takes an empty list to mean that
  // there is nothing to undo.
  if (ids.isEmpty()) return {};
  return {MailOp{.ids = ids, .action = action}};
}

// Names the action that puts a message into the given place, which is how a move is undone.
std::optional<MessageAction> actionReturningTo(Location location) {
  switch (location) {
    case Location::inbox:
      return MessageAction::moveToInbox;
    case Location::archive:
      return MessageAction::archive;
    case Location::junk:
      return MessageAction::spam;
    case Location::trash:
      return MessageAction::delete_;
    case Location::sent:
    case Location::drafts:
      break;
  }
  return std::nullopt;  // sent and drafts have no way back
}

// Groups by first occurrence: each key once, in order, with its messages' ids.
template <class Key>
struct Groups {
  // The list keeps the groups in order of first appearance, and the map finds a group's position
  // in it without a search.
  QList<std::pair<Key, QStringList>> groups;
  std::map<Key, qsizetype> index;  // a selection can hold thousands of distinct keys

  void add(const Key& key, const QString& id) {
    // A new key is given the position that its group is about to take. Keys A, B, A store A at 0
    // and B at 1, and the third call finds 0 and adds its id there.
    const auto [at, added] = index.try_emplace(key, groups.size());
    if (added)
      groups.append({key, QStringList{id}});
    else
      groups[at->second].second.append(id);
  }
};

// `target` is where the action sends the messages; those already there do not move and need no way
// back. Archiving one from the inbox, one from junk and one already archived gives two operations,
// moveToInbox for the first and spam for the second.
QList<MailOp> moveBack(const QList<MessageSummary>& messages, Location target) {
  Groups<Location> groups;
  for (const MessageSummary& m : messages)
    if (m.location != target) groups.add(m.location, m.id);
  QList<MailOp> ops;
  // Messages from sent or drafts form a group without a returning action and add no operation, so
  // an undo leaves them where they went.
  for (const auto& [location, ids] : groups.groups)
    if (const auto action = actionReturningTo(location))
      ops.append(MailOp{.ids = ids, .action = *action});
  return ops;
}

QList<MailOp> snoozeBack(const QList<MessageSummary>& messages, Timestamp now) {
  // No time (not snoozed at `now`) is its own group.
  Groups<std::optional<Timestamp>> groups;
  for (const MessageSummary& m : messages)
    groups.add(m.isSnoozedAt(now) ? m.snoozedUntil : std::nullopt, m.id);
  // Two messages snoozed until nine and one not snoozed give two operations: a snooze until nine
  // for the pair and an unsnooze for the third. A snooze that has run out by `now` counts as none.
  QList<MailOp> ops;
  for (const auto& [until, ids] : groups.groups) {
    if (until)
      ops.append(MailOp{.ids = ids, .action = MessageAction::snooze, .snoozedUntil = until});
    else
      ops.append(MailOp{.ids = ids, .action = MessageAction::unsnooze});
  }
  return ops;
}

// One operation, through the list's controller while the list is held, else straight to the
// server, which the counts then follow.
Future<QList<ActionResult>> sendOp(state::Scope* scope, MessageQuery query, MailOp op) {
  const auto list = messageListProvider(query);
  if (scope->exists(list)) {
    auto sending =
        scope->notifier(list)->performAction(op.ids, op.action, op.snoozedUntil, op.tagIds);
    co_return co_await sending;
  }
  auto api = scope->read(apiProvider);
  // The server's call takes the tags before the snooze time, the reverse of the list controller's
  // call above.
  auto sending = api->performAction(op.ids, op.action, op.tagIds, op.snoozedUntil);
  QList<ActionResult> results = co_await sending;
  scope->notifier(countsProvider)->scheduleRefresh();
  co_return results;
}

struct Failures {
  // Because the ids are distinct, their number can be set against the number of messages to tell
  // whether all of them failed.
  QSet<QString> ids;  // distinct messages: two operations on one message fail it once
  std::optional<ActionError> first;

  void add(const QList<ActionResult>& results) {
    for (const ActionResult& r : results) {
      if (r.ok) continue;
      ids.insert(r.id);
      // The first error that comes with a reason is kept over all operations and ends up in the
      // text for the user.
      if (!first && r.error) first = r.error;
    }
  }
};

// Sends the operations one after the other, in their order; a failed call ends the run.
Future<Failures> sendOps(state::Scope* scope, MessageQuery query, QList<MailOp> ops) {
  // Messages that the server refuses are gathered and do not hold up the next operation. A call
  // that throws goes straight to the caller, and what was gathered is lost with it.
  Failures failures;
  for (const MailOp& op : ops) {
    auto sending = sendOp(scope, query, op);
    failures.add(co_await sending);
  }
  co_return failures;
}

// Takes a null messenger, as the window may have closed before the answer came.
void replaceSnack(ui::Messenger* messenger, const QString& text) {
  if (!messenger) return;
  messenger->replaceSnack(ui::SnackSpec{.text = text, .duration = 4s});
}

// Where the open message was moved from and to, so that a refused action can take it back.
struct CursorMove {
  QString from;
  // Empty when no other row was left to move to.
  std::optional<QString> to;
};

// Moves the open message on when the action takes it out of the list.
std::optional<CursorMove> _advanceCursor(state::Scope& scope, const MessageQuery& query,
                                         const QList<MessageSummary>& messages,
                                         const QList<MailOp>& ops) {
  // With nothing open, or with the open message not among those acted on, the cursor stays where
  // it is.
  const std::optional<QString> open = scope.read(selectedMessageIdProvider);
  if (!open) return std::nullopt;
  const auto acted = std::find_if(messages.cbegin(), messages.cend(),
                                  [&](const MessageSummary& m) { return m.id == *open; });
  if (acted == messages.cend()) return std::nullopt;
  const Timestamp now = Timestamp::now();
  // The operations are played on a copy of the message to learn where it would end up, before
  // anything is sent.
  std::optional<MessageSummary> future = *acted;
  // Only whether the message leaves the list counts here, not when it would be purged.
  for (const MailOp& op : ops) {
    future = applyActionLocally(*future, op.action, now, op.snoozedUntil,
                                kDefaultTrashRetentionDays, op.tagIds.value_or(QStringList()));
    // No result means that the message would cease to exist, which counts as leaving the list.
    if (!future) break;
  }
  // The message still belongs to the list after the operations, so it stays open.
  if (future && query.matches(*future, now)) return std::nullopt;

  QSet<QString> actedIds;
  for (const MessageSummary& m : messages) actedIds.insert(m.id);
  // Read while the open message still has its place among the rows, which is why runMailOps calls
  // this before it sends.
  const QList<MessageSummary> rows = visibleMessages(scope, query);
  const auto at = std::find_if(rows.cbegin(), rows.cend(),
                               [&](const MessageSummary& m) { return m.id == *open; });
  std::optional<QString> target;
  // The next row not acted on is taken, else the nearest one before. With rows A, B, C, D and B
  // open, acting on B and C opens D, and acting on B, C and D opens A.
  if (at != rows.cend()) {
    for (auto next = at + 1; next != rows.cend() && !target; ++next)
      if (!actedIds.contains(next->id)) target = next->id;
    for (auto before = at; before != rows.cbegin() && !target;) {
      // Stepping back comes before looking, because `at` is the open message itself and the loop
      // may not read before the first row.
      --before;
      if (!actedIds.contains(before->id)) target = before->id;
    }
  }
  scope.notifier(autoAdvancedMessageProvider)->advanceTo(target);
  return CursorMove{*open, target};
}

}  // namespace

// ---- records --------------------------------------------------------------------------------

QString MailOp::toString() const {
  const auto list = [](const QStringList& items) -> QString {
    return u'[' + items.join(u", "_s) + u']';
  };
  return u"MailOp("_s + QLatin1StringView(wireName(action)) + u", "_s + list(ids) +
         u", tagIds: "_s + (tagIds ? list(*tagIds) : u"null"_s) + u", snoozedUntil: "_s +
         (snoozedUntil ? snoozedUntil->toString() : u"null"_s) + u')';
}

size_t qHash(const MailOp& op, size_t seed) {
  return hashFields(seed, op.ids, op.action, op.tagIds, op.snoozedUntil);
}

// ---- undo -----------------------------------------------------------------------------------

UndoEntryPtr UndoController::build(state::Ref&) {
  // Starts without an entry, so an undo before the first recorded action finds nothing.
  return nullptr;
}

// There is room for one entry: a new action replaces the last one, which can no longer be undone
// after that.
void UndoController::record(UndoEntryPtr entry) {
  setState(std::move(entry));
}

// Compares the pointers, so an entry recorded later by another action stays.
void UndoController::forget(const UndoEntryPtr& entry) {
  if (entry && state() == entry) setState(nullptr);
}

Future<bool> UndoController::undo() {
  // True once the inverse has been sent, even if the server refused some of the messages;
  // undoWithOutcome tells how many.
  return undoWithOutcome().then([](const UndoOutcome& outcome) { return outcome.undone; });
}

Future<UndoOutcome> UndoController::undoWithOutcome(UndoEntryPtr only) {
  auto self = this->self<UndoController>();
  const UndoEntryPtr entry = state();
  // `only` names the entry the caller means. If another has taken its place, nothing is undone and
  // the default outcome goes back.
  if (!entry || entry->ops.isEmpty() || (only && entry != only)) co_return UndoOutcome{};
  setState(nullptr);  // a second undo finds nothing
  state::Scope* scope = &self->ref().scope();
  const auto list = messageListProvider(entry->query);
  // Feeds the messages to the list as they were before the action, so their rows return without
  // waiting for the server. The list is checked on each call because it can go away between the
  // two.
  const auto putBack = [&] {
    if (!scope->exists(list)) return;
    auto controller = scope->notifier(list);
    for (const MessageSummary& m : entry->messages)
      controller->applyEvent(std::make_shared<const MessageUpdatedEvent>(m));
  };
  putBack();
  // The inverse goes out only after the action's answer, which may also have taken the
  // messages out again.
  auto answered = entry->actionAnswered;
  // runMailOps resolves this after a failed call too, so an undo does not wait forever on an
  // action that broke.
  co_await answered;
  putBack();

  auto sending = sendOps(scope, entry->query, entry->ops);
  // The error is caught as a value, so that the list can be refreshed before it is thrown on.
  const Settled<Failures> sent = co_await settled(sending);
  if (sent.error) {
    // The rows were put back on the assumption that the inverse would go through; the list has to
    // be read again now that it did not.
    if (scope->exists(list)) scope->notifier(list)->refreshQuietly();
    std::rethrow_exception(sent.error);
  }
  const Failures& failures = *sent.value;
  // A search list does not take messages back in by itself.
  if (entry->query.isSearch() && scope->exists(list)) scope->notifier(list)->refreshQuietly();
  // firstAction is the inverse's own, not the undone action's: a failed undo of archiving may say
  // "Couldn't move to inbox the message".
  co_return UndoOutcome{.undone = true,
                        .failures = int(failures.ids.size()),
                        .messages = int(entry->messages.size()),
                        .firstAction = entry->ops.first().action,
                        .firstError = failures.first};
}

Future<void> undoFromSnackBar(state::Scope& scope, QPointer<ui::Messenger> messenger,
                             UndoEntryPtr entry) {
  state::Scope* s = &scope;
  // A null entry asks for whichever action was recorded last.
  auto undoing = s->notifier(undoControllerProvider)->undoWithOutcome(entry);
  const Settled<UndoOutcome> undone = co_await settled(undoing);
  if (undone.error) {
    replaceSnack(messenger, u"Couldn't undo. "_s + describeError(undone.error));
    co_return;
  }
  // An undo that worked for all messages shows no text.
  const UndoOutcome& outcome = *undone.value;
  if (!outcome.undone) {
    // A snack bar's own action whose entry was replaced since just goes.
    if (!entry) replaceSnack(messenger, u"Nothing to undo"_s);
  } else if (outcome.failures > 0) {
    replaceSnack(messenger, partialFailureText(outcome.firstAction, outcome.failures,
                                               outcome.messages, outcome.firstError));
  }
}

// ---- texts ----------------------------------------------------------------------------------

std::optional<QString> actionAnnouncement(MessageAction action, int count,
                                          const std::optional<QString>& snoozedUntil) {
  // No text means no snack bar, though runMailOps still records the undo. Archiving one message
  // says "Archived" and three "3 messages archived", while marking one as read says nothing and
  // marking three does.
  const bool one = count == 1;
  const QString n = QString::number(count);
  const auto either = [&](const QString& single, const QString& several) -> QString {
    return one ? single : n + u' ' + several;
  };
  const auto severalOnly = [&](const QString& several) -> std::optional<QString> {
    if (one) return std::nullopt;
    return n + u' ' + several;
  };
  switch (action) {
    case MessageAction::archive:
      return either(u"Archived"_s, u"messages archived"_s);
    case MessageAction::delete_:
      return either(u"Moved to Recently deleted"_s, u"messages moved to Recently deleted"_s);
    case MessageAction::restore:
      return either(u"Restored"_s, u"messages restored"_s);
    case MessageAction::purge:
      return either(u"Deleted forever"_s, u"messages deleted forever"_s);
    case MessageAction::spam:
      return either(u"Moved to Spam"_s, u"messages moved to Spam"_s);
    case MessageAction::notSpam:
    case MessageAction::moveToInbox:
      return either(u"Moved to inbox"_s, u"messages moved to inbox"_s);
    case MessageAction::snooze:
      // The time follows both forms: "Snoozed until ..." and "3 messages snoozed until ...".
      return either(u"Snoozed"_s, u"messages snoozed"_s) +
             (snoozedUntil ? u" until "_s + *snoozedUntil : QString());
    case MessageAction::unsnooze:
      return either(u"Unsnoozed"_s, u"messages unsnoozed"_s);
    case MessageAction::addTags:
    case MessageAction::removeTags:
    case MessageAction::setTags:
      return one ? u"Tags updated"_s : u"Tags of "_s + n + u" messages updated"_s;
    case MessageAction::markRead:
      return severalOnly(u"messages marked as read"_s);
    case MessageAction::markUnread:
      return severalOnly(u"messages marked as unread"_s);
    case MessageAction::flag:
      return severalOnly(u"messages flagged"_s);
    case MessageAction::unflag:
      return severalOnly(u"messages unflagged"_s);
    case MessageAction::pin:
      return severalOnly(u"messages pinned"_s);
    case MessageAction::unpin:
      return severalOnly(u"messages unpinned"_s);
  }
  return std::nullopt;
}

QString partialFailureText(MessageAction action, int failures, int count,
                           const std::optional<ActionError>& firstError) {
  // Numbers are given only when part of the messages failed. Two of five archived in vain read
  // "Couldn't archive 2 of 5 messages", and all five "Couldn't archive the messages", followed by
  // the first reason or a full stop.
  QString object;
  if (failures == count)
    object = count == 1 ? u"the message"_s : u"the messages"_s;
  else
    object = QString::number(failures) + u" of "_s + QString::number(count) + u" messages"_s;
  return u"Couldn't "_s + _verb(action) + u' ' + object +
         (firstError ? u": "_s + firstError->message : u"."_s);
}

QString callFailureText(MessageAction action, int count, std::exception_ptr error) {
  // The call as a whole failed, so there is no share of messages to count and the text speaks of
  // all of them.
  return u"Couldn't "_s + _verb(action) + u' ' +
         (count == 1 ? u"the message"_s : u"the messages"_s) + u". "_s + describeError(error);
}

// ---- running actions ------------------------------------------------------------------------

ui::Messenger* MailContext::messenger() const {
  return ui::Messenger::of(widget.data());
}

// Walks from the widget up through its parents and says no if one that carries qpNavMounted is no
// longer mounted, though the widget itself still exists. The functions that wait for a picker or a
// dialog ask this before they act on the answer.
bool MailContext::isMounted() const {
  if (!widget) return false;
  // A page that the router removed is on its way out, with everything on it.
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->property("qpNavMounted").isValid() && !nav::isMounted(w)) return false;
  return true;
}

void showMailSnackBar(ui::Messenger* messenger, const QString& text, std::function<void()> onUndo) {
  if (!messenger) return;
  ui::SnackSpec spec{.text = text, .duration = 5s};
  // Without a callback the snack bar has no Undo button, as after a purge.
  if (onUndo) {
    spec.actionLabel = u"Undo"_s;
    spec.onAction = std::move(onUndo);
    // The undo reaches the server even when the list that acted is gone: it lives with the
    // messenger.
    spec.actionContext = messenger;
  }
  messenger->replaceSnack(std::move(spec));
}

// The result is true only if the server took every message; empty input, a refused message and a
// failed call all give false. The user has been told of the last two by then, so callers need not
// report them.
Future<bool> runMailOps(MailContext context, std::optional<QString> announcement,
                        QList<MessageSummary> messages, QList<MailOp> ops, MessageQuery query,
                        QList<MailOp> undoOps) {
  if (messages.isEmpty() || ops.isEmpty()) co_return false;
  state::Scope* scope = context.scope;
  // Guarded, because the messenger may be gone by the time the server answers.
  const QPointer<ui::Messenger> messenger = context.messenger();
  const QStringList ids = idsOf(messages);
  const QSet<QString> idSet(ids.cbegin(), ids.cend());

  const bool marksUnread = std::any_of(ops.cbegin(), ops.cend(), [](const MailOp& op) {
    return op.action == MessageAction::markUnread;
  });
  if (marksUnread) scope->notifier(autoAdvancedMessageProvider)->keepUnread(ids);
  // The reading pane lets go of the open message as it moves on; what it showed is kept until
  // the server answers, so a refusal shows it again as it was instead of loading it anew.
  state::SubscriptionBag keptOpen;
  if (const std::optional<QString> open = scope->read(selectedMessageIdProvider);
      open && idSet.contains(*open)) {
    // The callbacks do nothing: the subscriptions are there to hold on to what the pane has
    // loaded. Checking that it exists first avoids loading something just to keep it.
    if (scope->exists(messageDetailProvider(*open)))
      keptOpen += scope->listen(messageDetailProvider(*open), [](const auto&) {});
    if (scope->exists(messageThreadProvider(*open)))
      keptOpen += scope->listen(messageThreadProvider(*open), [](const auto&) {});
  }
  const std::optional<CursorMove> moved = _advanceCursor(*scope, query, messages, ops);
  // The subscriptions have to be taken before the cursor moves. If it stayed, the pane still holds
  // the message by itself and they can go.
  if (!moved) keptOpen.clear();
  const QStringList selected = scope->read(selectionProvider);
  // The selection ends only if the action covered all of it. With two messages selected, acting on
  // one of them leaves both selected.
  if (!selected.isEmpty() && std::all_of(selected.cbegin(), selected.cend(),
                                         [&](const QString& id) { return idSet.contains(id); }))
    scope->notifier(selectionProvider)->clear();

  // Its future goes into the undo entry, where an undo waits for this action to be answered.
  Promise<void> answered;
  UndoEntryPtr entry;
  if (!undoOps.isEmpty()) {
    entry =
        std::make_shared<const UndoEntry>(UndoEntry{query, undoOps, messages, answered.future()});
    // Recorded before the sending starts, so the user can undo while the server is still at work.
    scope->notifier(undoControllerProvider)->record(entry);
  }
  if (announcement && messenger) {
    std::function<void()> onUndo;
    // This snack bar undoes its own action only, never one recorded after it.
    if (entry)
      onUndo = [scope, messenger, weak = std::weak_ptr<const UndoEntry>(entry)] {
        // The snack bar does not keep the entry alive. Once no one else holds it, the click does
        // nothing; while it is held but replaced, undoWithOutcome turns it away.
        if (const UndoEntryPtr own = weak.lock())
          detach(undoFromSnackBar(*scope, messenger, own));
      };
    showMailSnackBar(messenger, *announcement, std::move(onUndo));
  }

  auto sending = sendOps(scope, query, ops);
  // A thrown error comes back as a value, because the steps below must run after a failure as
  // well.
  const Settled<Failures> sent = co_await settled(sending);
  if (sent.error) {
    // Resolved on this path too, or an undo already started would wait without end.
    answered.resolve();
    // The action did not go through, so its undo is withdrawn, unless a newer one has taken its
    // place.
    if (entry) scope->notifier(undoControllerProvider)->forget(entry);
    // The list has put the messages back: so does the reading pane, unless the user has opened
    // another message meanwhile. The one moved to would only say that the server is not there.
    if (moved && scope->read(selectedMessageIdProvider) == moved->to)
      scope->notifier(selectedMessageIdProvider)->select(moved->from);
    // A run is named after its first operation. The two that editTags may send share one verb, so
    // the text fits both.
    replaceSnack(messenger, callFailureText(ops.first().action, int(messages.size()), sent.error));
    co_return false;
  }
  const Failures& failures = *sent.value;
  // The entry stays even when some messages were refused, since the others did change and can
  // still be undone.
  answered.resolve();
  if (failures.ids.isEmpty()) co_return true;
  replaceSnack(messenger, partialFailureText(ops.first().action, int(failures.ids.size()),
                                             int(messages.size()), failures.first));
  co_return false;
}

Future<bool> runMailAction(MailContext context, MessageAction action,
                           QList<MessageSummary> messages, MessageQuery query,
                           std::optional<Timestamp> snoozedUntil) {
  const Timestamp now = Timestamp::now();
  const QList<MailOp> ops{
      MailOp{.ids = idsOf(messages), .action = action, .snoozedUntil = snoozedUntil}};
  // Worked out from the messages as they are before the action; afterwards their old place, flags
  // and snooze times could not be told.
  QList<MailOp> undoOps = undoOpsFor(messages, action, now);
  const std::optional<QString> snoozeText =
      snoozedUntil ? std::optional(formatSnoozeTimeIn(context.widget, *snoozedUntil))
                   : std::nullopt;
  // Counted here, before the messages are moved into the call below.
  auto announcement = actionAnnouncement(action, int(messages.size()), snoozeText);
  return runMailOps(std::move(context), std::move(announcement), std::move(messages), ops,
                    std::move(query), std::move(undoOps));
}

// Only messages that the action really changes get an inverse, so an undo does not alter the rest.
// Marking three as read when one already was gives a markUnread for the other two, and if all
// three were read there is nothing to undo.
QList<MailOp> undoOpsFor(const QList<MessageSummary>& messages, MessageAction action,
                         Timestamp now) {
  using A = MessageAction;
  switch (action) {
    case A::markRead:
      return opOf(messages, A::markUnread, [](const auto& m) { return !m.isRead; });
    case A::markUnread:
      return opOf(messages, A::markRead, [](const auto& m) { return m.isRead; });
    case A::flag:
      return opOf(messages, A::unflag, [](const auto& m) { return !m.isFlagged; });
    case A::unflag:
      return opOf(messages, A::flag, [](const auto& m) { return m.isFlagged; });
    case A::pin:
      return opOf(messages, A::unpin, [](const auto& m) { return !m.isPinned; });
    case A::unpin:
      return opOf(messages, A::pin, [](const auto& m) { return m.isPinned; });
    case A::addTags:
    case A::removeTags:
    case A::setTags:
      return tagUndoOps(messages);
    case A::archive:
      return moveBack(messages, Location::archive);
    case A::moveToInbox:
    case A::notSpam:
      return moveBack(messages, Location::inbox);
    case A::spam:
      return moveBack(messages, Location::junk);
    case A::delete_:
      // Restore serves messages from different places in one operation, so no grouping by location
      // is needed here.
      return opOf(messages, A::restore,
                  [](const auto& m) { return m.location != Location::trash; });
    case A::restore:
      return opOf(messages, A::delete_,
                  [](const auto& m) { return m.location == Location::trash; });
    // Both directions bring back the earlier state: the old time for a message that was snoozed,
    // none for one that was not.
    case A::snooze:
    case A::unsnooze:
      return snoozeBack(messages, now);
    // A purge has no inverse, which is why purgeMessages asks beforehand.
    case A::purge:
      break;
  }
  return {};
}

// setTags replaces a message's whole set, so messages with the same set can share an operation.
// Tags a, b on the first, b, a on the second and c on the third give two: one for the first pair
// with a, b and one for the third with c. Untagged messages form a group with an empty list, which
// clears what was added.
QList<MailOp> tagUndoOps(const QList<MessageSummary>& messages) {
  Groups<QString> groups;
  QHash<QString, QStringList> tagsOfGroup;  // the first message's tags, in its order
  for (const MessageSummary& m : messages) {
    QStringList sorted = m.tagIds;
    sorted.sort();
    // The separator keeps different sets apart: without it, "ab" with "c" and "a" with "bc" would
    // make the same key.
    const QString key = sorted.join(QChar(u'\0'));
    if (!tagsOfGroup.contains(key)) tagsOfGroup.insert(key, m.tagIds);
    groups.add(key, m.id);
  }
  QList<MailOp> ops;
  for (const auto& [key, ids] : groups.groups)
    ops.append(
        MailOp{.ids = ids, .action = MessageAction::setTags, .tagIds = tagsOfGroup.value(key)});
  return ops;
}

// ---- actions that ask first -----------------------------------------------------------------

Future<void> editTags(MailContext context, QList<MessageSummary> messages, MessageQuery query) {
  if (messages.isEmpty()) co_return;
  // Starts from the first message's tags and keeps those that each other message has too. Messages
  // with a, b and b, c leave b as common and make a and c partial.
  QSet<QString> common(messages.first().tagIds.cbegin(), messages.first().tagIds.cend());
  for (const MessageSummary& m : messages)
    common.intersect(QSet<QString>(m.tagIds.cbegin(), m.tagIds.cend()));
  // In the messages' own order, so the picker keeps it and adds the picked ones after.
  QStringList commonIds;
  QStringList partialIds;
  for (const MessageSummary& m : messages)
    for (const QString& id : m.tagIds) {
      if (common.contains(id) && !commonIds.contains(id)) commonIds.append(id);
      if (!common.contains(id) && !partialIds.contains(id)) partialIds.append(id);
    }
  const TagPicker pick = context.scope->read(tagPickerProvider);
  auto asking = pick(context.widget, commonIds, partialIds);
  const std::optional<TagPickerResult> answer = co_await asking;
  // The page may have been closed while the picker was open, and then the answer is dropped.
  if (!answer || !context.isMounted()) co_return;

  const QStringList ids = idsOf(messages);
  const QSet<QString> checked(answer->checked.cbegin(), answer->checked.cend());
  // Tags left mixed stay as they are on each message, so they are neither added nor removed.
  const QSet<QString> mixed(answer->mixed.cbegin(), answer->mixed.cend());
  QList<MailOp> ops;
  if (messages.size() == 1) {
    const QSet<QString> had(messages.first().tagIds.cbegin(), messages.first().tagIds.cend());
    // Compared as sets, so a mere change of order sends nothing.
    if (checked == had) co_return;
    ops.append(MailOp{.ids = ids, .action = MessageAction::setTags, .tagIds = answer->checked});
  } else {
    // Several messages keep the tags in which they differ, so only the changes are sent. With b
    // common and a and c partial, an answer of b and d checked and a mixed adds d and removes c.
    QStringList add = answer->checked;
    add.removeIf([&](const QString& id) { return common.contains(id); });
    // Begins with all tags the picker was given and keeps those that came back neither checked nor
    // mixed.
    QStringList remove = partialIds + commonIds;
    remove.removeIf([&](const QString& id) { return checked.contains(id) || mixed.contains(id); });
    if (!add.isEmpty())
      ops.append(MailOp{.ids = ids, .action = MessageAction::addTags, .tagIds = add});
    if (!remove.isEmpty())
      ops.append(MailOp{.ids = ids, .action = MessageAction::removeTags, .tagIds = remove});
  }
  if (ops.isEmpty()) co_return;
  // Announced as one change of tags even when it takes two operations. The undo sets each
  // message's old tags whole, which reverses both.
  auto running =
      runMailOps(context, actionAnnouncement(MessageAction::setTags, int(messages.size())),
                 messages, ops, std::move(query), tagUndoOps(messages));
  co_await running;
}

Future<void> snoozeMessages(MailContext context, QList<MessageSummary> messages,
                            MessageQuery query) {
  if (messages.isEmpty()) co_return;
  const SnoozePicker pick = context.scope->read(snoozePickerProvider);
  auto asking = pick(context.widget);
  const std::optional<Timestamp> until = co_await asking;
  // Closing the picker without a time ends it here, before anything is sent or recorded.
  if (!until || !context.isMounted()) co_return;
  auto running =
      runMailAction(context, MessageAction::snooze, std::move(messages), std::move(query), until);
  co_await running;
}

Future<void> purgeMessages(MailContext context, QList<MessageSummary> messages,
                           MessageQuery query) {
  // Taken once for the texts; an empty list leaves before a dialog can open.
  const qsizetype n = messages.size();
  if (n == 0) co_return;
  ui::DialogSpec spec;
  spec.icon = mail_icons::deleteForever;
  spec.title =
      n == 1 ? u"Delete forever?"_s : u"Delete "_s + QString::number(n) + u" messages forever?"_s;
  spec.message = (n == 1 ? u"This message is"_s : u"These messages are"_s) +
                 u" permanently deleted from your provider. This can\u2019t be undone."_s;
  spec.maxMessageWidth = 420;
  spec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                  {u"Delete forever"_s, ui::ButtonVariant::Destructive, kDeleteForever}};
  auto asking = ui::showDialog(context.widget, std::move(spec)).closed();
  const int answer = co_await asking;
  // Both the explicit answer and a page that is still there are needed, since what follows cannot
  // be undone.
  if (answer != kDeleteForever || !context.isMounted()) co_return;
  auto running =
      runMailAction(context, MessageAction::purge, std::move(messages), std::move(query));
  co_await running;
}

// ---- opening --------------------------------------------------------------------------------

void openMessage(MailContext context, const MessageSummary& message, bool fullScreen) {
  state::Scope& scope = *context.scope;
  // A draft opens for editing and leaves the selected message as it was.
  if (message.location == Location::drafts) {
    openCompose(context, ComposeMode::editDraft, message.id);
    return;
  }
  // Selected before the auto-advanced message is cleared: the view of that message reads it at
  // once on the clear only while it is still the one selected, so moving on leaves it unread.
  scope.notifier(selectedMessageIdProvider)->select(message.id);
  scope.notifier(autoAdvancedMessageProvider)->clear();
  // The reading pane of a three-pane window shows it.
  if (!fullScreen && context.widget && isThreePaneLayout(context.widget.data())) return;
  // Reached when the caller asks for the full screen or the window has no reading pane; the
  // message then gets a page of its own.
  detach(scope.read(routerProvider)->push(Routes::message(message.id)));
}

void openCompose(MailContext context, ComposeMode mode, std::optional<QString> messageId) {
  detach(context.scope->read(routerProvider)
             ->push(Routes::compose, ComposeArgs{.mode = mode, .messageId = std::move(messageId)}));
}

}  // namespace qp
