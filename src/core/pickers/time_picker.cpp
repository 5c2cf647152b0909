/*
 * Edits a time of day through an hour box, a minute box and, on a 12-hour clock, two buttons for
 * the half of the day. The time is not kept as such: time() puts it together from the boxes and
 * afternoon_, and setTime() spreads one over them. A change of a box or of the half emits
 * timeChanged with the whole time as it then stands.
 */
#include "core/pickers/time_picker.h"

#include "core/format/time_texts.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// One box of the clock; its colours come from the application's style sheet (`qpClockBox`).
class ClockBox final : public QSpinBox {
 public:
  // Wrapping joins the ends of the range without a carry: stepping up from 59 minutes gives 0 and
  // leaves the hour alone, and going past 12 leaves AM or PM as it is.
  ClockBox(int minimum, int maximum, bool padded, const QString& name, QWidget* parent)
      : QSpinBox(parent), padded_(padded) {
    setProperty("qpClockBox", true);
    setRange(minimum, maximum);
    setWrapping(true);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignCenter);
    setFont(ui::activeTheme().text.displayMedium.font);
    setFixedSize(96, 72);
    setAccessibleName(name);
  }

 protected:
  QString textFromValue(int value) const override {
    return padded_ ? u"%1"_s.arg(value, 2, 10, QChar(u'0')) : QString::number(value);
  }
  // What is typed replaces the number, however the box got the keyboard.
  void focusInEvent(QFocusEvent* event) override {
    QSpinBox::focusInEvent(event);
    selectAll();
  }

 private:
  bool padded_;
};

ui::TextLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new ui::TextLabel(text, ui::activeTheme().text.bodySmall, parent);
  label->setColor(&ui::ColorScheme::onSurfaceVariant);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

TimePicker::TimePicker(QTime time, bool use24Hour, QWidget* parent)
    : QWidget(parent), use24Hour_(use24Hour) {
  setObjectName(u"qpTimePicker"_s);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(6);
  hours_ = new ClockBox(use24Hour ? 0 : 1, use24Hour ? 23 : 12, use24Hour, u"Hour"_s, this);
  minutes_ = new ClockBox(0, 59, true, u"Minute"_s, this);
  auto* colon = new ui::TextLabel(u":"_s, ui::activeTheme().text.displayMedium, this);
  colon->setColor(&ui::ColorScheme::onSurface);
  colon->setAlignment(Qt::AlignCenter);
  colon->setFixedWidth(24);
  grid->addWidget(hours_, 0, 0);
  grid->addWidget(colon, 0, 1);
  grid->addWidget(minutes_, 0, 2);
  grid->addWidget(caption(u"Hour"_s, this), 1, 0);
  grid->addWidget(caption(u"Minute"_s, this), 1, 2);
  if (!use24Hour) {
    // AM and PM as one segmented control; the chosen half of the day is the tonal segment.
    auto* period = new QWidget(this);
    auto* row = new QHBoxLayout(period);
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(0);
    const QLocale locale(dateLocale());
    am_ = new QPushButton(locale.amText(), period);
    pm_ = new QPushButton(locale.pmText(), period);
    am_->setProperty("qpSegment", u"first"_s);
    pm_->setProperty("qpSegment", u"last"_s);
    for (QPushButton* half : {am_, pm_}) {
      half->setCursor(Qt::PointingHandCursor);
      row->addWidget(half);
      connect(half, &QPushButton::clicked, this, [this, half] { setAfternoon(half == pm_); });
    }
    grid->addWidget(period, 0, 3, Qt::AlignVCenter);
  }
  grid->setColumnStretch(4, 1);
  // Runs before the boxes are connected, so filling them in emits nothing, and after the AM and PM
  // buttons exist, as it also gives those their first look.
  setTime(time);
  for (QSpinBox* box : {hours_, minutes_})
    connect(box, &QSpinBox::valueChanged, this, [this] { Q_EMIT timeChanged(this->time()); });
}

QTime TimePicker::time() const {
  // The remainder turns 12 into 0 before the half is added: 12 AM gives 0, 12 PM gives 12, 3 PM
  // gives 15.
  const int hour = use24Hour_ ? hours_->value() : hours_->value() % 12 + (afternoon_ ? 12 : 0);
  return QTime(hour, minutes_->value());
}

// Each part that differs emits on its own, so listeners see times in between: on a 12-hour clock,
// going from 08:00 to 14:30 emits 20:00, 14:00 and then 14:30.
void TimePicker::setTime(QTime time) {
  if (use24Hour_) {
    hours_->setValue(time.hour());
  } else {
    setAfternoon(time.hour() >= 12);
    hours_->setValue(time.hour() % 12 == 0 ? 12 : time.hour() % 12);
  }
  minutes_->setValue(time.minute());
}

void TimePicker::setAfternoon(bool afternoon) {
  if (!am_) return;
  // The looks are set even when the half stays the same, since the first call may find the buttons
  // still unstyled; only a real change emits.
  const bool changed = afternoon != afternoon_;
  afternoon_ = afternoon;
  ui::setButtonVariant(am_, afternoon ? ui::ButtonVariant::Outlined : ui::ButtonVariant::Tonal);
  ui::setButtonVariant(pm_, afternoon ? ui::ButtonVariant::Tonal : ui::ButtonVariant::Outlined);
  if (changed) Q_EMIT timeChanged(time());
}

}  // namespace qp
