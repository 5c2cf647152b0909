#pragma once

#include <QColor>
#include <QString>

#include <vector>

namespace qp::ui {

// The colour roles of a Material 3 scheme. Painted widgets read these; the palette and the
// generated style sheet are made from them.
struct ColorScheme {
  bool dark = false;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, onSurfaceVariant;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  QColor outline, outlineVariant;
  QColor inverseSurface, inverseOnSurface, inversePrimary;
  QColor shadow, scrim;

  // The tonal-spot scheme (the standard one) of a seed colour.
  static ColorScheme tonalSpot(QRgb seed, bool dark);

  // Every role by its name, for tests and the style sheet.
  struct Role {
    QString name;
    QColor ColorScheme::*member;
  };
  static const std::vector<Role>& roles();
};

}  // namespace qp::ui
