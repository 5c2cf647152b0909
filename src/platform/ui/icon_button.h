#pragma once

#include "platform/ui/icons.h"

#include <QString>

class QToolButton;
class QWidget;

namespace qp::ui {

struct IconButtonLook {
  int size = 48;  // the fixed square of the button; 0 leaves it the style's size
  int iconSize = 24;
  ThemeColor color = &ColorScheme::onSurfaceVariant;
  bool pointing = false;  // the hand cursor over it
};

// A flat button showing only an icon. Its tip is also what screen readers say, since there is no
// text to read.
QToolButton* iconButton(Icon icon, const QString& tip, QWidget* parent,
                        const IconButtonLook& look = {});

}  // namespace qp::ui
