#pragma once

// One message list: the messages one query selects, as far as they are loaded. The unified inbox
// shows its cached first page at once; every list pages from the server, follows the server's
// events and carries out message actions optimistically.
//
//   auto list = qp::messageListProvider(qp::MessageQuery{.view = qp::MailView::inbox});
//   subs_ += scope.listen(list, [this](const auto& value) { render(value); }, true);
//   scope.notifier(list)->loadMore();
//   auto results = scope.notifier(list)->performAction({id}, qp::MessageAction::archive);

#include "core/api/quillpost_api.h"
#include "core/models/message_actions.h"
#include "core/models/message_query.h"
#include "core/models/server_event.h"
#include "core/providers/message_list_placement.h"
#include "core/providers/message_list_state.h"
#include "core/providers/refreshable.h"
#include "core/storage/json_cache.h"
#include "platform/async/timer_service.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qp {

class MessageListController final : public Refreshable<MessageListState> {
 public:
  static constexpr int pageSize = 50;
  static constexpr int maxRefreshed = 500;  // a refresh keeps at most this many loaded
  static constexpr int maxRefreshPage = 200;
  static constexpr int maxRefreshRequests = 4;
  static constexpr std::chrono::milliseconds refreshDebounce{300};

  explicit MessageListController(MessageQuery query);

  state::BuildResult<MessageListState> build(state::Ref& ref) override;
  // The list from the start, keeping about as many messages as are loaded now (50 to 500).
  Future<MessageListState> fetch() override;
  // Appends the next page; a failure is kept in loadMoreError. Fails only with CancelledError,
  // once this list has been disposed or rebuilt. With every loaded row gone it loads the list
  // from its start, once the actions on their way have been answered.
  Future<void> loadMore();
  void applyEvent(const ServerEventPtr& event);
  // Shows the action's local effect at once, then the server's copy of each message, or the
  // message as it was where the server refused it. A failed call restores all and fails.
  Future<QList<ActionResult>> performAction(QStringList ids, MessageAction action,
                                            std::optional<Timestamp> snoozedUntil = {},
                                            std::optional<QStringList> tagIds = {});

  const MessageQuery& query() const { return query_; }
  // The inbox of every account, without a filter: the one list kept in the offline cache.
  bool isUnifiedInbox() const;

 protected:
  QString typeName() const override;

 private:
  using Transform = std::function<MessageRows(const MessageRows&, MessageListChange&)>;

  bool continues(const MessageListState& current, int generation, const QString& cursor) const;
  void restore(const MessageSummary& message);
  void upsert(const MessageSummary& message, bool insert = true);
  void update(const Transform& transform);
  // The current value with these items, as `change` describes them; only while there is one.
  void setItems(MessageRows items, MessageListChange change);
  // `value` with these items, keeping the id index in step.
  MessageListState advance(const MessageListState& value, MessageRows items,
                           MessageListChange change);
  // Whether `value` holds `id`, from an index that follows each change of the items.
  bool holds(const MessageListState& value, const QString& id);
  // Every placement in one change of the list.
  void placeAll(const QList<Placement>& placements);
  void scheduleRefresh();
  std::shared_ptr<QuillpostApi> api() const;
  int trashRetentionDays() const;
  void scheduleCountsRefresh();
  // Starts the load from the start that waited, once no action is on its way.
  void refillIfWaiting();
  void writeCache(const Paged<MessageSummary>& page) const;

  const MessageQuery query_;
  ScopedTimer refreshTimer_;
  int generation_ = 0;
  std::shared_ptr<QuillpostApi> api_;
  std::shared_ptr<JsonCache> cache_;
  TimerService* timers_ = nullptr;
  int actionsInFlight_ = 0;
  bool refillWhenAnswered_ = false;  // a load from the start waits for the actions' answers
  bool restartedEmpty_ = false;      // the last load from the start brought nothing
  QSet<QString> heldIds_;             // the ids of the items of revision heldIdsRevision_
  std::optional<std::uint64_t> heldIdsRevision_;  // none: to be built when next asked
};

inline const state::AsyncNotifierFamily<MessageListController, MessageQuery> messageListProvider{
    "messageListProvider"};

}  // namespace qp
