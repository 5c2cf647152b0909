#include "features/compose/send_notice.h"

#include "core/format/describe_error.h"
#include "core/format/time_texts.h"
#include "core/providers/outbox_controller.h"
#include "core/router/route_table.h"
#include "platform/async/timer_service.h"
#include "platform/os/clock_settings.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp {

namespace {

// Takes the current snack bar of its messenger away once the undo time is over, whatever
// keeps the snack bar open.
class UndoWindow final : public QObject {
 public:
  UndoWindow(ui::Messenger* messenger, ui::MessageHandle handle, Timestamp deadline,
             TimerService& timers)
      : QObject(messenger), handle_(std::move(handle)) {
    const auto left = std::max<qint64>(0, (deadline - Timestamp::now()).count() / 1000);
    timer_ = timers.singleShot(std::chrono::milliseconds(left), this,
                               [this] { handle_.close(ui::SnackClose::Timeout); });
    handle_.closed().then(this, [this](ui::SnackClose) { deleteLater(); }).detach();
  }

 private:
  ui::MessageHandle handle_;
  ScopedTimer timer_;
};

// "Sending…" with Undo ends once the outbox says how the send went (sent, failed or cancelled):
// the undo window the client counts may be longer than the server's. Without Undo it keeps its
// 6 s, or a send without undo delay would flash by.
void endWhenSendAnswers(state::Scope& scope, ui::Messenger* messenger,
                        const ui::MessageHandle& handle, const QString& id) {
  auto* watch = new QObject(messenger);
  handle.closed().then(watch, [watch](ui::SnackClose) { watch->deleteLater(); }).detach();
  scope.listen(outboxProvider, watch, [handle, id](const auto& value) {
    const QList<OutboxItem>* items = value.current();
    if (!items) return;
    for (const OutboxItem& item : *items)
      if (item.id == id && item.status != OutboxStatus::scheduled &&
          item.status != OutboxStatus::sending)
        handle.close(ui::SnackClose::Hidden);
  });
}

// What an Undo ends in: a new compose screen with the message, or the reason it stays sent.
void showUndone(const QPointer<ui::Messenger>& host, const std::shared_ptr<nav::Router>& router,
                const UndoSendOutcome& undone) {
  switch (undone.kind) {
    case UndoSendOutcome::Kind::cancelled: {
      ComposeArgs args{.mode = ComposeMode::newMessage, .prefill = undone.draft};
      router->push(Routes::compose, std::move(args)).detach();
      return;
    }
    case UndoSendOutcome::Kind::tooLate:
      if (host)
        host->replaceSnack(ui::SnackSpec{.text = u"Too late: the message was already sent."_s});
      return;
    case UndoSendOutcome::Kind::failed:
      if (host) host->replaceSnack(ui::SnackSpec{.text = describeError(undone.error)});
      return;
  }
}

}  // namespace

SendNotice::SendNotice(state::Scope& scope, ui::Messenger* messenger, ComposeFlow flow)
    : scope_(&scope),
      messenger_(messenger),
      router_(scope.read(routerProvider)),
      timers_(&scope.timers()),
      flow_(std::move(flow)),
      locale_(dateLocale()),
      use24Hour_(clockSettings().use24Hour()) {}

void SendNotice::show(const SendOutcome& sent) const {
  ui::Messenger* messenger = messenger_;
  if (!messenger || !sent.item) return;

  const OutboxItem item = *sent.item;
  const bool scheduled = sent.kind == SendOutcome::Kind::scheduled;
  QString text = sent.foundInOutbox
                     ? u"The connection broke off, but your server has the message. "_s
                     : QString();
  if (scheduled)
    text += u"Scheduled for "_s +
            formatFullDateTime(item.sendAt.toLocalDateTime(), locale_, use24Hour_);
  else if (sent.kind == SendOutcome::Kind::sent)
    text += u"Sent"_s;
  else
    text += u"Sending…"_s;

  ui::SnackSpec spec{.text = text};
  if (sent.undoable) {
    spec.actionLabel = u"Undo"_s;
    spec.actionContext = messenger;
    const QPointer<ui::Messenger> host = messenger;
    spec.onAction = [flow = flow_, host, router = router_, id = item.id] {
      flow.undo(id)
          .then(host,
                [host, router](const UndoSendOutcome& undone) { showUndone(host, router, undone); })
          .detach();
    };
  }
  if (sent.undoDeadline) {
    const auto left = std::max<qint64>(0, (*sent.undoDeadline - Timestamp::now()).count() / 1000);
    spec.duration = std::chrono::milliseconds(left);
  } else {
    spec.duration = 6s;
  }
  auto handle = messenger->replaceSnack(std::move(spec));
  if (sent.undoDeadline) new UndoWindow(messenger, handle, *sent.undoDeadline, *timers_);
  if (sent.kind == SendOutcome::Kind::sending && sent.undoable)
    endWhenSendAnswers(*scope_, messenger, handle, item.id);
}

}  // namespace qp
