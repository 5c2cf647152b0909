#include "platform/ui/surface.h"

#include "platform/ui/accessibility.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QtMath>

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

// The colour the widget stands on: the nearest ancestor that fills itself, else the window's.
QColor colourBehind(const QWidget* widget) {
  for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (const auto* surface = qobject_cast<const Surface*>(w);
        surface && surface->fill().alpha() == 255)
      return surface->fill();
    if (w->autoFillBackground() || w->isWindow()) return w->palette().color(w->backgroundRole());
  }
  return activeTheme().colors.surface;
}

}  // namespace

RoundedClip::RoundedClip(qreal radius, QWidget* clipped) : QWidget(clipped), radius_(radius) {
  setObjectName(QStringLiteral("qpRoundedClip"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleRole(this, QAccessible::NoRole);
  setGeometry(clipped->rect());
  clipped->installEventFilter(this);
  show();
}

bool RoundedClip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // A child added later would paint over the corners.
    if (event->type() == QEvent::ChildAdded) raise();
  }
  return QWidget::eventFilter(watched, event);
}

void RoundedClip::resizeEvent(QResizeEvent*) {
  // What lies outside the rounded shape gets the colour behind, anti-aliased, so the edge pixels
  // mix the two as the shape covers them.
  const QRectF box(rect());
  QPainterPath outside;
  outside.addRect(box);
  QPainterPath shape;
  shape.addRoundedRect(box, radius_, radius_);
  corners_ = outside.subtracted(shape);
  // The clip takes only its corners: an update inside the card never repaints it.
  const int r = qCeil(radius_);
  QRegion covered;
  for (const QPoint at : {QPoint(0, 0), QPoint(width() - r, 0), QPoint(0, height() - r),
                          QPoint(width() - r, height() - r)})
    covered += QRect(at, QSize(r, r));
  setMask(covered);
}

void RoundedClip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(corners_, colourBehind(parentWidget()));
}

}  // namespace qp::ui
