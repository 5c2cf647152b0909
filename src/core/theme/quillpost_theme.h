#pragma once

#include "platform/ui/theme.h"

#include <QRgb>

namespace qp {

// The program's two themes, made once from the seed colour on first use.
struct QuillpostTheme {
  static constexpr QRgb seed = 0xFF4A6FA5;
  // The seed's tonal-spot scheme, without deriving it: the same roles as
  // ColorScheme::tonalSpot(seed, dark).
  static ui::ColorScheme scheme(bool dark);
  static const ui::Theme& light();
  static const ui::Theme& dark();
};

}  // namespace qp
