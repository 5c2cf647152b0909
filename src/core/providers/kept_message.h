#pragma once

// What the lists show around the open message: the kept message, which stays visible in the
// lists it no longer matches once it was marked read, and the auto-advanced message, which an
// action opened by moving on from the one it took out of the list.
//
//   scope.notifier(qp::keptMessageProvider)->keep(readCopy, {unreadView});
//   auto rows = qp::visibleMessages(scope, query);       // the list's rows with the kept one

#include "core/models/message_query.h"
#include "core/models/server_event.h"
#include "platform/state/state.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qp {

// Compared by identity: each keep or update is a new one.
struct KeptMessage {
  MessageSummary message;      // as marked read
  QSet<MessageQuery> queries;  // the lists that keep showing it
};
using KeptMessagePtr = std::shared_ptr<const KeptMessage>;

// None until the message view keeps the open message; none again when another message opens,
// the message or its account is deleted, a list is refreshed by hand or the session changes.
class KeptMessageController final : public state::Notifier<KeptMessagePtr> {
 public:
  KeptMessagePtr build(state::Ref& ref) override;
  // Only for the selected message; no queries clears.
  void keep(const MessageSummary& message, const QList<MessageQuery>& queries);
  void release();
  // A server event or a local change.
  void onEvent(const ServerEventPtr& event);
};

inline const state::NotifierProvider<KeptMessageController> keptMessageProvider{
    "keptMessageProvider"};

// The rows of the list of `query`: `items` with the kept message at its place where that list
// would show it if it were still unread.
QList<MessageSummary> withKeptMessage(const MessageQuery& query, const QList<MessageSummary>& items,
                                      const KeptMessagePtr& kept, Timestamp now = Timestamp::now());

// The rows the list of `query` shows now, read without subscribing or creating the list.
QList<MessageSummary> visibleMessages(state::Scope& scope, const MessageQuery& query);

// The message that an action opened by moving on, which the message view marks read only after a
// pause, and not at all when the user marked it unread meanwhile.
class AutoAdvancedMessageController final : public state::Notifier<std::optional<QString>> {
 public:
  std::optional<QString> build(state::Ref& ref) override;
  // Opens `id` (none closes the open message) as moved on to.
  void advanceTo(const std::optional<QString>& id);
  void clear();
  // The held message among `ids` is kept unread and no longer held.
  void keepUnread(const QStringList& ids);
  bool keptUnread(const QString& id) const;

 private:
  std::optional<QString> keptUnreadId_;
};

inline const state::NotifierProvider<AutoAdvancedMessageController> autoAdvancedMessageProvider{
    "autoAdvancedMessageProvider"};

}  // namespace qp
