#pragma once

#include "platform/ui/theme.h"

#include <QRgb>

namespace qp {

// The program's two themes, made once from the seed colour on first use.
struct QuillpostTheme {
  static constexpr QRgb seed = 0xFF4A6FA5;
  static const ui::Theme& light();
  static const ui::Theme& dark();
};

}  // namespace qp
