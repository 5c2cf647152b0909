#include "platform/ui/surface.h"

#include <QPainter>
#include <QPainterPath>

namespace qp::ui {

Surface::Surface(ThemeColor fill, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), radius_(radius) {}

void Surface::setFill(const ThemeColor& fill) {
  fill_ = fill;
  update();
}

void Surface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (radius_ <= 0) {
    p.fillRect(rect(), fill_.resolve());
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), radius_, radius_);
  p.fillPath(box, fill_.resolve());
}

namespace {

// The colour the widget stands on: the nearest ancestor that fills its background, else the
// window's.
QColor colourBehind(const QWidget* widget) {
  for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
    if (w->autoFillBackground() || w->isWindow()) return w->palette().color(w->backgroundRole());
  return activeTheme().colors.surface;
}

}  // namespace

RoundedClipEffect::RoundedClipEffect(qreal radius, QObject* parent)
    : QGraphicsEffect(parent), radius_(radius) {}

void RoundedClipEffect::draw(QPainter* painter) {
  // The content is drawn as it is; then what lies outside the rounded shape is covered with the
  // colour behind it, anti-aliased, so the edge pixels mix the two as the shape covers them.
  // Only the four corners are touched, and nothing is drawn off screen. (The colour is needed
  // anyway: Qt leaves the ancestors unpainted behind children that fill themselves.)
  drawSource(painter);
  const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
  if (box.isEmpty()) return;
  QPainterPath outside;
  outside.addRect(box);
  QPainterPath shape;
  shape.addRoundedRect(box, radius_, radius_);
  outside = outside.subtracted(shape);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(outside, colourBehind(qobject_cast<QWidget*>(parent())));
  painter->restore();
}

}  // namespace qp::ui
