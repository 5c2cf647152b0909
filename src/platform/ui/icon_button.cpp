/*
 * Builds a flat tool button whose icon looks up its theme colour each time it is drawn.
 */
#include "platform/ui/icon_button.h"

#include <QToolButton>

namespace qp::ui {

QToolButton* iconButton(Icon icon, const QString& tip, QWidget* parent,
                        const IconButtonLook& look) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(Icons::icon(icon, look.iconSize, look.color));
  button->setIconSize(QSize(look.iconSize, look.iconSize));
  // A negative size counts as 0; the default 48 leaves 12 px around a 24 px icon.
  if (look.size > 0) button->setFixedSize(look.size, look.size);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  if (look.pointing) button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace qp::ui
