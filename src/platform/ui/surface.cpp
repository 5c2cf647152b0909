#include "platform/ui/surface.h"

#include <QImage>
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
  QPoint offset;
  const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
  if (source.isNull()) return;
  // The rounded shape is painted with coverage first; the content is then kept only where the
  // shape is, in proportion to its coverage, so the edge is as smooth as the shape.
  const qreal ratio = source.devicePixelRatio();
  QImage clipped(source.size(), QImage::Format_ARGB32_Premultiplied);
  clipped.setDevicePixelRatio(ratio);
  clipped.fill(Qt::transparent);
  {
    QPainter p(&clipped);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(source.size()) / ratio), radius_, radius_);
    p.fillPath(shape, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.drawPixmap(0, 0, source);
    // Qt leaves the ancestors unpainted behind children that fill themselves, so the corners
    // cut off would show what was there before: lay the content on the colour behind it.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(source.size()) / ratio),
               colourBehind(qobject_cast<QWidget*>(parent())));
  }
  const QTransform world = painter->worldTransform();
  painter->setWorldTransform(QTransform());
  painter->drawImage(offset, clipped);
  painter->setWorldTransform(world);
}

}  // namespace qp::ui
