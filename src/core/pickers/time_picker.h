#pragma once

// A time of day in two boxes, hour and minute, typed or stepped with the arrow keys (round the
// clock); a 12-hour clock adds AM and PM.
//
//   auto* clock = new qp::TimePicker(QTime(8, 0), clockSettings().use24Hour());
//   connect(clock, &qp::TimePicker::timeChanged, this, [](QTime t) { … });

#include <QTime>
#include <QWidget>

class QPushButton;
class QSpinBox;

namespace qp {

class TimePicker final : public QWidget {
  Q_OBJECT
 public:
  TimePicker(QTime time, bool use24Hour, QWidget* parent = nullptr);

  QTime time() const;
  void setTime(QTime time);
  QSpinBox* hourBox() const { return hours_; }
  QSpinBox* minuteBox() const { return minutes_; }
  // AM and PM; none on a 24-hour clock.
  QPushButton* periodButton(bool afternoon) const { return afternoon ? pm_ : am_; }

 Q_SIGNALS:
  void timeChanged(QTime time);

 private:
  void setAfternoon(bool afternoon);

  bool use24Hour_;
  bool afternoon_ = false;
  QSpinBox* hours_;
  QSpinBox* minutes_;
  QPushButton* am_ = nullptr;
  QPushButton* pm_ = nullptr;
};

}  // namespace qp
