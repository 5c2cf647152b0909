/*
 * Sends a message and cancels one through free coroutines that own what they use, so the
 * ComposeFlow that started them need not live until they end. A send settles an earlier lost send
 * first, calls the server only if that one is not found, and asks the outbox again when its own
 * answer is lost. Errors of the server calls end as values in the outcome, and the caller passes
 * the outcome's pending send into the next call.
 */
#include "features/compose/compose_flow.h"

#include "core/api/api_exception.h"
#include "core/providers/outbox_controller.h"
#include "core/providers/session_providers.h"
#include "core/providers/settings_controller.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// A coroutine of its own, with everything by value: the flow that started it may be gone when
// the server answers.
Future<SendOutcome> sendOnce(std::shared_ptr<QuillpostApi> api,
                             std::function<QSet<QString>()> knownOutbox, int undoSeconds,
                             ComposeInput message, std::optional<PendingSend> pending) {
  std::optional<OutboxItem> result;
  bool foundInOutbox = false;
  Timestamp start = Timestamp::now();
  std::exception_ptr failure;
  // Set while it is open whether a message reached the server. The failure branch reads it to tell
  // unclear from notSent, so it is reset as soon as a lookup has answered.
  std::optional<PendingSend> marker = pending;
  try {
    if (marker) {
      auto looking = findSubmission(api, message, *marker);
      const std::optional<OutboxItem> found = co_await looking;
      const Timestamp earlier = marker->start;
      marker.reset();
      if (found) {
        result = found;
        foundInOutbox = true;
        // The undo time runs from the first send, not from the lookup: found 4 s later with 10 s
        // to undo, 6 s are left.
        start = earlier;
      }
    }
    if (!result) {
      start = Timestamp::now();
      // Read before the request leaves, so the set cannot hold the item that this send creates.
      const QSet<QString> known = knownOutbox();
      // Carried out of the handler because C++ allows no co_await inside a catch block, and the
      // lookup below has to wait.
      std::exception_ptr sendError;
      try {
        auto sending = api->send(message);
        result = co_await sending;
      } catch (...) {
        sendError = std::current_exception();
      }
      if (sendError) {
        if (!sendMayHaveArrived(sendError)) std::rethrow_exception(sendError);
        marker = PendingSend{start, known};
        auto looking = findSubmission(api, message, *marker);
        const std::optional<OutboxItem> found = co_await looking;  // a failure keeps the marker
        marker.reset();
        // The outbox answered and lacks the message, so the send's own error is reported, as
        // notSent because the marker is already cleared.
        if (!found) std::rethrow_exception(sendError);
        result = found;
        foundInOutbox = true;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    co_return SendOutcome{.kind = marker ? SendOutcome::Kind::unclear : SendOutcome::Kind::notSent,
                          .error = failure,
                          .pending = marker};
  }
  const OutboxItem& item = *result;
  const bool held = item.status == OutboxStatus::scheduled;
  const bool scheduled = held && message.sendAt.has_value();
  const std::optional<Timestamp> deadline =
      scheduled ? std::nullopt : std::optional(start.addSecs(undoSeconds));
  // `scheduled` is tested first because the deadline is empty then. With 10 s to undo and an
  // answer after 12 s, a held item is still `sending` but no longer undoable.
  const bool undoable = held && (scheduled || *deadline > Timestamp::now());
  SendOutcome outcome{.item = item, .foundInOutbox = foundInOutbox, .undoable = undoable};
  if (scheduled)
    outcome.kind = SendOutcome::Kind::scheduled;
  else if (item.status == OutboxStatus::sent)
    outcome.kind = SendOutcome::Kind::sent;
  else
    outcome.kind = SendOutcome::Kind::sending;
  if (undoable) outcome.undoDeadline = deadline;
  co_return outcome;
}

Future<UndoSendOutcome> undoOnce(std::shared_ptr<QuillpostApi> api, QString id) {
  std::exception_ptr error;
  try {
    auto cancelling = api->cancelSend(id);
    const CancelledSend cancelled = co_await cancelling;
    co_return UndoSendOutcome{.kind = UndoSendOutcome::Kind::cancelled, .draft = cancelled.draft};
  } catch (...) {
    error = std::current_exception();
  }
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    // Other codes and other exception types drop through to `failed` with the stored error.
    if (e.code() == u"already_sent")
      co_return UndoSendOutcome{.kind = UndoSendOutcome::Kind::tooLate};
  } catch (...) {
  }
  co_return UndoSendOutcome{.kind = UndoSendOutcome::Kind::failed, .error = error};
}

}  // namespace

ComposeFlow::ComposeFlow(std::shared_ptr<QuillpostApi> api,
                         std::function<QSet<QString>()> knownOutbox, int undoSeconds)
    : api_(std::move(api)), knownOutbox_(std::move(knownOutbox)), undoSeconds_(undoSeconds) {}

ComposeFlow ComposeFlow::of(state::Scope& scope) {
  const auto settings = scope.peek(settingsProvider);
  const int undoSeconds = settings && settings->current() ? settings->current()->undoSendSeconds
                                                          : kDefaultUndoSendSeconds;
  // The lambda is copied into sends that may outlive the scope; once the scope is gone it answers
  // an empty set.
  const QPointer<state::Scope> outbox(&scope);
  return ComposeFlow(
      scope.read(apiProvider),
      [outbox] {
        QSet<QString> known;
        // Only what is loaded already: reading would start a load of its own.
        if (outbox)
          if (const auto loaded = outbox->peek(outboxProvider))
            if (const auto* items = loaded->current())
              for (const OutboxItem& item : *items) known.insert(item.id);
        return known;
      },
      undoSeconds);
}

Future<SendOutcome> ComposeFlow::send(ComposeInput message,
                                      std::optional<PendingSend> pending) const {
  return sendOnce(api_, knownOutbox_, undoSeconds_, std::move(message), std::move(pending));
}

Future<UndoSendOutcome> ComposeFlow::undo(QString id) const {
  return undoOnce(api_, std::move(id));
}

}  // namespace qp
