#pragma once

// The pane beside the list of a three-pane window: the selected message, or a hint while none
// is. When the shown message leaves the list it moves on to the one now at its place.

#include "core/models/message_query.h"
#include "platform/state/state.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qp {

class ReadingPane final : public QWidget {
  Q_OBJECT
 public:
  // Builds the view of one message; the pane passes the function that moves on.
  using ViewFactory =
      std::function<QWidget*(state::Scope&, const QString& id, std::function<void()> close,
                             QWidget* parent)>;

  ReadingPane(state::Scope& scope, std::optional<MessageQuery> query, QWidget* parent = nullptr);

  // The list beside the pane changed (another location, or the account filter).
  void setQuery(std::optional<MessageQuery> query);
  const std::optional<MessageQuery>& query() const { return query_; }

  // The shown content: the empty state or the view of the selected message.
  QWidget* content() const { return content_; }
  std::optional<QString> shownId() const { return shownId_; }
  std::optional<int> lastIndex() const { return lastIndex_; }

  // Selects the message now at the place of the one that left the list, or none.
  void next();

  // The view the pane builds for a message; the full message view replaces the simple one here.
  static QWidget* buildMessageView(state::Scope& scope, const QString& id,
                                   std::function<void()> close, QWidget* parent);

 private:
  void followList();
  void rememberIndex();
  void showSelected(const std::optional<QString>& id);
  void setContent(QWidget* next);

  state::Scope& scope_;
  std::optional<MessageQuery> query_;
  std::optional<int> lastIndex_;
  std::optional<QString> shownId_;
  bool shownOnce_ = false;
  QPointer<QWidget> content_;
  state::SubscriptionBag subs_;
  state::SubscriptionBag listSubs_;
};

}  // namespace qp
