#pragma once

#include <QPointer>
#include <QSlider>

#include <functional>

namespace qp::ui {

// A horizontal slider that shows its value in a bubble over the handle while it is dragged, and
// gives screen readers that value as words ("10 seconds") where Qt's slider reads a bare number.
class ValueSlider final : public QSlider {
  Q_OBJECT
 public:
  using Text = std::function<QString(int value)>;
  ValueSlider(Text dragLabel, Text spokenValue, QWidget* parent = nullptr);
  ~ValueSlider() override;

  QString dragLabel() const { return dragLabel_(value()); }
  QString spokenValue() const { return spokenValue_(value()); }
  // The bubble, shown only while the handle is held.
  QWidget* bubble() const;

 protected:
  void sliderChange(SliderChange change) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Bubble;
  void placeBubble();

  Text dragLabel_;
  Text spokenValue_;
  QPointer<QWidget> bubble_;  // on the window, which may go first
};

}  // namespace qp::ui
