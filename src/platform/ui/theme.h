#pragma once

#include "platform/ui/color/scheme.h"

#include <QFont>
#include <QPalette>
#include <QString>

namespace qp::ui {

// One step of the type scale: a font (pixel size and weight) and the line height as a factor of
// the size.
struct TextStyle {
  QFont font;
  double lineHeight = 1.2;

  int pixelSize() const { return font.pixelSize(); }
  int lineSpacing() const { return qRound(font.pixelSize() * lineHeight); }
  TextStyle withWeight(QFont::Weight weight) const;
};

// The Material 3 type scale in logical pixels.
struct TextStyles {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;

  static TextStyles material();
};

// A complete look: colour roles, type scale and the tap-target setting.
struct Theme {
  ColorScheme colors;
  TextStyles text;
  // True when small controls get a 48 by 48 hit area (touch platforms); false on desktops.
  bool paddedTapTargets = false;

  bool isDark() const { return colors.dark; }
  static Theme fromScheme(ColorScheme scheme);

  QPalette palette() const;
  // The one application-wide style sheet: buttons by variant, fields, dividers, app bars.
  QString styleSheet() const;
};

// The theme the application shows now (set by ThemeController); painted widgets read their
// roles from it. Before any theme is applied it is the light theme of the default seed.
const Theme& activeTheme();
void setActiveTheme(const Theme& theme);

// Colour helpers shared by painted widgets.
QColor withAlpha(const QColor& c, double opacity);
QColor blend(const QColor& over, const QColor& base);  // normal alpha blending

}  // namespace qp::ui
