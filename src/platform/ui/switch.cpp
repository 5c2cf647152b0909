/*
 * Paints a checkable button as a track with a thumb, taking both its shape and its colours from
 * the checked and enabled state at each paint.
 */
#include "platform/ui/switch.h"

#include "platform/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace qp::ui {

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void Switch::paintEvent(QPaintEvent*) {
  const ColorScheme& c = activeTheme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The outline's pen is 2 wide and centred on the path, so the inset of 1 keeps its outer half
  // inside the widget.
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath path;
  path.addRoundedRect(track, track.height() / 2, track.height() / 2);
  const bool on = isChecked();
  const double fade = isEnabled() ? 1.0 : 0.38;
  if (on) {
    p.fillPath(path, withAlpha(c.primary, fade));
  } else {
    p.fillPath(path, withAlpha(c.surfaceContainerHighest, fade));
    p.setPen(QPen(withAlpha(c.outline, fade), 2));
    p.drawPath(path);
  }
  const qreal d = on ? 24 : 16;
  // At 52 by 32 the track runs from 1 to 51 with radius 15, which centres the thumb at 36 when on
  // and 16 when off.
  const qreal cx = on ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(on ? c.onPrimary : c.outline, fade));
  p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

}  // namespace qp::ui
