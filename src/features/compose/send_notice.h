#pragma once

// The snack bar that tells how a send went, in the window's messenger: "Sent", "Sending…" or
// "Scheduled for …" (after "The connection broke off, but your server has the message. " when the
// outbox had it), with Undo while the server holds the message. Undo reopens the message in a
// new compose screen, or says why it could not. The undo window takes the snack bar away at the
// deadline; "Sending…" with Undo goes once the outbox says how the send went. The sending
// screen is gone by then, so all this is taken before the send starts.
//
//   const qp::SendNotice notice(scope, qp::ui::Messenger::of(this), flow);   // before the send
//   notice.show(sent);                                                        // a SendOutcome

#include "features/compose/compose_flow.h"
#include "platform/router/router.h"
#include "platform/state/state.h"
#include "platform/ui/messenger.h"

#include <QPointer>
#include <QString>
#include <memory>

namespace qp {

class TimerService;

class SendNotice {
 public:
  // No messenger, or one gone by then: nothing is shown.
  SendNotice(state::Scope& scope, ui::Messenger* messenger, ComposeFlow flow);

  // Tells a send the server has (sent, sending or scheduled); nothing for any other.
  void show(const SendOutcome& sent) const;

 private:
  state::Scope* scope_;
  QPointer<ui::Messenger> messenger_;
  std::shared_ptr<nav::Router> router_;
  TimerService* timers_;
  ComposeFlow flow_;
  QString locale_;
  bool use24Hour_;
};

}  // namespace qp
