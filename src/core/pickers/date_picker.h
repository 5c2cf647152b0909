#pragma once

// A month of days in the app's look, on the toolkit's calendar so its keys keep working (arrows,
// Page Up and Down, Home and End, typing a day): the chosen day is a filled circle, today a
// ring, days out of range faint, weekends like any other day.
//
//   auto* calendar = new qp::DatePicker(today);
//   calendar->setMinimumDate(today);

#include <QCalendarWidget>
#include <QDate>

namespace qp {

class DatePicker final : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit DatePicker(QDate today, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

 private:
  void useAppIcons();

  QDate today_;
};

}  // namespace qp
