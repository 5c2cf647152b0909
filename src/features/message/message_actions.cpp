/*
 * Decides which commands a message offers and carries them out. runMessageCommand() starts one
 * helper per command; helpers that need an answer ask first, and those that change the message go
 * through act() and serverAction() to performMessageAction(). That one shows the expected result
 * in the loaded lists, sends the request, then corrects the lists from the server's answer or puts
 * the old state back. Because this work waits on dialogs and requests, the helpers hold scope,
 * messenger and calling widget as QPointers, which turn null when their object dies.
 */
#include "features/message/message_actions.h"

#include "core/files/mail_platform.h"
#include "core/models/compose_rules.h"
#include "core/format/describe_error.h"
#include "core/format/time_texts.h"
#include "core/pickers/tag_picker.h"
#include "core/pickers/time_pickers.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/counts_controller.h"
#include "core/providers/kept_message.h"
#include "core/providers/local_message_events.h"
#include "core/providers/message_list_controller.h"
#include "core/providers/session_providers.h"
#include "core/providers/settings_controller.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "platform/async/exception_message.h"
#include "platform/async/settled.h"
#include "platform/os/clock_settings.h"
#include "platform/router/route.h"
#include "platform/router/router.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp {

namespace {

using ui::kCancel;
using ui::kConfirm;

using Messenger = QPointer<ui::Messenger>;
// Answers can arrive while the program ends and the scope is already gone.
using ScopeRef = QPointer<state::Scope>;

int retentionDays(state::Scope& scope) {
  const auto settings = scope.peek(settingsProvider);
  if (settings && settings->current()) return settings->current()->trashRetentionDays;
  return kDefaultTrashRetentionDays;
}

// The widget is shown and its page has not been left.
bool isOnScreen(const QPointer<QWidget>& widget) {
  // Visibility alone does not settle it: the widget and each ancestor that carries the property
  // must still be mounted. Only the presence of the property is tested, not its value; where none
  // carries it, being visible is enough.
  if (!widget || !widget->isVisible()) return false;
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->property("qpNavMounted").isValid() && !nav::isMounted(w)) return false;
  return true;
}

void replaceSnack(const Messenger& messenger, const QString& text) {
  if (messenger) messenger->replaceSnack(ui::SnackSpec{.text = text, .duration = 4s});
}

// Waits until the snack bar on screen has gone.
void queueSnack(const Messenger& messenger, const QString& text) {
  if (messenger) messenger->showSnack(ui::SnackSpec{.text = text, .duration = 4s});
}

QString placeName(Location location) {
  switch (location) {
    case Location::inbox:
      return u"Inbox"_s;
    case Location::archive:
      return u"Archive"_s;
    case Location::sent:
      return u"Sent"_s;
    case Location::drafts:
      return u"Drafts"_s;
    case Location::junk:
      return u"Spam"_s;
    case Location::trash:
      return u"Recently deleted"_s;
  }
  return {};
}

struct Outcome {
  std::optional<MessageSummary> message;  // as the server returned it
  bool ok = false;
};

// One server action of a command; a failure replaces the snack bar with its text.
Future<Outcome> serverAction(ScopeRef scope, Messenger messenger, MessageSummary message,
                             MessageAction action, MessageActionOptions options) {
  // With the scope gone nothing is sent or shown, and act() stays silent too because ok is false.
  if (!scope) co_return Outcome{};
  auto running = performMessageAction(*scope, {message}, action, std::move(options));
  const Settled<QList<ActionResult>> ran = co_await settled(running);
  if (ran.error) {
    replaceSnack(messenger, describeActionError(ran.error));
    co_return Outcome{};
  }
  const QList<ActionResult>& results = *ran.value;
  // One message went out, so the first result is the one wanted. While the scope lives, a refusal
  // arrives above as an error, since performMessageAction() throws for it.
  co_return Outcome{.message = results.isEmpty() ? std::nullopt : results.first().message,
                    .ok = true};
}

