#pragma once

// Sending a message, never twice, with no widget: an earlier send whose answer was lost is looked
// up in the outbox before anything is sent again, a send whose answer is lost now is looked up at
// once, and the outcome says what the user is to be told, with the undo deadline. Undo asks the
// server to cancel and answers the message back as a draft, or that it was too late.
//
//   const qp::ComposeFlow flow = qp::ComposeFlow::of(scope);
//   auto sending = flow.send(message, pending_);
//   const qp::SendOutcome sent = co_await sending;
//   pending_ = sent.pending;                     // the next send looks it up first
//   if (sent.undoable) flow.undo(sent.item->id).then(...);   // an UndoSendOutcome, never a failure

#include "core/api/quillpost_api.h"
#include "core/models/outbox.h"
#include "core/models/timestamp.h"
#include "features/compose/compose_sending.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qp {

// How a send ended.
struct SendOutcome {
  enum class Kind {
    sent,       // the server sent it at once
    sending,    // the server holds it for the undo time, or sends it now
    scheduled,  // the message has a send time and the server holds it until `item->sendAt`
    notSent,    // the server does not have it: `error` says why
    unclear,    // no answer, and the outbox could not be asked: `pending` holds the lost send
  };
  Kind kind = Kind::notSent;
  // What the server holds: sent, sending and scheduled.
  std::optional<OutboxItem> item;
  // The answer was lost, but the outbox has the message.
  bool foundInOutbox = false;
  // Whether Undo is offered, and until when: none while scheduled (until the message goes).
  bool undoable = false;
  std::optional<Timestamp> undoDeadline;
  // Why it failed: notSent and unclear.
  std::exception_ptr error;
  // The lost send the next send looks up first: unclear only.
  std::optional<PendingSend> pending;
};

// How an Undo ended.
struct UndoSendOutcome {
  enum class Kind {
    cancelled,  // the server gave the message back: `draft`
    tooLate,    // the server had sent it already ("already_sent")
    failed,     // `error` says why
  };
  Kind kind = Kind::failed;
  std::optional<ComposeInput> draft;
  std::exception_ptr error;
};

class ComposeFlow {
 public:
  // `knownOutbox` answers the ids of the outbox items loaded so far; `undoSeconds` is the
  // settings' undo time.
  ComposeFlow(std::shared_ptr<QuillpostApi> api, std::function<QSet<QString>()> knownOutbox,
              int undoSeconds);
  // The scope's API, its outbox as loaded (never a load of its own) and the undo time of its
  // settings (10 s while they are not loaded).
  static ComposeFlow of(state::Scope& scope);

  // Sends `message` (held until `message.sendAt` when that is set), unless `pending`, an
  // earlier send whose answer was lost, is found in the outbox. Never fails.
  Future<SendOutcome> send(ComposeInput message, std::optional<PendingSend> pending) const;
  // Cancels the send of the outbox item `id`. Never fails.
  Future<UndoSendOutcome> undo(QString id) const;

  int undoSeconds() const { return undoSeconds_; }

 private:
  std::shared_ptr<QuillpostApi> api_;
  std::function<QSet<QString>()> knownOutbox_;
  int undoSeconds_;
};

}  // namespace qp
