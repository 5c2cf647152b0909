/*
 * Decides what can be done with a set of messages and carries it out. commandsFor looks at where
 * the messages are and at their read, flagged, pinned and snoozed state, and returns commands in
 * menu order; bulkCommandsFor filters that list and puts it in another order. Labels, icons and
 * groups are plain lookups by command. executeCommand first tries to translate a command into a
 * MessageAction for runMailAction, and only commands without such a counterpart reach its own
 * switch.
 */
#include "features/mailbox/list_commands.h"

#include "core/providers/local_state.h"
#include "features/mailbox/mail_icons.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// Also true for an empty list; commandsFor returns before asking in that case.
bool allIn(const QList<MessageSummary>& messages, Location location) {
  return std::all_of(messages.cbegin(), messages.cend(),
                     [location](const MessageSummary& m) { return m.location == location; });
}

template <class Condition>
bool any(const QList<MessageSummary>& messages, Condition condition) {
  return std::any_of(messages.cbegin(), messages.cend(), condition);
}

// Empty for open, reply, replyAll, forward, tags, snooze, deleteForever and select, which
// executeCommand handles itself. A command added to the enum also ends up in the default here and
// does nothing until this switch or the one in executeCommand names it.
std::optional<MessageAction> actionOf(MailCommand command) {
  switch (command) {
    case MailCommand::markRead:
      return MessageAction::markRead;
    case MailCommand::markUnread:
      return MessageAction::markUnread;
    case MailCommand::flag:
      return MessageAction::flag;
    case MailCommand::unflag:
      return MessageAction::unflag;
    case MailCommand::pin:
      return MessageAction::pin;
    case MailCommand::unpin:
      return MessageAction::unpin;
    case MailCommand::unsnooze:
      return MessageAction::unsnooze;
    case MailCommand::archive:
      return MessageAction::archive;
    case MailCommand::moveToInbox:
      return MessageAction::moveToInbox;
    case MailCommand::spam:
      return MessageAction::spam;
    case MailCommand::notSpam:
      return MessageAction::notSpam;
    case MailCommand::delete_:
      return MessageAction::delete_;
    case MailCommand::restore:
      return MessageAction::restore;
    default:
      return std::nullopt;
  }
}

}  // namespace

QString commandLabel(MailCommand command) {
  // With no default case, a compiler can warn about an enumerator left out; the empty text after
  // the switch is for values outside the enum.
  switch (command) {
    case MailCommand::open:
      return u"Open"_s;
    case MailCommand::reply:
      return u"Reply"_s;
    case MailCommand::replyAll:
      return u"Reply all"_s;
    case MailCommand::forward:
      return u"Forward"_s;
    case MailCommand::markRead:
      return u"Mark as read"_s;
    case MailCommand::markUnread:
      return u"Mark as unread"_s;
    case MailCommand::flag:
      return u"Flag"_s;
    case MailCommand::unflag:
      return u"Remove flag"_s;
    case MailCommand::pin:
      return u"Pin"_s;
    case MailCommand::unpin:
      return u"Unpin"_s;
    case MailCommand::tags:
      return u"Tags\u2026"_s;
    case MailCommand::snooze:
      return u"Snooze\u2026"_s;
    case MailCommand::unsnooze:
      return u"Unsnooze"_s;
    case MailCommand::archive:
      return u"Archive"_s;
    case MailCommand::moveToInbox:
      return u"Move to inbox"_s;
    case MailCommand::spam:
      return u"Mark as spam"_s;
    case MailCommand::notSpam:
      return u"Not spam"_s;
    case MailCommand::delete_:
      return u"Delete"_s;
    case MailCommand::restore:
      return u"Restore"_s;
    case MailCommand::deleteForever:
      return u"Delete forever"_s;
    case MailCommand::select:
      return u"Select"_s;
  }
  return {};
}

ui::Icon commandIcon(MailCommand command) {
  namespace i = mail_icons;
  switch (command) {
    case MailCommand::open:
      return i::openInNew;
    case MailCommand::reply:
      return i::reply;
    case MailCommand::replyAll:
      return i::replyAll;
    case MailCommand::forward:
      return i::forward;
    case MailCommand::markRead:
      return i::markEmailRead;
    case MailCommand::markUnread:
      return i::markEmailUnread;
    // Told apart by shape, as pin and unpin are: the flag drawn as an outline, and the plain
    // outline glyph without its pole for taking it off.
    case MailCommand::flag:
      return i::flagOutline;
    case MailCommand::unflag:
      return i::outlinedFlag;
    case MailCommand::pin:
      return i::pushPinOutline;
    case MailCommand::unpin:
      return i::pushPin;
    case MailCommand::tags:
      return i::labelOutline;
    case MailCommand::snooze:
      return i::snooze;
    case MailCommand::unsnooze:
      return i::alarmOff;
    case MailCommand::archive:
      return i::archiveOutline;
    case MailCommand::moveToInbox:
      return i::moveToInbox;
    case MailCommand::spam:
      return i::report;
    case MailCommand::notSpam:
      return i::reportOff;
    case MailCommand::delete_:
      return i::deleteOutline;
    case MailCommand::restore:
      return i::restore;
    case MailCommand::deleteForever:
      return i::deleteForever;
    case MailCommand::select:
      return i::checkBox;
  }
  return ui::Icon::None;
}

int commandGroup(MailCommand command) {
  // Compares positions in the enum, so moving an enumerator can change its group. unsnooze is the
  // last to give 1, archive comes right after it and gives 2, and select lies past deleteForever
  // and gives 3.
  if (command <= MailCommand::forward) return 0;
  if (command <= MailCommand::unsnooze) return 1;
  if (command <= MailCommand::deleteForever) return 2;
  return 3;
}

