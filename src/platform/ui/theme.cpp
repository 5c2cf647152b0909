/*
 * Turns a colour scheme into what the widgets draw with: a type scale, a QPalette, one style sheet
 * string, and colours looked up while painting. Theme::fromScheme joins the scheme with text
 * styles built from the application's font; palette and styleSheet then translate the same scheme
 * roles for Qt's own drawing. The theme in force sits in one process-wide slot, which
 * setActiveTheme fills and activeTheme reads, deriving a default while it is empty.
 * ThemeColor::resolve without an argument goes through that slot, so a painted colour follows the
 * theme, whereas a palette or style sheet holds fixed values and must be produced anew for each
 * theme.
 */
#include "platform/ui/theme.h"

#include <QApplication>

#include <optional>

namespace qp::ui {
namespace {

constexpr QRgb kDefaultSeed = 0xFF4A6FA5;

TextStyle makeStyle(const QFont& base, int px, double lineHeightPx, QFont::Weight weight) {
  QFont f = base;
  f.setPixelSize(px);
  f.setWeight(weight);
  return TextStyle{f, lineHeightPx / px};
}

// Writes a colour the way a style sheet reads it. The hex form has no room for alpha, so it serves
// opaque colours only; others become rgba() with alpha on the 0 to 255 scale, so an opacity of
// 0.08 is written as 20.
QString css(const QColor& c) {
  if (c.alpha() == 255) return c.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

// The theme the application set. Until one is set (tests of single widgets) the default seed's
// light theme, derived only when read: a start that sets its own never derives it.
std::optional<Theme>& active() {
  // Built on the first call, so code that runs during static initialisation finds it ready. Both
  // the getter and the setter of the active theme work on this one object.
  static std::optional<Theme> theme;
  return theme;
}

}  // namespace

// Works on a copy, so the style of the theme itself is left alone. The line height factor still
// fits, since only the weight changes and not the pixel size.
TextStyle TextStyle::withWeight(QFont::Weight weight) const {
  TextStyle s = *this;
  s.font.setWeight(weight);
  return s;
}

TextStyles TextStyles::material() {
  // Reads the application's font at the time of the call; styles already built do not follow a
  // later change of that font.
  return material(QApplication::font());
}

TextStyles TextStyles::material(const QFont& base) {
  // The table below gives size and line height in pixels, and makeStyle turns the second into a
  // factor. For displayLarge that is 64 / 57, about 1.123, from which lineSpacing gets 64 again.
  const auto style = [&base](int px, double lineHeightPx, QFont::Weight weight) {
    return makeStyle(base, px, lineHeightPx, weight);
  };
  TextStyles t;
  t.displayLarge = style(57, 64, QFont::Normal);
  t.displayMedium = style(45, 52, QFont::Normal);
  t.displaySmall = style(36, 44, QFont::Normal);
  t.headlineLarge = style(32, 40, QFont::Normal);
  t.headlineMedium = style(28, 36, QFont::Normal);
  t.headlineSmall = style(24, 32, QFont::Normal);
  t.titleLarge = style(22, 28, QFont::Normal);
  t.titleMedium = style(16, 24, QFont::Medium);
  t.titleSmall = style(14, 20, QFont::Medium);
  t.bodyLarge = style(16, 24, QFont::Normal);
  t.bodyMedium = style(14, 20, QFont::Normal);
  t.bodySmall = style(12, 16, QFont::Normal);
  t.labelLarge = style(14, 20, QFont::Medium);
  t.labelMedium = style(12, 16, QFont::Medium);
  t.labelSmall = style(11, 16, QFont::Medium);
  return t;
}

Theme Theme::fromScheme(ColorScheme scheme) {
  Theme t;
  t.colors = std::move(scheme);
  // Set before the type scale, which is built from this very font, so that the text styles and the
  // font given to the application share a family.
  t.font = QApplication::font();
  t.text = TextStyles::material(t.font);
  return t;
}

QPalette Theme::palette() const {
  const ColorScheme& c = colors;
  QPalette p;
  p.setColor(QPalette::Window, c.surface);
  p.setColor(QPalette::WindowText, c.onSurface);
  p.setColor(QPalette::Base, c.surfaceContainerLowest);
  p.setColor(QPalette::AlternateBase, c.surfaceContainerLow);
  p.setColor(QPalette::Text, c.onSurface);
  p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
  p.setColor(QPalette::Button, c.surfaceContainerHigh);
  p.setColor(QPalette::ButtonText, c.primary);
  p.setColor(QPalette::BrightText, c.error);
  p.setColor(QPalette::Highlight, c.primary);
  p.setColor(QPalette::HighlightedText, c.onPrimary);
  p.setColor(QPalette::Link, c.primary);
  p.setColor(QPalette::LinkVisited, c.tertiary);
  p.setColor(QPalette::ToolTipBase, c.inverseSurface);
  p.setColor(QPalette::ToolTipText, c.inverseOnSurface);
  p.setColor(QPalette::Light, c.surfaceContainerLowest);
  p.setColor(QPalette::Midlight, c.outlineVariant);
  p.setColor(QPalette::Mid, c.outline);
  p.setColor(QPalette::Dark, c.onSurfaceVariant);
  p.setColor(QPalette::Shadow, c.shadow);
  // Has to come after the calls above: setColor without a colour group writes all groups, the
  // disabled one included, and would undo these entries. Only the three text roles fade; the other
  // roles look the same in a disabled widget.
  const QColor disabled = withAlpha(c.onSurface, 0.38);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

// Colours go into the string as literals, so a sheet belongs to the theme it was made from. The
// order of the rules matters: where two selectors weigh the same, the later one wins, so moving a
// rule can change how a control looks. Many selectors test dynamic properties such as qpVariant,
// which Qt evaluates when it polishes a widget; a property changed after that needs the widget
// polished again.
QString Theme::styleSheet() const {
  const ColorScheme& c = colors;
  // Both disabled colours stay translucent, so a disabled control takes on some of what lies
  // behind it.
  const QString disabledBg = css(withAlpha(c.onSurface, 0.12));
  const QString disabledFg = css(withAlpha(c.onSurface, 0.38));
  QString s;
  // The ground that the variants below build on, and the whole look of a button without qpVariant.
  // The radius is half the minimum height, which makes the ends round; a change to one calls for
  // the other.
  s += QStringLiteral(
           "QPushButton { border: none; border-radius: 20px; min-height: 40px;"
           " padding: 0 24px; font-size: 14px; font-weight: 500; color: %1;"
           " background: transparent; outline: none; }")
           .arg(css(c.primary));
  s += QStringLiteral("QPushButton:hover { background: %1; }").arg(css(withAlpha(c.primary, 0.08)));
  s += QStringLiteral("QPushButton:disabled { color: %1; }").arg(disabledFg);
  s += QStringLiteral("QPushButton[qpVariant=\"text\"] { padding: 0 12px; }");
  // An attribute selector weighs as much as :hover, so this later fill beats the plain hover tint
  // above. That is why the variants with a fill of their own each bring a hover rule too.
  s += QStringLiteral("QPushButton[qpVariant=\"filled\"] { background: %1; color: %2; }")
           .arg(css(c.primary), css(c.onPrimary));
  // A hover background replaces the fill instead of lying over it. The 8 % tint is therefore
  // blended into the fill first; used as it is, it would let the surface behind the button show
  // through.
  s += QStringLiteral("QPushButton[qpVariant=\"filled\"]:hover { background: %1; }")
           .arg(css(blend(withAlpha(c.onPrimary, 0.08), c.primary)));
  s += QStringLiteral("QPushButton[qpVariant=\"tonal\"] { background: %1; color: %2; }")
           .arg(css(c.secondaryContainer), css(c.onSecondaryContainer));
  s += QStringLiteral("QPushButton[qpVariant=\"tonal\"]:hover { background: %1; }")
           .arg(css(blend(withAlpha(c.onSecondaryContainer, 0.08), c.secondaryContainer)));
  // Sets no background, so the plain hover rule above still tints this variant.
  s += QStringLiteral("QPushButton[qpVariant=\"outlined\"] { border: 1px solid %1; }")
           .arg(css(c.outline));
  s += QStringLiteral("QPushButton[qpVariant=\"destructive\"] { background: %1; color: %2; }")
           .arg(css(c.error), css(c.onError));
  s += QStringLiteral("QPushButton[qpVariant=\"destructive\"]:hover { background: %1; }")
           .arg(css(blend(withAlpha(c.onError, 0.08), c.error)));
  // A text button for a risky step ("Sign out"): the error colour instead of the primary one.
  s += QStringLiteral("QPushButton[qpVariant=\"text\"][qpError=\"true\"] { color: %1; }")
           .arg(css(c.error));
  s += QStringLiteral("QPushButton[qpVariant=\"text\"][qpError=\"true\"]:hover { background: %1; }")
           .arg(css(withAlpha(c.error, 0.08)));
  // Weighs the same as the hover rules of the filled variants and as the error colour of a text
  // button, and wins over them by coming later. It must stay below them, or a disabled "Sign out"
  // would keep its error colour.
  s += QStringLiteral("QPushButton[qpVariant]:disabled { background: %1; color: %2; }")
           .arg(disabledBg, disabledFg);
  // Takes back the fill that the rule just above gives to every variant, so it has to follow it.
  // The faded text colour from that rule still applies.
  s += QStringLiteral("QPushButton[qpVariant=\"text\"]:disabled { background: transparent; }");
  s += QStringLiteral(
           "QLineEdit, QPlainTextEdit, QTextEdit { border: 1px solid %1;"
           " border-radius: 4px; padding: 8px 12px; background: transparent;"
           " color: %2; selection-background-color: %3; selection-color: %4; }")
           .arg(css(c.outline), css(c.onSurface), css(c.primary), css(c.onPrimary));
  // The border grows by 1 px while the padding shrinks by 1 px, so the text does not jump on
  // focus: 1 + 8 and 2 + 7 both leave 9 px above it, 1 + 12 and 2 + 11 both leave 13 px beside it.
  // Change both rules together.
  s += QStringLiteral(
           "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus"
           " { border: 2px solid %1; padding: 7px 11px; }")
           .arg(css(c.primary));
  // A filled search field: a pill without an outline, its focus a 2 px line of its own.
  s += QStringLiteral(
           "QLineEdit[qpFilled=\"true\"] { border: none; border-radius: 24px; min-height: 48px;"
           " padding: 0 16px; background: %1; }"
           "QLineEdit[qpFilled=\"true\"]:focus { border: 2px solid %2; padding: 0 14px; }")
           .arg(css(c.surfaceContainerHighest), css(c.primary));
  // The equal minimum and maximum pin the line to 1 px, even where a layout has height to spare.
  s += QStringLiteral(
           "QFrame[qpRole=\"divider\"] { background: %1; border: none;"
           " min-height: 1px; max-height: 1px; }")
           .arg(css(c.outlineVariant));
  s += QStringLiteral("QToolBar { background: %1; border: none; color: %2; spacing: 4px; }")
           .arg(css(c.surface), css(c.onSurface));
  s += QStringLiteral(
           "QToolButton { color: %1; border: none; border-radius: 20px; padding: 8px;"
           " outline: none; }"
           "QToolButton:hover { background: %2; }")
           .arg(css(c.onSurfaceVariant), css(withAlpha(c.onSurface, 0.08)));
  // As with push buttons, the fill outweighs the plain QToolButton hover rule by coming later, so
  // it needs a blended hover colour of its own.
  s += QStringLiteral(
           "QToolButton[qpVariant=\"filled\"] { background: %1; }"
           "QToolButton[qpVariant=\"filled\"]:hover { background: %2; }"
           "QToolButton[qpVariant=\"filled\"]:disabled { background: %3; }")
           .arg(css(c.primary), css(blend(withAlpha(c.onPrimary, 0.08), c.primary)), disabledBg);
  // The same two roles as ToolTipBase and ToolTipText in palette(); keep them in step.
  s += QStringLiteral("QToolTip { background: %1; color: %2; border: none; padding: 4px 8px; }")
           .arg(css(c.inverseSurface), css(c.inverseOnSurface));
  // A short list to choose from beside a text (the licences): framed as the text box is.
  s += QStringLiteral(
           "QListWidget[qpRole=\"choices\"] { border: 1px solid %1; border-radius: 4px;"
           " padding: 4px; background: transparent; color: %2; outline: none; }"
           "QListWidget[qpRole=\"choices\"]::item { padding: 4px 8px; border-radius: 4px; }"
           "QListWidget[qpRole=\"choices\"]::item:selected { background: %3; color: %4; }")
           .arg(css(c.outline), css(c.onSurface), css(c.secondaryContainer),
                css(c.onSecondaryContainer));
  // Menus, scroll bars, check boxes and drop-downs are drawn by QuillpostStyle (a rule here for
  // a drop-down itself would take its drawing over); the list of a drop-down opens as a menu.
  s += QStringLiteral(
      "QComboBox QAbstractItemView { background: transparent; border: none; outline: none; }");
  // The hour and minute boxes of the time picker; the one that has the keyboard in primary, its
  // number (which typing replaces) without a selection box. The line edit in a spin box takes
  // its colours from the spin box's rules.
  s += QStringLiteral(
           "QSpinBox[qpClockBox=\"true\"] { border: 2px solid transparent; border-radius: 8px;"
           " background: %1; color: %2; }"
           "QSpinBox[qpClockBox=\"true\"]:focus { border-color: %3; background: %4; color: %5;"
           " selection-background-color: transparent; selection-color: %5; }"
           "QSpinBox[qpClockBox=\"true\"] QLineEdit { border: none; padding: 0;"
           " background: transparent; }")
           .arg(css(c.surfaceContainerHighest), css(c.onSurface), css(c.primary),
                css(c.primaryContainer), css(c.onPrimaryContainer));
  // Segmented buttons: one control whose segments share their borders.
  s += QStringLiteral(
           "QPushButton[qpSegment] { border: 1px solid %1; border-radius: 0; padding: 0 12px;"
           " min-height: 38px; }"
           "QPushButton[qpSegment=\"middle\"], QPushButton[qpSegment=\"last\"]"
           " { border-left: none; }"
           "QPushButton[qpSegment=\"first\"] { border-top-left-radius: 20px;"
           " border-bottom-left-radius: 20px; }"
           "QPushButton[qpSegment=\"last\"] { border-top-right-radius: 20px;"
           " border-bottom-right-radius: 20px; }"
           "QPushButton[qpSegment][qpVariant=\"tonal\"] { color: %2; }"
           "QPushButton[qpSegment][qpVariant=\"outlined\"] { color: %3; }")
           .arg(css(c.outline), css(c.onSecondaryContainer), css(c.onSurface));
  // A button among chips (the reading pane's "Add tag"): an outlined pill of the chips' height.
  s += QStringLiteral(
           "QPushButton[qpChip=\"true\"] { min-height: 22px; max-height: 22px; border-radius: 12px;"
           " padding: 0 10px; font-size: 12px; font-weight: 500; color: %1; }"
           "QPushButton[qpChip=\"true\"][qpIconOnly=\"true\"] { padding: 0 4px; }")
           .arg(css(c.onSurfaceVariant));
  // Overlay panels, here so that an open one follows a change of theme.
  s += QStringLiteral(
           "#qpOverlayPanel[qpOverlay=\"dialog\"] { background: %1; border-radius: 28px; }"
           "#qpOverlayPanel[qpOverlay=\"sheet\"] { background: %2;"
           " border-top-left-radius: 28px; border-top-right-radius: 28px; }"
           "#qpOverlayPanel[qpOverlay=\"drawer\"] { background: %2;"
           " border-top-right-radius: 16px; border-bottom-right-radius: 16px; }"
           "#qpSheetGrip { background: %3; border-radius: 2px; }")
           .arg(css(c.surfaceContainerHigh), css(c.surfaceContainerLow),
                css(withAlpha(c.onSurfaceVariant, 0.4)));
  s += QStringLiteral("QScrollArea { background: transparent; border: none; }");
  // A field whose check failed.
  s += QStringLiteral(
           "QLineEdit[qpError=\"true\"] { border: 1px solid %1; padding: 8px 12px; }"
           "QLineEdit[qpError=\"true\"]:focus { border: 2px solid %1; padding: 7px 11px; }")
           .arg(css(c.error));
  // Snack bars and banners of the messenger.
  s += QStringLiteral("#qpSnackBar { background: %1; border-radius: 4px; }")
           .arg(css(c.inverseSurface));
  // An id selector outweighs any mix of type and attribute selectors, so this colour holds
  // whatever variant the button has and wherever the rule stands. The inverse roles are needed
  // because the bar itself is painted in inverseSurface.
  s += QStringLiteral("#qpSnackAction { color: %1; } #qpSnackAction:hover { background: %2; }")
           .arg(css(c.inversePrimary), css(withAlpha(c.inversePrimary, 0.08)));
  s += QStringLiteral("#qpSnackDismiss:hover { background: %1; }")
           .arg(css(withAlpha(c.inverseOnSurface, 0.08)));
  s += QStringLiteral("#qpBanner { background: %1; border-bottom: 1px solid %2; }")
           .arg(css(c.surfaceContainerLow), css(c.outlineVariant));
  return s;
}

// The function is kept and run again at each resolve, so it should be cheap and must not hold
// references that can die before the colour does. An empty function gives a colour that is not
// valid.
ThemeColor ThemeColor::derived(std::function<QColor(const Theme&)> derive) {
  ThemeColor c;
  c.derive_ = std::move(derive);
  return c;
}

// Each way of making a ThemeColor sets just one source, so the order of the checks only has to end
// with the fixed colour. One made by default falls through to an invalid QColor, which is why
// callers test isValid() first. An opacity below 1 replaces the alpha of the role; at 1 the role's
// own alpha is kept.
QColor ThemeColor::resolve(const Theme& theme) const {
  if (role_)
    return opacity_ >= 1.0 ? theme.colors.*role_ : withAlpha(theme.colors.*role_, opacity_);
  if (derive_) return derive_(theme);
  return fixed_;
}

QColor ThemeColor::resolve() const {
  return resolve(activeTheme());
}

// The reference points into the shared slot: after a later setActiveTheme it shows the new theme's
// values, so copy whatever has to outlast a switch. No lock guards the slot; read and set it on
// the GUI thread.
const Theme& activeTheme() {
  std::optional<Theme>& theme = active();
  if (!theme) theme = Theme::fromScheme(ColorScheme::tonalSpot(kDefaultSeed, false));
  return *theme;
}

// Only stores the theme. Palette, style sheet and the repaint they bring are up to the caller, as
// in ThemeController::apply.
void setActiveTheme(const Theme& theme) {
  active() = theme;
}

// Replaces the alpha and does not multiply it: a colour that is already half transparent comes out
// at exactly the given opacity, which must lie within 0 to 1.
QColor withAlpha(const QColor& c, double opacity) {
  QColor r = c;
  r.setAlphaF(static_cast<float>(opacity));
  return r;
}

// Moves each channel, alpha included, along a straight line: from 0.2 to 0.6 at t = 0.25 gives
// 0.3. t is not clamped, so keep it within 0 to 1. To lay a translucent colour over another, use
// blend.
QColor mix(const QColor& from, const QColor& to, double t) {
  const auto at = [t](double x, double y) { return float(x + (y - x) * t); };
  return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()),
                          at(from.blueF(), to.blueF()), at(from.alphaF(), to.alphaF()));
}

// Weighs each colour by the share of it that remains visible, then divides by the resulting alpha,
// as QColor holds channels without alpha multiplied in. White at 0.5 over black at 0.5 gives alpha
// 0.5 + 0.5 * 0.5 = 0.75 and channels of 0.5 / 0.75, about 0.67. Over an opaque base the result is
// opaque.
QColor blend(const QColor& over, const QColor& base) {
  const double a = over.alphaF();
  const double b = base.alphaF();
  const double outA = a + b * (1.0 - a);
  // Two fully transparent colours would make the division below one by zero.
  if (outA <= 0.0) return QColor(0, 0, 0, 0);
  // Hides the free function mix inside this body; unlike that one it weighs by alpha.
  auto mix = [&](double o, double u) { return (o * a + u * b * (1.0 - a)) / outA; };
  QColor r;
  r.setRgbF(static_cast<float>(mix(over.redF(), base.redF())),
            static_cast<float>(mix(over.greenF(), base.greenF())),
            static_cast<float>(mix(over.blueF(), base.blueF())), static_cast<float>(outA));
  return r;
}

}  // namespace qp::ui
