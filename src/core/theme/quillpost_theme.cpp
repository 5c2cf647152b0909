#include "core/theme/quillpost_theme.h"

#include <QApplication>

namespace qp {
namespace {

ui::Theme make(bool dark) {
  ui::Theme theme = ui::Theme::fromScheme(ui::ColorScheme::tonalSpot(QuillpostTheme::seed, dark));
  theme.font = QuillpostTheme::font();
  theme.text = ui::TextStyles::material(theme.font);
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

QStringList QuillpostTheme::fontFamilies() {
#ifdef Q_OS_WIN
  return {QStringLiteral("Segoe UI")};
#else
  // Material's own face first, then the sans faces desktops ship; DejaVu is the last resort.
  return {QStringLiteral("Roboto"), QStringLiteral("Noto Sans"), QStringLiteral("Cantarell"),
          QStringLiteral("Ubuntu"), QStringLiteral("DejaVu Sans")};
#endif
}

QFont QuillpostTheme::font() {
  QFont f = QApplication::font();
  f.setFamilies(fontFamilies());
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(14);
  return f;
}

const ui::Theme& QuillpostTheme::light() {
  static const ui::Theme theme = make(false);
  return theme;
}

const ui::Theme& QuillpostTheme::dark() {
  static const ui::Theme theme = make(true);
  return theme;
}

}  // namespace qp
