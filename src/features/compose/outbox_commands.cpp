/*
 * Runs the edit, retry and discard commands for one outbox item and turns their failures into
 * snack bars. The three public commands wrap the scope and messenger in weak pointers and hand
 * over to coroutines, which test those pointers again where they use them after a wait. Edit and
 * discard both cancel the item at the outbox provider, which gives back its draft. Retry can end
 * in a conflict, and a fresh look at the outbox then tells expired content from an item that
 * changed. Ids found expired are kept in a provider that discard reads to choose its path.
 */
#include "features/compose/outbox_commands.h"

#include "core/api/api_exception.h"
#include "core/format/describe_error.h"
#include "core/providers/outbox_controller.h"
#include "core/providers/session_providers.h"
#include "core/router/route_table.h"
#include "platform/async/settled.h"
#include "platform/ui/messenger.h"

#include <QPointer>
#include <chrono>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

using ScopeRef = QPointer<state::Scope>;
using MessengerRef = QPointer<ui::Messenger>;

QSet<QString> expiredIds(state::Scope& scope) {
  return scope.read(expiredOutboxItemsProvider);
}

// Rethrowing is the way to see what type an exception_ptr holds. The pointer must not be null, so
// call this only once a failure is certain. Errors other than ApiException give no code.
std::optional<QString> apiCode(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.code();
  } catch (...) {
    return std::nullopt;
  }
}

// An empty code equals neither literal, so errors without a code fall through to the general text.
QString describe(std::exception_ptr error) {
  const auto code = apiCode(error);
  if (code == u"already_sent") return u"Too late: the message is already being sent."_s;
  if (code == u"conflict") return u"This message changed meanwhile. The outbox is up to date again."_s;
  return describeError(error);
}

// A plain snack bar waits for the one on screen; one with an action takes its place.
void snack(const MessengerRef& messenger, const QString& text) {
  if (messenger) messenger->showSnack({.text = text});
}

void actionSnack(const MessengerRef& messenger, ui::SnackSpec spec) {
  if (!messenger) return;
  spec.actionContext = messenger.data();
  messenger->replaceSnack(std::move(spec));
}

// The message is shown even when the scope is gone; only the refresh needs it.
void failed(const ScopeRef& scope, const MessengerRef& messenger, std::exception_ptr error) {
  const auto code = apiCode(error);
  // The server knows better than our copy: show its state again.
  if (scope && (code == u"conflict" || code == u"already_sent"))
    scope->notifier(outboxProvider)->refreshQuietly();
  snack(messenger, describe(error));
}

void openDraft(const ScopeRef& scope, ComposeInput draft) {
  if (!scope) return;
  scope->read(routerProvider)
      ->push(Routes::compose, ComposeArgs{.mode = ComposeMode::newMessage, .prefill = std::move(draft)})
      .detach();
}

// The draft that cancel returns is dropped here, so no Edit is offered afterwards. A failure only
// shows its text and, unlike in failed(), does not refresh the outbox.
Future<bool> discardExpired(ScopeRef scope, MessengerRef messenger, OutboxItem item) {
  if (!scope) co_return false;
  auto cancelling = scope->notifier(outboxProvider)->cancel(item.id);
  try {
    co_await cancelling;
  } catch (...) {
    snack(messenger, describe(std::current_exception()));
    co_return false;
  }
  if (messenger) {
    // The offer to discard can still be on screen for its 10 seconds. A plain snack bar would wait
    // behind it, so it is taken down first.
    messenger->hideCurrentSnack();
    snack(messenger, u"“"_s + outboxSubject(item) + u"” was discarded."_s);
  }
  co_return true;
}

void offerDiscard(const ScopeRef& scope, const MessengerRef& messenger, const OutboxItem& item) {
  if (!messenger) return;
  // The action keeps to the scope, not to the row that started the retry.
  actionSnack(messenger, {.text = QString::fromUtf16(kExpiredOutboxText),
                          .actionLabel = u"Discard"_s,
                          .onAction = [scope, messenger, item] {
                            discardExpired(scope, messenger, item).detach();
                          },
                          .duration = std::chrono::seconds(10)});
}

// Expired when the server, asked again, still holds the item as failed.
Future<bool> hasExpired(ScopeRef scope, QString id) {
  // A failed refresh, a scope that is gone or an item no longer listed all count as not expired.
  // The caller then reports the original error instead of offering to discard.
  if (!scope) co_return false;
  auto outbox = scope->notifier(outboxProvider);
  auto refreshing = outbox->refresh();
  try {
    co_await refreshing;
  } catch (...) {
    co_return false;
  }
  // The scope may have gone while the refresh was awaited, so the earlier test no longer holds.
  if (!scope) co_return false;
  const auto value = scope->read(outboxProvider);
  if (const QList<OutboxItem>* items = value.current()) {
    for (const OutboxItem& i : *items)
      if (i.id == id) co_return i.status == OutboxStatus::failed;
  }
  co_return false;
}