// The command's text, with Undo when it has one and the server returned the message: then it
// stays until acted on, dismissed or replaced.
void notify(ScopeRef scope, const Messenger& messenger, const QString& text,
            const Outcome& outcome, std::optional<MessageAction> undo) {
  if (!messenger) return;
  ui::SnackSpec spec{.text = text, .duration = 4s};
  // Undo acts on the summary the server returned, which is the state after the action, so without
  // one no Undo is offered.
  if (undo && outcome.message) {
    spec.actionLabel = u"Undo"_s;
    spec.duration = std::nullopt;
    // Lives with the messenger: the undo still runs after the message view closed.
    spec.actionContext = messenger.data();
    spec.onAction = [scope, messenger, message = *outcome.message, action = *undo] {
      // Calls serverAction() and not act(), so an undo that succeeds shows no text and offers no
      // Undo of its own; a failure still gets its snack bar. Nobody waits for the result, hence
      // detach().
      if (scope) serverAction(scope, messenger, message, action, {}).detach();
    };
  }
  messenger->replaceSnack(std::move(spec));
}

// Runs the action and shows its text on success.
Future<void> act(ScopeRef scope, Messenger messenger, MessageSummary message,
                 MessageAction action, MessageActionOptions options,
                 std::optional<QString> text, std::optional<MessageAction> undo = std::nullopt) {
  auto running = serverAction(scope, messenger, message, action, std::move(options));
  const Outcome outcome = co_await running;
  if (outcome.ok && text) notify(scope, messenger, *text, outcome, undo);
}

// A web page is preferred and a mailto address is the fallback. `detail` is taken by value, so the
// reference to its summary below stays good across the waits.
Future<void> unsubscribe(QPointer<QWidget> context, ScopeRef scope, Messenger messenger,
                         MessageDetail detail) {
  if (!detail.unsubscribe || !isOnScreen(context)) co_return;
  const MessageSummary& message = detail.summary;
  const QString sender = message.from ? message.from->displayName() : u"this sender"_s;
  const QUrl web(detail.unsubscribe->url.value_or(QString()), QUrl::TolerantMode);
  const QString scheme = web.scheme().toLower();
  // Only http and https go to the browser. Any other scheme drops through to the mailto address,
  // as does a missing link.
  if (web.isValid() && (scheme == u"https" || scheme == u"http")) {
    ui::DialogSpec spec;
    spec.title = u"Unsubscribe from "_s + sender + u'?';
    spec.message = u"The unsubscribe page of "_s + web.host() + u" opens in your browser."_s;
    spec.maxMessageWidth = 420;
    spec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                    {u"Open page"_s, ui::ButtonVariant::Filled, kConfirm}};
    auto asking = ui::showDialog(context, std::move(spec)).closed();
    const int answer = co_await asking;
    // The page may have been left, or the program be closing, while the dialog was open; then the
    // answer is dropped.
    if (answer != kConfirm || !isOnScreen(context) || !scope) co_return;
    auto opening = scope->read(mailPlatformProvider)->openExternally(web);
    const bool opened = co_await opening;
    if (!opened) queueSnack(messenger, u"No app can open this link."_s);
    co_return;
  }
  const QString written = detail.unsubscribe->mailto.value_or(QString()).trimmed();
  const QUrl mail(written, QUrl::TolerantMode);
  if (!mail.isValid() || mail.scheme().toLower() != u"mailto") co_return;
  ComposeInput input = composeInputFromMailto(written);
  // The new mail starts in the message's own account and gets a subject here only where the link
  // gave none. It is opened prefilled, not sent.
  input.accountId = message.accountId;
  if (input.subject.isEmpty()) input.subject = u"Unsubscribe"_s;
  auto composing =
      openCompose(*scope, ComposeArgs{.mode = ComposeMode::newMessage, .prefill = input});
  co_await composing;
}

Future<void> downloadEml(ScopeRef scope, QPointer<QWidget> context, Messenger messenger,
                         QString id) {
  std::exception_ptr error;
  // Reading the API provider is inside the try as well, so being signed out ends in the same snack
  // bar as a failed download.
  try {
    auto api = scope->read(apiProvider);
    auto downloading = api->downloadRaw(id);
    const Download download = co_await downloading;
    if (!scope) co_return;
    auto saving = scope->read(mailPlatformProvider)->save(download, context);
    const std::optional<QString> saved = co_await saving;
    if (saved) queueSnack(messenger, u"Saved "_s + download.filename);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) queueSnack(messenger, describeError(error));
}

