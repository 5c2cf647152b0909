/*
 * Draws a ring that shows a fraction as an arc over a track or, with no value set, a turning arc.
 * setValue and the show and hide events start or stop an endless animation, so it runs only while
 * the widget is visible and has no value. Each tick stores phase_, from which paintEvent derives
 * the arc's length and angle.
 */
#include "platform/ui/circular_progress.h"

#include "platform/ui/theme.h"

#include <QAccessible>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace qp::ui {

CircularProgress::CircularProgress(int diameter, int stroke, QWidget* parent)
    : QWidget(parent), diameter_(diameter), stroke_(stroke) {
  setFixedSize(diameter, diameter);
  setAccessibleName(QStringLiteral("Loading"));
  spin_ = new QVariantAnimation(this);
  spin_->setStartValue(0.0);
  spin_->setEndValue(1.0);
  spin_->setDuration(1400);
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    phase_ = v.toDouble();
    update();
  });
}

void CircularProgress::setValue(std::optional<double> value) {
  if (value) value = std::clamp(*value, 0.0, 1.0);
  value_ = value;
  updateAnimation();
  update();
}

void CircularProgress::setColor(const ThemeColor& color) {
  color_ = color;
  update();
}

void CircularProgress::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateAnimation();
}

void CircularProgress::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  spin_->stop();
}

void CircularProgress::updateAnimation() {
  if (isIndeterminate() && isVisible()) {
    if (spin_->state() != QAbstractAnimation::Running) spin_->start();
  } else {
    spin_->stop();
  }
}

void CircularProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path, so half the stroke would be cut off at the widget's edge.
  // Diameter 40 with stroke 4 leaves a box 36 wide.
  const qreal inset = stroke_ / 2.0;
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  QPen pen(color_.isValid() ? color_.resolve() : activeTheme().colors.primary, stroke_);
  pen.setCapStyle(Qt::RoundCap);
  // The negative span below runs clockwise: a value of 0.25 gives 1440 sixteenths, a quarter turn.
  if (value_) {
    QPen track = pen;
    track.setColor(activeTheme().colors.surfaceContainerHighest);
    p.setPen(track);
    p.drawEllipse(box);
    p.setPen(pen);
    // Qt counts angles in 1/16 degree, counter-clockwise from three o'clock.
    p.drawArc(box, 90 * 16, -static_cast<int>(std::lround(*value_ * 360 * 16)));
    return;
  }
  // The arc grows and shrinks while the whole turns.
  const double grow = 0.5 + 0.5 * std::sin(phase_ * 2 * std::numbers::pi);
  // The span is 150 degrees at phase 0, 270 at 0.25 and 30 at 0.75.
  const int span = static_cast<int>((30 + 240 * grow) * 16);
  // Two whole turns per cycle, with one full sine period above, make phase 1 match phase 0, so the
  // loop restarts without a jump.
  const int start = static_cast<int>((90 - phase_ * 720) * 16);
  p.setPen(pen);
  p.drawArc(box, start, -span);
}

}  // namespace qp::ui
