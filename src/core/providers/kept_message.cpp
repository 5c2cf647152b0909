#include "core/providers/kept_message.h"

#include "core/providers/events_providers.h"
#include "core/providers/local_message_events.h"
#include "core/providers/local_state.h"
#include "core/providers/message_list_controller.h"

namespace qp {

KeptMessagePtr KeptMessageController::build(state::Ref& ref) {
  std::weak_ptr<KeptMessageController> weak = self<KeptMessageController>();
  ref.listen(selectedMessageIdProvider, [weak](const std::optional<QString>& id) {
    auto self = weak.lock();
    if (!self || !self->isLive()) return;
    if (const KeptMessagePtr& kept = self->state(); kept && id != kept->message.id)
      self->setState(nullptr);
  });
  const auto forward = [weak](const ServerEventPtr& event) {
    if (auto self = weak.lock()) self->onEvent(event);
  };
  onLocalMessageEvents(ref, forward);
  try {
    onEvents(ref, forward);
  } catch (const state::DependencyError&) {
    // Signed out: nothing is kept, and the next session builds this holder anew.
  }
  return nullptr;
}

void KeptMessageController::keep(const MessageSummary& message,
                                 const QList<MessageQuery>& queries) {
  if (ref().read(selectedMessageIdProvider) != message.id) return;
  QSet<MessageQuery> lists(queries.cbegin(), queries.cend());
  if (lists.isEmpty()) {
    setState(nullptr);
    return;
  }
  setState(std::make_shared<const KeptMessage>(KeptMessage{message, std::move(lists)}));
}

void KeptMessageController::release() {
  setState(nullptr);
}

void KeptMessageController::onEvent(const ServerEventPtr& event) {
  if (!isLive() || !event) return;
  const KeptMessagePtr kept = state();
  if (!kept) return;
  if (const auto* updated = event->as<MessageUpdatedEvent>()) {
    if (updated->message.id == kept->message.id)
      setState(std::make_shared<const KeptMessage>(KeptMessage{updated->message, kept->queries}));
  } else if (const auto* deleted = event->as<MessageDeletedEvent>()) {
    if (deleted->id == kept->message.id) setState(nullptr);
  } else if (const auto* account = event->as<AccountDeletedEvent>()) {
    if (account->id == kept->message.accountId) setState(nullptr);
  }
}

QList<MessageSummary> withKeptMessage(const MessageQuery& query, const QList<MessageSummary>& items,
                                      const KeptMessagePtr& kept, Timestamp now) {
  if (!kept || !kept->queries.contains(query)) return items;
  const MessageSummary& message = kept->message;
  for (const MessageSummary& m : items)
    if (m.id == message.id) return items;  // the list's own copy is shown
  // Only where it would still be shown unread.
  if (!query.matches(message.copyWith({.isRead = false}), now)) return items;
  QList<MessageSummary> rows = items;
  qsizetype at = rows.size();
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (query.compare(message, rows[i]) < 0) {
      at = i;
      break;
    }
  }
  rows.insert(at, message);
  return rows;
}

QList<MessageSummary> visibleMessages(state::Scope& scope, const MessageQuery& query) {
  QList<MessageSummary> items;
  if (const auto list = scope.peek(messageListProvider(query)))
    if (const MessageListState* value = list->current()) items = value->items;
  return withKeptMessage(query, items, scope.read(keptMessageProvider));
}

std::optional<QString> AutoAdvancedMessageController::build(state::Ref& ref) {
  std::weak_ptr<AutoAdvancedMessageController> weak = self<AutoAdvancedMessageController>();
  ref.listen(selectedMessageIdProvider, [weak](const std::optional<QString>& id) {
    auto self = weak.lock();
    if (!self || !self->isLive()) return;
    // Also when the open message is closed.
    if (const auto& held = self->state(); held && id != held) self->setState(std::nullopt);
  });
  return std::nullopt;
}

void AutoAdvancedMessageController::advanceTo(const std::optional<QString>& id) {
  keptUnreadId_.reset();
  setState(id);
  ref().notifier(selectedMessageIdProvider)->select(id);
}

void AutoAdvancedMessageController::clear() {
  keptUnreadId_.reset();
  setState(std::nullopt);
}

void AutoAdvancedMessageController::keepUnread(const QStringList& ids) {
  const std::optional<QString> held = state();
  if (!held || !ids.contains(*held)) return;
  keptUnreadId_ = held;
  setState(std::nullopt);
}

bool AutoAdvancedMessageController::keptUnread(const QString& id) const {
  return keptUnreadId_ == id;
}

}  // namespace qp
