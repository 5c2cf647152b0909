#pragma once

// The strip above the list and search screens that says the event stream is down: after 2
// seconds of trouble, so a short interruption never shows it, and gone at once on reconnection.
//
//   column->addWidget(new qp::ConnectionBanner(scope));

#include "core/api/events_client.h"
#include "platform/async/timer_service.h"
#include "platform/state/state.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QVariantAnimation;

namespace qp {

namespace ui {
class CircularProgress;
class IconView;
class TextLabel;
}  // namespace ui

class ConnectionBanner final : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds showDelay{2000};
  static constexpr int animationMs = 200;

  explicit ConnectionBanner(state::Scope& scope, QWidget* parent = nullptr);

  // Connecting or Disconnected while shown; none while hidden.
  std::optional<EventsConnectionState> shownState() const { return shown_; }
  QString text() const;
  QPushButton* retryButton() const { return retry_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onState(std::optional<EventsConnectionState> state);
  void setShown(std::optional<EventsConnectionState> state);
  void animateTo(int height);

  state::Scope& scope_;
  std::optional<EventsConnectionState> shown_;
  ScopedTimer timer_;
  QWidget* strip_;
  ui::CircularProgress* spinner_;
  ui::IconView* offline_;
  ui::TextLabel* label_;
  QPushButton* retry_;
  QVariantAnimation* height_;
  state::SubscriptionBag subs_;
};

}  // namespace qp
