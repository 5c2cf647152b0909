#pragma once

#include "platform/ui/color/scheme.h"

#include <QFont>
#include <QPalette>
#include <QString>

#include <functional>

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

// The Material 3 type scale in logical pixels, in the family of `base` (the application's
// font when none is given).
struct TextStyles {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;

  static TextStyles material();
  static TextStyles material(const QFont& base);
};

// A complete look: colour roles, type scale and the tap-target setting.
struct Theme {
  ColorScheme colors;
  TextStyles text;
  // The family every text of the theme is set in (also the application's font).
  QFont font;
  // True when small controls get a 48 by 48 hit area (touch platforms); false on desktops.
  bool paddedTapTargets = false;

  bool isDark() const { return colors.dark; }
  static Theme fromScheme(ColorScheme scheme);

  QPalette palette() const;
  // The one application-wide style sheet: buttons by variant, fields, dividers, app bars.
  QString styleSheet() const;
};

struct Theme;

// A colour that follows the theme: a role of the colour scheme (with an opacity), a colour
// derived from the theme, or a fixed colour. Widgets keep one and resolve it when they paint, so
// a change of theme needs no restyling of any widget.
class ThemeColor {
 public:
  using Role = QColor ColorScheme::*;
  ThemeColor() = default;  // none: the widget's own default
  ThemeColor(Role role, double opacity = 1.0) : role_(role), opacity_(opacity) {}  // NOLINT
  ThemeColor(const QColor& fixed) : fixed_(fixed) {}                               // NOLINT
  static ThemeColor derived(std::function<QColor(const Theme&)> derive);

  bool isValid() const { return role_ || derive_ || fixed_.isValid(); }
  QColor resolve(const Theme& theme) const;
  QColor resolve() const;  // in the active theme

 private:
  Role role_ = nullptr;
  double opacity_ = 1.0;
  std::function<QColor(const Theme&)> derive_;
  QColor fixed_;
};

// The theme the application shows now (set by ThemeController); painted widgets read their
// roles from it. Before any theme is applied it is the light theme of the default seed.
const Theme& activeTheme();
void setActiveTheme(const Theme& theme);

// Colour helpers shared by painted widgets.
QColor withAlpha(const QColor& c, double opacity);
QColor blend(const QColor& over, const QColor& base);  // normal alpha blending
QColor mix(const QColor& from, const QColor& to, double t);  // `from` at 0, `to` at 1

}  // namespace qp::ui
