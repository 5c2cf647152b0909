#pragma once

#include <QAbstractButton>

namespace qp::ui {

// The Material on/off switch: a track with a thumb that moves to the end when on.
class Switch final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Switch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {52, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace qp::ui