Future<void> editTags(QPointer<QWidget> context, ScopeRef scope, Messenger messenger,
                      MessageSummary message) {
  const QSet<QString> had(message.tagIds.cbegin(), message.tagIds.cend());
  auto asking = showTagPicker(context, *scope, message.tagIds);
  // The tags kept in their places, then the ones added in the order picked.
  const std::optional<QStringList> chosen = co_await asking;
  // Compared as sets, so the same tags in another order send nothing. No value means no choice was
  // made, while an empty list on a tagged message differs from `had` and takes all its tags off.
  if (!chosen || QSet<QString>(chosen->cbegin(), chosen->cend()) == had || !scope) co_return;
  auto running =
      act(scope, messenger, message, MessageAction::setTags, {.tagIds = *chosen}, std::nullopt);
  co_await running;
}

Future<void> snooze(QPointer<QWidget> context, ScopeRef scope, Messenger messenger,
                    MessageSummary message, std::function<void()> leave, QString locale,
                    bool use24Hour) {
  auto asking = showSnoozePicker(context);
  const std::optional<Timestamp> until = co_await asking;
  if (!until || !scope) co_return;
  const QString text =
      u"Snoozed until "_s + formatFullDateTime(until->toLocalDateTime(), locale, use24Hour);
  auto running = act(scope, messenger, message, MessageAction::snooze,
                     {.snoozedUntil = until, .onApplied = leave}, text, MessageAction::unsnooze);
  co_await running;
}

Future<void> purge(QPointer<QWidget> context, ScopeRef scope, Messenger messenger,
                   MessageSummary message, std::function<void()> leave, bool draft) {
  if (!isOnScreen(context)) co_return;
  auto asking =
      draft ? confirmDestructive(context, u"Discard"_s,
                                 u"The draft is deleted from your mail account."_s,
                                 u"Discard this draft?"_s)
            : confirmDestructive(context, u"Delete forever"_s,
                                 u"The message is permanently deleted from your mail account. "
                                 u"This can\u2019t be undone."_s,
                                 u"Delete forever?"_s);
  const bool confirmed = co_await asking;
  // Once confirmed, the purge goes on even if the page has been left meanwhile; only a missing
  // scope stops it. No undo action is passed, so the text comes without Undo.
  if (!confirmed || !scope) co_return;
  auto running = act(scope, messenger, message, MessageAction::purge, {.onApplied = leave},
                     draft ? u"Draft discarded"_s : u"Deleted forever"_s);
  co_await running;
}

}  // namespace

// ---- records and texts ----------------------------------------------------------------------

MessageActionException::MessageActionException(QList<ActionResult> refused)
    : std::runtime_error([&] {
        // The list must not be empty. The base class is initialised before the members, so this
        // reads `refused` before the move into refused_ empties it. Of several refusals only the
        // first gives the text; the others are reached through the stored list.
        const ActionResult& first = refused.first();
        return (first.error ? first.error->message : u"The server rejected the change."_s)
            .toStdString();
      }()),
      refused_(std::move(refused)) {}

QString MessageActionException::message() const {
  return QString::fromStdString(what());
}

QString describeActionError(std::exception_ptr error) {
  // The type inside an exception_ptr can only be found by throwing and catching it. `error` must
  // not be null, which rethrow_exception() does not allow.
  try {
    std::rethrow_exception(error);
  } catch (const MessageActionException& e) {
    return e.message();
  } catch (...) {
  }
  return describeError(error);
}

// The addresses are lower-cased, so a lookup has to lower-case its address too. Without accounts
// the set is empty.
QSet<QString> ownEmailsOf(const std::optional<QList<Account>>& accounts) {
  QSet<QString> own;
  if (accounts)
    for (const Account& a : *accounts) own.insert(a.email.toLower());
  return own;
}

