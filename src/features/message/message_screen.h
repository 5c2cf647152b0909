#pragma once

// The page of one message ("/message/:id"): the message's commands in the app bar, ordered for
// a narrow window, over the message view without its own bar.

#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QString>
#include <functional>
#include <QWidget>

class QToolButton;

namespace qp {

class MessageActionBar;
class MessageView;

namespace ui {
class AppBar;
}

class MessageScreen final : public QWidget {
  Q_OBJECT
 public:
  MessageScreen(state::Scope& scope, QString messageId, QWidget* parent = nullptr);
  ~MessageScreen() override;

  MessageActionBar* actionBar() const { return actionBar_; }
  MessageView* view() const { return view_; }
  QToolButton* backButton() const { return back_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void renderBar();
  void close();
  std::function<void()> leaver();

  state::Scope& scope_;
  const QString id_;
  ui::AppBar* bar_;
  QToolButton* back_;
  MessageActionBar* actionBar_ = nullptr;
  QWidget* barSpacer_ = nullptr;
  MessageView* view_;
  bool wideBar_ = false;
  ui::UpdateMerger render_{this, [this] { renderBar(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
