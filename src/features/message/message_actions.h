#pragma once

// The commands of one open message and the optimistic action behind most of them: shown at once
// on every loaded list and on the local change stream, then sent, then the server's copy of each
// message, or the message as it was where the server refused it.
//
//   for (qp::MessageCommand c : qp::commandsFor(detail, qp::ownEmailsOf(accounts))) addButton(c);
//   qp::runMessageCommand(this, scope, detail, qp::MessageCommand::archive, close).detach();
//   auto marking = qp::performMessageAction(scope, {summary}, qp::MessageAction::markRead);

#include "core/models/account.h"
#include "core/models/compose_rules.h"
#include "core/models/message.h"
#include "core/models/message_actions.h"
#include "core/models/message_query.h"
#include "core/router/routes.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

namespace qp {

enum class MessageCommand {
  reply,
  replyAll,
  forward,
  editDraft,
  archive,
  moveToInbox,
  restore,
  notSpam,
  delete_,
  discardDraft,
  deleteForever,
  spam,
  toggleFlag,
  togglePin,
  tags,
  snooze,
  unsnooze,
  markUnread,
  downloadEml,
  unsubscribe,
};

// The server refused the action for at least one message; the refusals in the server's order.
class MessageActionException final : public std::runtime_error {
 public:
  explicit MessageActionException(QList<ActionResult> refused);
  const QList<ActionResult>& refused() const { return refused_; }
  QString message() const;

 private:
  QList<ActionResult> refused_;
};

// The lower-cased addresses of the user's accounts (none for none).
QSet<QString> ownEmailsOf(const std::optional<QList<Account>>& accounts);

// The commands of the message, in display order, by its place.
QList<MessageCommand> commandsFor(const MessageDetail& detail, const QSet<QString>& ownEmails,
                                  Timestamp now = Timestamp::now());

// Carries out `command` for the message of `detail`, with any dialog or picker it needs, and
// completes when that has ended; `leave` closes the message where the command takes it away.
// Failures are shown in a snack bar; never fails.
Future<void> runMessageCommand(QWidget* context, state::Scope& scope, MessageDetail detail,
                               MessageCommand command, std::function<void()> leave = {});

struct MessageActionOptions {
  std::optional<QStringList> tagIds;
  std::optional<Timestamp> snoozedUntil;
  std::function<void()> onApplied;  // once the local change is shown, before the call
};

// The action on `messages`, shown at once and sent. Answers the server's results; fails with
// MessageActionException when some were refused, or with the call's own failure (everything is
// then put back).
Future<QList<ActionResult>> performMessageAction(state::Scope& scope,
                                                 QList<MessageSummary> messages,
                                                 MessageAction action,
                                                 MessageActionOptions options = {});

// Whether showing the message marks it read: it is unread and not a draft.
bool readsWhenShown(const MessageSummary& message);

// Marks read those of `messages` that showing them reads, as the message view does once they
// are on screen. The opened message stays in the loaded lists it leaves by being read (a list of
// unread mail keeps showing it) while it is the selected one. A failure puts the messages back
// unread and is only logged: never fails.
Future<void> markOpenedRead(state::Scope& scope, QString openedId, QList<MessageSummary> messages);

// Applies the change to every loaded list, then publishes it on the local change stream. None
// after the change: the message is gone.
void publishMessageChange(state::Scope& scope, const MessageSummary& before,
                          const std::optional<MessageSummary>& after);

// The lists of fixed views, tags and single accounts' inboxes that are held now; none is made.
QList<MessageQuery> loadedMessageLists(state::Scope& scope);

QString describeActionError(std::exception_ptr error);

// A dialog with "Cancel" and a confirm button in the error colours; true only for the latter.
Future<bool> confirmDestructive(QWidget* context, const QString& confirmLabel,
                                const QString& body, const QString& title);

// Pushes the compose page and completes when it closes.
Future<void> openCompose(state::Scope& scope, ComposeArgs args);
// Closes the current page, or goes to the inbox when nothing lies below it.
void leaveRoute(state::Scope& scope);

}  // namespace qp
