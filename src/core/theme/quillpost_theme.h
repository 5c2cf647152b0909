#pragma once

#include "platform/ui/theme.h"

#include <QFont>
#include <QRgb>
#include <QStringList>

namespace qp {

// The program's two themes, made once from the seed colour on first use.
struct QuillpostTheme {
  static constexpr QRgb seed = 0xFF4A6FA5;
  // Segoe UI on Windows; on Linux the first installed of a few good sans faces.
  static QStringList fontFamilies();
  static QFont font();  // the body-medium size (14 px), also the application's font
  // The seed's tonal-spot scheme, without deriving it: the same roles as
  // ColorScheme::tonalSpot(seed, dark).
  static ui::ColorScheme scheme(bool dark);
  static const ui::Theme& light();
  static const ui::Theme& dark();
};

}  // namespace qp