// The order is part of the result, because a bar fills its inline places from the front. With 4
// places, an inbox message that allows Reply all shows Reply, Reply all, Forward and Archive,
// unless the caller reorders with phoneOrder().
QList<MessageCommand> commandsFor(const MessageDetail& detail, const QSet<QString>& ownEmails,
                                  Timestamp now) {
  using C = MessageCommand;
  const MessageSummary& m = detail.summary;
  const C snoozing = m.isSnoozedAt(now) ? C::unsnooze : C::snooze;
  QList<C> replies{C::reply};
  if (hasReplyAllRecipients(detail, ownEmails)) replies.append(C::replyAll);
  replies.append(C::forward);
  switch (m.location) {
    case Location::inbox:
    case Location::archive: {
      QList<C> list = replies;
      list << (m.location == Location::inbox ? C::archive : C::moveToInbox) << C::delete_
           << snoozing << C::tags << C::toggleFlag << C::togglePin << C::markUnread << C::spam
           << C::downloadEml;
      if (detail.unsubscribe) list << C::unsubscribe;
      return list;
    }
    case Location::sent:
      return replies + QList<C>{C::delete_, snoozing, C::tags, C::toggleFlag, C::togglePin,
                                C::markUnread, C::downloadEml};
    case Location::drafts:
      return {C::editDraft, C::discardDraft, C::tags, C::downloadEml};
    case Location::junk:
      return {C::notSpam, C::delete_, C::forward, C::markUnread, C::downloadEml};
    case Location::trash:
      return {C::restore, C::deleteForever, C::forward, C::downloadEml};
  }
  return {};
}

// ---- the action -----------------------------------------------------------------------------

QList<MessageQuery> loadedMessageLists(state::Scope& scope) {
  // The known queries are built and each is looked up: the inbox, each view, each tag within all
  // mail and each account's inbox. A list with another query is not found, so a new kind of list
  // must be added here to receive changes. With 2 tags and 2 accounts there are 4 candidates
  // beyond the views.
  QList<MessageQuery> candidates{MessageQuery{.view = MailView::inbox}};
  const auto add = [&](const MessageQuery& q) {
    if (!candidates.contains(q)) candidates.append(q);
  };
  // Relies on the MailView values running from 0 without gaps, in step with the names. The plain
  // inbox comes round again here and is dropped as a duplicate.
  for (std::size_t i = 0; i < EnumInfo<MailView>::names.size(); ++i)
    add(MessageQuery{.view = static_cast<MailView>(i)});
  if (const auto tags = scope.peek(tagsProvider); tags && tags->current())
    for (const Tag& tag : *tags->current())
      add(MessageQuery{.view = MailView::all, .tagId = tag.id});
  if (const auto accounts = scope.peek(accountsProvider); accounts && accounts->current())
    for (const Account& account : *accounts->current())
      add(MessageQuery{.view = MailView::inbox, .accountIds = {account.id}});
  QList<MessageQuery> held;
  for (const MessageQuery& q : candidates)
    if (scope.exists(messageListProvider(q))) held.append(q);
  return held;
}

// `before` only supplies the id for a deletion. Passing the old summary as `after` too is how a
// failed change is put back.
void publishMessageChange(state::Scope& scope, const MessageSummary& before,
                          const std::optional<MessageSummary>& after) {
  const ServerEventPtr event =
      after ? ServerEventPtr(std::make_shared<const MessageUpdatedEvent>(*after))
            : ServerEventPtr(std::make_shared<const MessageDeletedEvent>(before.id));
  for (const MessageQuery& q : loadedMessageLists(scope))
    scope.notifier(messageListProvider(q))->applyEvent(event);
  scope.read(localMessageEventsProvider)->publish(event);
}

