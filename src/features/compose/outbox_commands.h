#pragma once

// What the outbox screen and the send-failure banner do with one outbox item, and the texts
// they share. Every command reports its own failure in the messenger's snack bars (none
// without one) and answers whether it did what it should; none fails.
//
//   qp::retryOutboxItem(scope, qp::ui::Messenger::of(this), item)
//       .then(this, [this](bool done) { setBusy(false); });

#include "core/models/outbox.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QSet>
#include <QString>

namespace qp {

namespace ui {
class Messenger;
}

// The items whose retry the server refused because their content expired; forgotten with
// every session and never stored.
class ExpiredOutboxItems final : public state::Notifier<QSet<QString>> {
 public:
  QSet<QString> build(state::Ref& ref) override;
  QSet<QString> add(const QString& id);
};

inline const state::NotifierProvider<ExpiredOutboxItems> expiredOutboxItemsProvider{
    "expiredOutboxItemsProvider"};

// The trimmed subject, or "(no subject)".
QString outboxSubject(const OutboxItem& item);
// The trimmed error text, or "The message could not be sent.".
QString sendErrorOf(const OutboxItem& item);
// The server gave up mid-send ("interrupted…"), so the message may have arrived after all.
bool mayHaveBeenDelivered(const OutboxItem& item);
QString sendFailureText(const OutboxItem& item);

inline constexpr auto kExpiredOutboxText =
    u"This message is too old to retry; its content was removed after 30 days.";
inline constexpr auto kMayHaveArrivedText =
    u"The connection broke off while sending, so it may have arrived. Check Sent before you try "
    u"again.";

// Takes the item out of the outbox and opens its draft in compose.
Future<bool> editOutboxItem(state::Scope& scope, ui::Messenger* messenger, OutboxItem item);
// Sends a failed item again; one whose content expired is marked so and offered for discarding.
Future<bool> retryOutboxItem(state::Scope& scope, ui::Messenger* messenger, OutboxItem item);
// Takes the item out of the outbox, offering Edit for 8 seconds (not for an expired one).
Future<bool> discardOutboxItem(state::Scope& scope, ui::Messenger* messenger, OutboxItem item);

}  // namespace qp
