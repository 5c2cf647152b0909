#pragma once

// A plain, read-only view of one message (subject, sender and text body), shown in the reading
// pane and on the message page until the full message view takes its place.

#include "platform/state/state.h"

#include <QString>
#include <QWidget>
#include <functional>

class QStackedLayout;

namespace qp {

struct MessageDetail;

class SimpleMessageView final : public QWidget {
  Q_OBJECT
 public:
  // `close` is called once an action has taken the message out of the list; this view offers
  // no actions, so it keeps it for the full view's sake.
  SimpleMessageView(state::Scope& scope, QString messageId, bool ownActionBar,
                    std::function<void()> close, QWidget* parent = nullptr);

  QString messageId() const { return id_; }

 private:
  void render(const state::AsyncValue<MessageDetail>& value);
  void setBody(QWidget* body);

  state::Scope& scope_;
  const QString id_;
  std::function<void()> close_;
  QStackedLayout* stack_;
  state::SubscriptionBag subs_;
};

// The page of a message opened on its own: a bar with Back over the message.
class SimpleMessagePage final : public QWidget {
  Q_OBJECT
 public:
  SimpleMessagePage(state::Scope& scope, const QString& messageId, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void back();
  state::Scope& scope_;
};

}  // namespace qp