// Works optimistically: the local result is shown first and the answer then confirms, corrects or
// reverts it. While the scope lives, this throws when the whole request fails or any message is
// refused, after putting the lists right. Past the wait use `s` and not `scope`, which may be gone
// by then.
Future<QList<ActionResult>> performMessageAction(state::Scope& scope,
                                                 QList<MessageSummary> messages,
                                                 MessageAction action,
                                                 MessageActionOptions options) {
  if (messages.isEmpty()) co_return QList<ActionResult>();
  const ScopeRef s(&scope);
  auto api = s->read(apiProvider);  // signed out: fails before anything is shown
  const Timestamp now = Timestamp::now();
  const int retention = retentionDays(*s);
  const QStringList tags = options.tagIds.value_or(QStringList());
  QHash<QString, MessageSummary> before;
  QStringList ids;
  for (const MessageSummary& m : messages) {
    before.insert(m.id, m);  // the later of equal ids wins
    ids.append(m.id);
  }
  for (const MessageSummary& m : messages)
    publishMessageChange(*s, m,
                         applyActionLocally(m, action, now, options.snoozedUntil, retention, tags));
  // Runs after the lists have changed and before the request is sent, so a page can close at once.
  // It is not taken back if the server refuses later.
  if (options.onApplied) options.onApplied();

  auto sending = api->performAction(ids, action, options.tagIds, options.snoozedUntil);
  Settled<QList<ActionResult>> answer = co_await settled(sending);
  // Without a scope there are no lists to correct, so the bare answer is passed on. Refusals are
  // not turned into an exception on this path; they stay in the results.
  if (!s) {
    if (answer.error) std::rethrow_exception(answer.error);
    co_return std::move(*answer.value);
  }
  if (answer.error) {
    for (const MessageSummary& m : messages) publishMessageChange(*s, m, m);
    std::rethrow_exception(answer.error);
  }
  QList<ActionResult> results = std::move(*answer.value);
  QList<ActionResult> refused;
  for (const ActionResult& result : results) {
    // Results are matched by id, so their order does not matter, and one for an id that was not
    // sent is passed over.
    const auto sent = before.constFind(result.id);
    if (sent == before.constEnd()) continue;
    // Say a, b and c are sent and b is refused: a and c take the server's version, b returns to
    // its old state, and the exception at the end carries only the result of b.
    if (!result.ok) {
      publishMessageChange(*s, *sent, *sent);
      refused.append(result);
    } else if (result.message) {
      publishMessageChange(*s, *sent, result.message);
    } else if (action == MessageAction::purge) {
      publishMessageChange(*s, *sent, std::nullopt);
    }
    // Any other answer without a message keeps the local guess: only a purge makes it gone.
  }
  // Comes before the throw, since part of a refused batch may have gone through and changed the
  // counts.
  s->notifier(countsProvider)->scheduleRefresh();
  if (!refused.isEmpty()) throw MessageActionException(refused);
  co_return results;
}

bool readsWhenShown(const MessageSummary& message) {
  return !message.isRead && message.location != Location::drafts;
}

// Marks the opened message and the others passed with it in one request. `openedId` only serves to
// keep that message in its lists; if it is already read it is filtered out and nothing is kept.
Future<void> markOpenedRead(state::Scope& scope, QString openedId, QList<MessageSummary> messages) {
  messages.removeIf([](const MessageSummary& m) { return !readsWhenShown(m); });
  if (messages.isEmpty()) co_return;
  for (const MessageSummary& m : messages) {
    if (m.id != openedId) continue;
    const MessageSummary read = m.copyWith({.isRead = true});
    const Timestamp now = Timestamp::now();
    QList<MessageQuery> leaving;
    for (const MessageQuery& query : loadedMessageLists(scope)) {
      // Looks for lists the message would drop out of once read, such as a filter on unread mail.
      // A list counts only if it holds the message now.
      if (query.matches(read, now)) continue;
      const auto list = scope.peek(messageListProvider(query));
      const MessageListState* state = list ? list->current() : nullptr;
      if (!state) continue;
      for (const MessageSummary& item : state->items)
        if (item.id == openedId) {
          leaving.append(query);
          break;
        }
    }
    // Before the read is shown, so a list of unread mail keeps showing the open message.
    scope.notifier(keptMessageProvider)->keep(read, leaving);
    break;
  }
  auto marking = performMessageAction(scope, messages, MessageAction::markRead);
  try {
    co_await marking;
  } catch (...) {
    // The reading is marked automatically, so a failure is logged and not shown to the user.
    qDebug().noquote() << u"Quillpost: marking as read failed ("_s +
                              exceptionMessage(std::current_exception()) + u")"_s;
  }
}

// ---- dialogs and pages ----------------------------------------------------------------------

Future<bool> confirmDestructive(QWidget* context, const QString& confirmLabel,
                                const QString& body, const QString& title) {
  // Not a coroutine: the texts are copied into the spec before it returns, so the references need
  // not last until the user answers. Any answer but kConfirm counts as no.
  ui::DialogSpec spec;
  spec.title = title;
  spec.message = body;
  spec.maxMessageWidth = 420;
  spec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                  {confirmLabel, ui::ButtonVariant::Destructive, kConfirm}};
  return ui::showDialog(context, std::move(spec)).closed().then([](int answer) {
    return answer == kConfirm;
  });
}

Future<void> openCompose(state::Scope& scope, ComposeArgs args) {
  // The frame must not hold the router while it waits: the router holds the wait.
  auto pushing = scope.read(routerProvider)->push(Routes::compose, std::move(args));
  co_await pushing;
}

void leaveRoute(state::Scope& scope) {
  auto router = scope.read(routerProvider);
  // A page with nothing beneath it cannot be popped, so the inbox takes its place.
  if (router->canPop())
    router->pop();
  else
    router->go(Routes::inbox);
}