// Compose opens only after the cancel has succeeded, since the draft to open is its result. When
// the cancel fails, nothing opens and the error is shown.
Future<bool> edit(ScopeRef scope, MessengerRef messenger, OutboxItem item) {
  if (!scope) co_return false;
  auto cancelling = scope->notifier(outboxProvider)->cancel(item.id);
  std::optional<ComposeInput> draft;
  try {
    draft = co_await cancelling;
  } catch (...) {
    failed(scope, messenger, std::current_exception());
    co_return false;
  }
  openDraft(scope, std::move(*draft));
  co_return true;
}

Future<bool> retry(ScopeRef scope, MessengerRef messenger, OutboxItem item) {
  if (!scope) co_return false;
  auto retrying = scope->notifier(outboxProvider)->retry(item.id);
  // C++ does not allow co_await inside a catch block, and a conflict needs another wait below. The
  // failure is therefore taken out as a value.
  const std::exception_ptr error = (co_await settled(retrying)).error;
  if (!error) {
    snack(messenger, u"Sending “"_s + outboxSubject(item) + u"” again…"_s);
    co_return true;
  }
  // A conflict can mean expired content or an item that changed meanwhile. If the refreshed outbox
  // still lists it as failed, it is taken as expired; otherwise the error goes on to failed()
  // below.
  if (apiCode(error) == u"conflict") {
    auto checking = hasExpired(scope, item.id);
    const bool expired = co_await checking;
    if (expired && scope) {
      // Marking comes before the offer, so a discard from the row also takes the expired path,
      // even if the snack bar is ignored.
      scope->notifier(expiredOutboxItemsProvider)->add(item.id);
      offerDiscard(scope, messenger, item);
      co_return false;
    }
  }
  failed(scope, messenger, error);
  co_return false;
}

Future<bool> discard(ScopeRef scope, MessengerRef messenger, OutboxItem item) {
  if (!scope) co_return false;
  if (expiredIds(*scope).contains(item.id)) {
    auto discarding = discardExpired(scope, messenger, item);
    co_return co_await discarding;
  }
  auto cancelling = scope->notifier(outboxProvider)->cancel(item.id);
  std::optional<ComposeInput> draft;
  try {
    draft = co_await cancelling;
  } catch (...) {
    failed(scope, messenger, std::current_exception());
    co_return false;
  }
  // The action holds its own copy of the draft, because the item has already left the outbox when
  // Edit is pressed.
  actionSnack(messenger, {.text = u"“"_s + outboxSubject(item) + u"” will not be sent."_s,
                          .actionLabel = u"Edit"_s,
                          .onAction = [scope, draft = *draft] { openDraft(scope, draft); },
                          .duration = std::chrono::seconds(8)});
  co_return true;
}

}  // namespace

QSet<QString> ExpiredOutboxItems::build(state::Ref& ref) {
  ref.watch(sessionProvider);  // a new session starts with none
  return {};
}

// Works on a copy and sets it as the new state. Adding an id twice leaves the set as it was.
QSet<QString> ExpiredOutboxItems::add(const QString& id) {
  QSet<QString> next = state();
  next.insert(id);
  setState(next);
  return next;
}

QString outboxSubject(const OutboxItem& item) {
  const QString subject = item.subject.trimmed();
  return subject.isEmpty() ? u"(no subject)"_s : subject;
}

QString sendErrorOf(const OutboxItem& item) {
  const QString error = item.error.value_or(QString()).trimmed();
  return error.isEmpty() ? u"The message could not be sent."_s : error;
}

bool mayHaveBeenDelivered(const OutboxItem& item) {
  // Only the start of the trimmed text counts, in any case: " Interrupted by restart" matches,
  // "Send interrupted" does not.
  return item.error && item.error->trimmed().toLower().startsWith(u"interrupted"_s);
}

QString sendFailureText(const OutboxItem& item) {
  return u"Couldn’t send “"_s + outboxSubject(item) + u"”: "_s + sendErrorOf(item);
}

Future<bool> editOutboxItem(state::Scope& scope, ui::Messenger* messenger, OutboxItem item) {
  // The reference and the raw pointer become QPointers in this call, so the coroutine can notice
  // when either object is destroyed during a wait. A null messenger is allowed and only silences
  // the snack bars.
  return edit(&scope, messenger, std::move(item));
}

Future<bool> retryOutboxItem(state::Scope& scope, ui::Messenger* messenger, OutboxItem item) {
  return retry(&scope, messenger, std::move(item));
}

Future<bool> discardOutboxItem(state::Scope& scope, ui::Messenger* messenger, OutboxItem item) {
  return discard(&scope, messenger, std::move(item));
}

}  // namespace qp
