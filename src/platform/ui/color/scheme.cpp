/*
 * Builds a light or dark colour scheme from a single seed colour. The seed's hue is combined with
 * fixed chromas into palettes, and tonalSpot picks a tone from them for each role except the black
 * shadow and scrim. roles() lists the same members by name, so a new role has to be added to the
 * struct, to tonalSpot and to that list.
 */
#include "platform/ui/color/scheme.h"

#include "platform/ui/color/hct.h"

namespace qp::ui {
namespace {

using color::TonalPalette;

// Each palette is just a hue and a chroma; no colour is computed until a tone is asked for.
struct Palettes {
  TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;
};

// The seed's own chroma and tone are dropped, so a pale and a vivid seed of equal hue give the
// same scheme. The tertiary hue is turned by 60 degrees and wrapped, so 330 becomes 30. The error
// palette does not depend on the seed.
Palettes tonalSpotPalettes(QRgb seed) {
  const color::Hct source = color::Hct::fromArgb(seed);
  return Palettes{
      TonalPalette(source.hue, 36.0),
      TonalPalette(source.hue, 16.0),
      TonalPalette(color::sanitizeDegrees(source.hue + 60.0), 24.0),
      TonalPalette(source.hue, 6.0),
      TonalPalette(source.hue, 8.0),
      TonalPalette(25.0, 84.0),
  };
}

// Takes the light tone before the dark one. Each call solves for a colour afresh, which makes 29
// solves per scheme, so a scheme is better kept than rebuilt for every paint.
QColor tone(const TonalPalette& p, double light, double dark, bool isDark) {
  return QColor::fromRgb(p.tone(isDark ? dark : light));
}

}  // namespace

ColorScheme ColorScheme::tonalSpot(QRgb seed, bool dark) {
  const Palettes p = tonalSpotPalettes(seed);
  ColorScheme s;
  s.dark = dark;
  // The four accent groups share these tone pairs. A fill and the colour drawn on it lie 60 tones
  // apart in both modes: 40 and 100 or 80 and 20, and for containers 90 and 30 or 30 and 90.
  s.primary = tone(p.primary, 40, 80, dark);
  s.onPrimary = tone(p.primary, 100, 20, dark);
  s.primaryContainer = tone(p.primary, 90, 30, dark);
  s.onPrimaryContainer = tone(p.primary, 30, 90, dark);
  s.secondary = tone(p.secondary, 40, 80, dark);
  s.onSecondary = tone(p.secondary, 100, 20, dark);
  s.secondaryContainer = tone(p.secondary, 90, 30, dark);
  s.onSecondaryContainer = tone(p.secondary, 30, 90, dark);
  s.tertiary = tone(p.tertiary, 40, 80, dark);
  s.onTertiary = tone(p.tertiary, 100, 20, dark);
  s.tertiaryContainer = tone(p.tertiary, 90, 30, dark);
  s.onTertiaryContainer = tone(p.tertiary, 30, 90, dark);
  s.error = tone(p.error, 40, 80, dark);
  s.onError = tone(p.error, 100, 20, dark);
  s.errorContainer = tone(p.error, 90, 30, dark);
  s.onErrorContainer = tone(p.error, 30, 90, dark);
  s.surface = tone(p.neutral, 98, 6, dark);
  s.onSurface = tone(p.neutral, 10, 90, dark);
  s.onSurfaceVariant = tone(p.neutralVariant, 30, 80, dark);
  // From lowest to highest the containers darken from 100 to 90 in light mode and brighten from 4
  // to 22 in dark mode. The plain surface, at 98 or 6, sits between the first two steps.
  s.surfaceContainerLowest = tone(p.neutral, 100, 4, dark);
  s.surfaceContainerLow = tone(p.neutral, 96, 10, dark);
  s.surfaceContainer = tone(p.neutral, 94, 12, dark);
  s.surfaceContainerHigh = tone(p.neutral, 92, 17, dark);
  s.surfaceContainerHighest = tone(p.neutral, 90, 22, dark);
  s.outline = tone(p.neutralVariant, 50, 60, dark);
  s.outlineVariant = tone(p.neutralVariant, 80, 30, dark);
  s.inverseSurface = tone(p.neutral, 20, 90, dark);
  s.inverseOnSurface = tone(p.neutral, 95, 20, dark);
  // The tones of primary with the modes swapped, to suit the inverse surface, which is dark in a
  // light scheme and light in a dark one.
  s.inversePrimary = tone(p.primary, 80, 40, dark);
  s.shadow = QColor(Qt::black);
  s.scrim = QColor(Qt::black);
  return s;
}

// Member pointers let one list serve any scheme, read as scheme.*role.member. The list is built on
// the first call and lives until the program ends, so callers may keep the reference.
const std::vector<ColorScheme::Role>& ColorScheme::roles() {
  static const std::vector<Role> all = {
      {QStringLiteral("primary"), &ColorScheme::primary},
      {QStringLiteral("onPrimary"), &ColorScheme::onPrimary},
      {QStringLiteral("primaryContainer"), &ColorScheme::primaryContainer},
      {QStringLiteral("onPrimaryContainer"), &ColorScheme::onPrimaryContainer},
      {QStringLiteral("secondary"), &ColorScheme::secondary},
      {QStringLiteral("onSecondary"), &ColorScheme::onSecondary},
      {QStringLiteral("secondaryContainer"), &ColorScheme::secondaryContainer},
      {QStringLiteral("onSecondaryContainer"), &ColorScheme::onSecondaryContainer},
      {QStringLiteral("tertiary"), &ColorScheme::tertiary},
      {QStringLiteral("onTertiary"), &ColorScheme::onTertiary},
      {QStringLiteral("tertiaryContainer"), &ColorScheme::tertiaryContainer},
      {QStringLiteral("onTertiaryContainer"), &ColorScheme::onTertiaryContainer},
      {QStringLiteral("error"), &ColorScheme::error},
      {QStringLiteral("onError"), &ColorScheme::onError},
      {QStringLiteral("errorContainer"), &ColorScheme::errorContainer},
      {QStringLiteral("onErrorContainer"), &ColorScheme::onErrorContainer},
      {QStringLiteral("surface"), &ColorScheme::surface},
      {QStringLiteral("onSurface"), &ColorScheme::onSurface},
      {QStringLiteral("onSurfaceVariant"), &ColorScheme::onSurfaceVariant},
      {QStringLiteral("surfaceContainerLowest"), &ColorScheme::surfaceContainerLowest},
      {QStringLiteral("surfaceContainerLow"), &ColorScheme::surfaceContainerLow},
      {QStringLiteral("surfaceContainer"), &ColorScheme::surfaceContainer},
      {QStringLiteral("surfaceContainerHigh"), &ColorScheme::surfaceContainerHigh},
      {QStringLiteral("surfaceContainerHighest"), &ColorScheme::surfaceContainerHighest},
      {QStringLiteral("outline"), &ColorScheme::outline},
      {QStringLiteral("outlineVariant"), &ColorScheme::outlineVariant},
      {QStringLiteral("inverseSurface"), &ColorScheme::inverseSurface},
      {QStringLiteral("inverseOnSurface"), &ColorScheme::inverseOnSurface},
      {QStringLiteral("inversePrimary"), &ColorScheme::inversePrimary},
      {QStringLiteral("shadow"), &ColorScheme::shadow},
      {QStringLiteral("scrim"), &ColorScheme::scrim},
  };
  return all;
}

}  // namespace qp::ui
