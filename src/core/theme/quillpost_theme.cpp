#include "core/theme/quillpost_theme.h"

#include <QApplication>
#include <array>

namespace qp {
namespace {

// The seed's two tonal-spot schemes, every role in the order of ColorScheme::roles(), as the
// derivation gives them (a test holds them to it). Deriving them at every start took longer
// than everything else the first frame waits for.
constexpr std::array<QRgb, 31> kLightRoles = {
    0xFF3E5F90, 0xFFFFFFFF, 0xFFD5E3FF, 0xFF244777, 0xFF555F71, 0xFFFFFFFF,
    0xFFD9E3F8, 0xFF3D4758, 0xFF6E5676, 0xFFFFFFFF, 0xFFF8D8FE, 0xFF553E5D,
    0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFF9F9FF, 0xFF191C20,
    0xFF43474E, 0xFFFFFFFF, 0xFFF3F3FA, 0xFFEDEDF4, 0xFFE7E8EE, 0xFFE1E2E9,
    0xFF74777F, 0xFFC4C6CF, 0xFF2E3035, 0xFFF0F0F7, 0xFFA7C8FF, 0xFF000000,
    0xFF000000,
};
constexpr std::array<QRgb, 31> kDarkRoles = {
    0xFFA7C8FF, 0xFF03305F, 0xFF244777, 0xFFD5E3FF, 0xFFBDC7DC, 0xFF273141,
    0xFF3D4758, 0xFFD9E3F8, 0xFFDBBDE2, 0xFF3E2845, 0xFF553E5D, 0xFFF8D8FE,
    0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF111318, 0xFFE1E2E9,
    0xFFC4C6CF, 0xFF0C0E13, 0xFF191C20, 0xFF1D2024, 0xFF282A2F, 0xFF32353A,
    0xFF8E9199, 0xFF43474E, 0xFFE1E2E9, 0xFF2E3035, 0xFF3E5F90, 0xFF000000,
    0xFF000000,
};

ui::Theme make(bool dark) {
  ui::Theme theme = ui::Theme::fromScheme(QuillpostTheme::scheme(dark));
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
  // Tahoma stands in where Segoe UI is missing (wine), so a fallback never turns to a serif.
  return {QStringLiteral("Segoe UI"), QStringLiteral("Tahoma")};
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

ui::ColorScheme QuillpostTheme::scheme(bool dark) {
  const auto& values = dark ? kDarkRoles : kLightRoles;
  const auto& roles = ui::ColorScheme::roles();
  ui::ColorScheme scheme;
  scheme.dark = dark;
  for (size_t i = 0; i < roles.size() && i < values.size(); ++i)
    scheme.*(roles[i].member) = QColor::fromRgba(values[i]);
  return scheme;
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
