#include "core/theme/quillpost_theme.h"

namespace qp {
namespace {

ui::Theme make(bool dark) {
  ui::Theme theme = ui::Theme::fromScheme(ui::ColorScheme::tonalSpot(QuillpostTheme::seed, dark));
  ui::TextStyles& t = theme.text;
  t.bodyLarge.lineHeight = 1.5;
  t.bodyMedium.lineHeight = 1.45;
  t.titleMedium = t.titleMedium.withWeight(QFont::DemiBold);
  t.titleSmall = t.titleSmall.withWeight(QFont::DemiBold);
  // Desktop platforms keep their natural tap targets.
  theme.paddedTapTargets = false;
  return theme;
}

}  // namespace

const ui::Theme& QuillpostTheme::light() {
  static const ui::Theme theme = make(false);
  return theme;
}

const ui::Theme& QuillpostTheme::dark() {
  static const ui::Theme theme = make(true);
  return theme;
}

}  // namespace qp