bool isBulk(MailCommand command) {
  switch (command) {
    case MailCommand::open:
    case MailCommand::reply:
    case MailCommand::replyAll:
    case MailCommand::forward:
    case MailCommand::select:
      return false;
    // Whatever is not listed above counts as bulk, a command added later included, though
    // bulkCommandsFor shows it only once its order list has it too.
    default:
      return true;
  }
}

QList<MailCommand> commandsFor(const QList<MessageSummary>& messages, Timestamp now) {
  using C = MailCommand;
  if (messages.isEmpty()) return {};
  const bool single = messages.size() == 1;
  // One unread message is enough: a read and an unread one together offer only mark as read, and
  // mark as unread appears once all are read. Flag and pin below follow the same pattern.
  const bool anyUnread = any(messages, [](const auto& m) { return !m.isRead; });
  QList<C> commands;
  // Trash is settled first with a short list of its own. A mix of trash and inbox messages skips
  // this branch and is offered delete, but neither restore nor delete forever.
  if (allIn(messages, Location::trash)) {
    if (single) commands.append(C::open);
    commands.append({C::restore, C::deleteForever, anyUnread ? C::markRead : C::markUnread});
    if (single) commands.append(C::select);
    return commands;
  }
  // Both hold only when every message is in that place. A single read draft that is not flagged,
  // pinned or snoozed ends up with open, mark as unread, flag, pin, tags, delete and select.
  const bool allDrafts = allIn(messages, Location::drafts);
  const bool allJunk = allIn(messages, Location::junk);
  if (single) commands.append(C::open);
  if (single && !allDrafts) commands.append({C::reply, C::replyAll, C::forward});
  commands.append(anyUnread ? C::markRead : C::markUnread);
  commands.append(any(messages, [](const auto& m) { return !m.isFlagged; }) ? C::flag : C::unflag);
  if (!allJunk) {
    commands.append(any(messages, [](const auto& m) { return !m.isPinned; }) ? C::pin : C::unpin);
    commands.append(C::tags);
  }
  if (!allJunk && !allDrafts) commands.append(C::snooze);
  // The only use of now, so a snooze that runs out later does not change a list already returned.
  if (any(messages, [now](const auto& m) { return m.isSnoozedAt(now); }))
    commands.append(C::unsnooze);
  // Archive and move to inbox are tested separately, so one message in each place brings both.
  if (any(messages, [](const auto& m) { return m.location == Location::inbox; }))
    commands.append(C::archive);
  if (any(messages, [](const auto& m) { return m.location == Location::archive; }))
    commands.append(C::moveToInbox);
  // All junk gives not spam, all drafts gives neither, and anything else gives spam, a mix of junk
  // and inbox included.
  if (allJunk)
    commands.append(C::notSpam);
  else if (!allDrafts)
    commands.append(C::spam);
  commands.append(C::delete_);
  if (single) commands.append(C::select);
  return commands;
}

QList<MailCommand> bulkCommandsFor(const QList<MessageSummary>& messages, Timestamp now) {
  using C = MailCommand;
  // The order of the selection bar. A command missing here never shows in the bar, even if isBulk
  // accepts it.
  static const QList<C> order{C::restore, C::deleteForever, C::archive,  C::moveToInbox,
                              C::notSpam, C::delete_,       C::markRead, C::markUnread,
                              C::flag,    C::unflag,        C::pin,      C::unpin,
                              C::tags,    C::snooze,        C::unsnooze, C::spam};
  const QList<C> offered = commandsFor(messages, now);
  QList<C> bulk;
  // Two inbox messages, one unread and none flagged, pinned or snoozed, come out as archive,
  // delete, mark as read, flag, pin, tags, snooze, spam.
  for (C command : order)
    if (offered.contains(command) && isBulk(command)) bulk.append(command);
  return bulk;
}

// The arguments are taken by value because the coroutine may go on after the calling expression
// has ended, as it can when the context menu detaches it.
Future<void> executeCommand(MailContext context, MailCommand command,
                            QList<MessageSummary> messages, MessageQuery query) {
  if (messages.isEmpty()) co_return;
  // Open, reply, reply all and forward act on this message alone, however many were passed.
  const MessageSummary first = messages.first();
  // The list and the query are moved away in this branch, so nothing may read them afterwards; the
  // co_return keeps the switch below from doing so.
  if (const auto action = actionOf(command)) {
    auto running = runMailAction(context, *action, std::move(messages), std::move(query));
    co_await running;
    co_return;
  }
  switch (command) {
    case MailCommand::open:
      openMessage(context, first);
      break;
    case MailCommand::reply:
      openCompose(context, ComposeMode::reply, first.id);
      break;
    case MailCommand::replyAll:
      openCompose(context, ComposeMode::replyAll, first.id);
      break;
    case MailCommand::forward:
      openCompose(context, ComposeMode::forward, first.id);
      break;
    case MailCommand::tags: {
      auto running = editTags(context, std::move(messages), std::move(query));
      co_await running;
      break;
    }
    case MailCommand::snooze: {
      auto running = snoozeMessages(context, std::move(messages), std::move(query));
      co_await running;
      break;
    }
    case MailCommand::deleteForever: {
      auto running = purgeMessages(context, std::move(messages), std::move(query));
      co_await running;
      break;
    }
    case MailCommand::select: {
      QStringList ids;
      for (const MessageSummary& m : messages) ids.append(m.id);
      context.scope->notifier(selectionProvider)->selectAll(ids);
      break;
    }
    // No command of the present enum gets here: those not named above have already returned
    // through actionOf.
    default:
      break;
  }
}

}  // namespace qp
