#pragma once

// Every action the mailbox takes on messages, and its one undo. An action moves the open message
// on when it leaves the list, clears a selection made of the acted-on messages, records the undo
// entry, announces itself in a snack bar (with Undo where it can be undone) and only then goes
// to the server through the list's controller, which shows it at once and puts back what the
// server refuses.
//
//   qp::MailContext context{scope, this};
//   qp::runMailAction(context, qp::MessageAction::archive, messages, query)
//       .then(this, [](bool allDone) { ... });             // never fails: failures are reported
//   qp::undoFromSnackBar(scope, qp::ui::Messenger::of(this));

#include "core/models/message_actions.h"
#include "core/models/message_query.h"
#include "core/router/routes.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qp {

namespace ui {
class Messenger;
}

// One server action over a set of messages.
struct MailOp {
  QStringList ids;
  MessageAction action = MessageAction::markRead;
  std::optional<QStringList> tagIds;      // the three tag actions only
  std::optional<Timestamp> snoozedUntil;  // snooze only

  QString toString() const;
  friend bool operator==(const MailOp&, const MailOp&) = default;
};

size_t qHash(const MailOp& op, size_t seed = 0);

// The one undoable action: its list, the operations that undo it (sent in this order) and the
// messages as they were before it. Compared by identity.
struct UndoEntry {
  MessageQuery query;
  QList<MailOp> ops;
  QList<MessageSummary> messages;
  // Settles once the server has answered the action (whatever it answered): the undo waits for
  // it, so the inverse never overtakes the action on its way.
  Future<void> actionAnswered = ready();
};
using UndoEntryPtr = std::shared_ptr<const UndoEntry>;

// What an undo came to: whether there was one, and the messages its operations could not undo.
struct UndoOutcome {
  bool undone = false;
  int failures = 0;  // distinct messages
  int messages = 0;
  MessageAction firstAction = MessageAction::markRead;
  std::optional<ActionError> firstError;
};

class UndoController final : public state::Notifier<UndoEntryPtr> {
 public:
  UndoEntryPtr build(state::Ref& ref) override;
  void record(UndoEntryPtr entry);
  // Only when `entry` is the one held.
  void forget(const UndoEntryPtr& entry);
  // True when an entry was undone, false when none was held. The entry is gone at once.
  Future<bool> undo();
  // The same, with the messages whose undo the server refused. With `only`, nothing is undone
  // unless that is the entry held.
  Future<UndoOutcome> undoWithOutcome(UndoEntryPtr only = nullptr);
};

// Lives as long as the scope; the application object invalidates it with every session.
inline const state::NotifierProvider<UndoController> undoControllerProvider{
    "undoControllerProvider"};

// Where an action starts: the scope, and the widget whose window shows its snack bars and
// dialogs (none, or gone by the time the server answers, shows nothing).
struct MailContext {
  state::Scope* scope = nullptr;
  QPointer<QWidget> widget;

  MailContext(state::Scope& s, QWidget* w = nullptr) : scope(&s), widget(w) {}
  // The snack-bar host of the widget's window (the application's without a widget), or none.
  ui::Messenger* messenger() const;
  // The widget still exists and its page has not been left.
  bool isMounted() const;
};

// Every operation in order, each after the answer to the one before. True when every message of
// every operation succeeded; never fails.
Future<bool> runMailOps(MailContext context, std::optional<QString> announcement,
                        QList<MessageSummary> messages, QList<MailOp> ops, MessageQuery query,
                        QList<MailOp> undoOps);
// One action on `messages` with its undo and its announcement.
Future<bool> runMailAction(MailContext context, MessageAction action,
                           QList<MessageSummary> messages, MessageQuery query,
                           std::optional<Timestamp> snoozedUntil = std::nullopt);

// The operations that undo `action` on `messages`, given as they were before it.
QList<MailOp> undoOpsFor(const QList<MessageSummary>& messages, MessageAction action,
                         Timestamp now);
// setTags operations that give every message its tags back.
QList<MailOp> tagUndoOps(const QList<MessageSummary>& messages);

// The snack-bar text of an action on `count` messages, or none.
std::optional<QString> actionAnnouncement(MessageAction action, int count,
                                          const std::optional<QString>& snoozedUntil = {});
// "Couldn't archive 2 of 5 messages: No such message": `failures` distinct messages of `count`.
QString partialFailureText(MessageAction action, int failures, int count,
                           const std::optional<ActionError>& firstError);
// "Couldn't archive the message. <error text>": the call failed as a whole.
QString callFailureText(MessageAction action, int count, std::exception_ptr error);

// Replaces the snack bar on screen with `text` for 5 seconds, with Undo when `onUndo` is given.
void showMailSnackBar(ui::Messenger* messenger, const QString& text,
                      std::function<void()> onUndo = {});
// Undoes the last action and says so only when that could not be done. Never fails. With
// `entry` (a snack bar's own Undo) it undoes that entry only, and nothing once another is held.
Future<void> undoFromSnackBar(state::Scope& scope, QPointer<ui::Messenger> messenger,
                              UndoEntryPtr entry = nullptr);

// Asks the tag picker, then adds and removes (or, for one message, sets) the chosen tags.
Future<void> editTags(MailContext context, QList<MessageSummary> messages, MessageQuery query);
// Asks the snooze picker, then snoozes.
Future<void> snoozeMessages(MailContext context, QList<MessageSummary> messages,
                            MessageQuery query);
// Asks "Delete forever?", then deletes for good (no undo).
Future<void> purgeMessages(MailContext context, QList<MessageSummary> messages, MessageQuery query);

// A draft opens in the compose page; any other message becomes the open one, shown in the reading
// pane of a three-pane window and otherwise on its own page.
void openMessage(MailContext context, const MessageSummary& message, bool fullScreen = false);
void openCompose(MailContext context, ComposeMode mode = ComposeMode::newMessage,
                 std::optional<QString> messageId = std::nullopt);

}  // namespace qp