// ---- commands -------------------------------------------------------------------------------

Future<void> runMessageCommand(QWidget* context, state::Scope& scope, MessageDetail detail,
                               MessageCommand command, std::function<void()> leave) {
  using C = MessageCommand;
  using A = MessageAction;
  // The plain reference and pointer become guarded ones before the first wait, and the messenger
  // is looked up while the widget still exists. Locale and clock format are also read here, for
  // the text that snooze() builds after its picker closes.
  const ScopeRef s(&scope);
  const QPointer<QWidget> caller(context);
  const Messenger messenger(ui::Messenger::of(context));
  const QString locale = dateLocale();
  const bool use24Hour = clockSettings().use24Hour();
  const MessageSummary m = detail.summary;
  const auto compose = [&](ComposeMode mode) {
    return openCompose(*s, ComposeArgs{.mode = mode, .messageId = m.id});
  };
  // For the commands that also leave the message: archive, delete, spam and mark as unread. Snooze
  // and the two purges pass `leave` on themselves, so it runs only after the user has chosen or
  // confirmed.
  const MessageActionOptions leaving{.onApplied = leave};

  Future<void> running = ready();
  switch (command) {
    case C::reply:
      running = compose(ComposeMode::reply);
      break;
    case C::replyAll:
      running = compose(ComposeMode::replyAll);
      break;
    case C::forward:
      running = compose(ComposeMode::forward);
      break;
    case C::editDraft:
      running = compose(ComposeMode::editDraft);
      break;
    case C::archive:
      // The last argument is the action that reverses this one. Commands that pass a text without
      // it show that text for 4 seconds, with no Undo.
      running = act(s, messenger, m, A::archive, leaving, u"Archived"_s, A::moveToInbox);
      break;
    case C::moveToInbox:
      running = act(s, messenger, m, A::moveToInbox, {}, u"Moved to inbox"_s);
      break;
    case C::restore: {
      const auto place = detail.restoreLocation;
      // The place is named only when it is known and not the inbox: Location::archive gives
      // "Restored to Archive", the inbox or no place gives "Restored".
      running = act(s, messenger, m, A::restore, {},
                    place && *place != Location::inbox ? u"Restored to "_s + placeName(*place)
                                                       : u"Restored"_s);
      break;
    }
    case C::notSpam:
      running = act(s, messenger, m, A::notSpam, {}, u"Moved to inbox"_s);
      break;
    case C::delete_:
      running = act(s, messenger, m, A::delete_, leaving, u"Moved to Recently deleted"_s,
                    A::restore);
      break;
    case C::discardDraft:
      running = purge(caller, s, messenger, m, leave, true);
      break;
    case C::deleteForever:
      running = purge(caller, s, messenger, m, leave, false);
      break;
    case C::spam:
      running = act(s, messenger, m, A::spam, leaving, u"Moved to Spam"_s, A::notSpam);
      break;
    case C::toggleFlag:
      running = act(s, messenger, m, m.isFlagged ? A::unflag : A::flag, {}, std::nullopt);
      break;
    case C::togglePin:
      running = act(s, messenger, m, m.isPinned ? A::unpin : A::pin, {}, std::nullopt);
      break;
    case C::tags:
      running = editTags(caller, s, messenger, m);
      break;
    case C::snooze:
      running = snooze(caller, s, messenger, m, leave, locale, use24Hour);
      break;
    case C::unsnooze:
      running = act(s, messenger, m, A::unsnooze, {}, u"Unsnoozed"_s);
      break;
    case C::markUnread:
      // A pending automatic mark-read of a message moved on to must not undo this.
      s->notifier(autoAdvancedMessageProvider)->keepUnread({m.id});
      running = act(s, messenger, m, A::markUnread, leaving, std::nullopt);
      break;
    case C::downloadEml:
      running = downloadEml(s, caller, messenger, m.id);
      break;
    case C::unsubscribe:
      running = unsubscribe(caller, s, messenger, detail);
      break;
  }
  try {
    co_await running;
  } catch (...) {
    // The steps report to the user themselves; what is left is a fault to log.
    qDebug().noquote() << u"Quillpost: message command failed ("_s +
                              describeError(std::current_exception()) + u')';
  }
}

}  // namespace qp
