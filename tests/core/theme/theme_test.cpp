/*
 * Checks that the light and dark themes carry the intended colours, type scale and fonts, and that
 * layout choices follow the width of the window. The theme tests run over both themes, and compare
 * the stored colour schemes with ones derived afresh from the seed. The breakpoint tests use plain
 * widgets that are never shown. Widgets and fonts need a running QApplication, which must exist
 * before these tests start.
 */
#include "core/theme/breakpoints.h"
#include "core/theme/quillpost_theme.h"

#include "platform/ui/theme_controller.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

namespace qp {
namespace {

TEST(QuillpostTheme, TakesItsColoursFromTheSeedAndAdjustsTheTypeScale) {
  for (const ui::Theme* theme : {&QuillpostTheme::light(), &QuillpostTheme::dark()}) {
    SCOPED_TRACE(theme->isDark() ? "dark" : "light");
    EXPECT_EQ(theme->colors.primary.name().toUpper(), theme->isDark() ? u"#A7C8FF" : u"#3E5F90");
    // The Qt palette has to agree with the scheme, since plain Qt widgets take their window colour
    // from it.
    EXPECT_EQ(theme->palette().color(QPalette::Window), theme->colors.surface);
    EXPECT_DOUBLE_EQ(theme->text.bodyLarge.lineHeight, 1.5);
    EXPECT_DOUBLE_EQ(theme->text.bodyMedium.lineHeight, 1.45);
    EXPECT_EQ(theme->text.titleMedium.font.weight(), QFont::DemiBold);
    EXPECT_EQ(theme->text.titleSmall.font.weight(), QFont::DemiBold);
    EXPECT_EQ(theme->text.titleLarge.font.weight(), QFont::Normal);
    EXPECT_FALSE(theme->paddedTapTargets);
  }
  // Both calls must give the same object, so references and pointers to a theme can be compared by
  // address.
  EXPECT_EQ(&QuillpostTheme::light(), &QuillpostTheme::light());
}

TEST(QuillpostTheme, SetsEveryTextInItsOwnFaceNotAFallback) {
  const QStringList wanted = QuillpostTheme::fontFamilies();
#ifdef Q_OS_WIN
  EXPECT_EQ(wanted.first(), QStringLiteral("Segoe UI"));
#endif
  // The first face of the list that this machine has; the project installs Roboto on Linux.
  QString installed;
  // The list is in order of preference, so the search stops at the first family present.
  for (const QString& family : wanted)
    if (QFontDatabase::hasFamily(family)) {
      installed = family;
      break;
    }
  ASSERT_FALSE(installed.isEmpty()) << "none of the theme's faces is installed";
  for (const ui::Theme* theme : {&QuillpostTheme::light(), &QuillpostTheme::dark()})
    for (const ui::TextStyle* style : {&theme->text.bodyMedium, &theme->text.titleSmall,
                                       &theme->text.displaySmall, &theme->text.labelLarge}) {
      // QFont holds what was asked for and QFontInfo what the system really supplies. Only the
      // latter reveals a silent substitution of face or size.
      const QFontInfo resolved(style->font);
      EXPECT_EQ(resolved.family(), installed);
      EXPECT_EQ(resolved.pixelSize(), style->pixelSize());
    }
  // Controls drawn by Qt (buttons, fields, menus) use it too: it is the application's font.
  ui::ThemeController controller(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), installed);
  // A style sheet on the application outlasts the controller and would reach the widgets of later
  // tests.
  qApp->setStyleSheet(QString());
}

// The schemes are kept precomputed so that a start need not derive them: they must stay what
// the derivation gives, role by role.
TEST(QuillpostTheme, KeepsTheSchemesTheSeedDerives) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const ui::ColorScheme kept = QuillpostTheme::scheme(dark);
    const ui::ColorScheme derived = ui::ColorScheme::tonalSpot(QuillpostTheme::seed, dark);
    EXPECT_EQ(kept.dark, dark);
    // The roles are walked through member pointers, so one loop compares the same field of both
    // schemes.
    for (const auto& role : ui::ColorScheme::roles()) {
      // Checked separately because an invalid QColor also reads as opaque black and could match a
      // role that is black by derivation.
      EXPECT_TRUE((kept.*role.member).isValid()) << role.name.toStdString();
      EXPECT_EQ((kept.*role.member).rgba(), (derived.*role.member).rgba())
          << role.name.toStdString();
    }
    // The scheme may be right while the theme was built from another one; this ties the two
    // together.
    const ui::Theme& theme = dark ? QuillpostTheme::dark() : QuillpostTheme::light();
    EXPECT_EQ(theme.colors.surface, derived.surface);
  }
}

struct WidthCase {
  int width;
  bool wide;
  bool threePane;
};

class Breakpoints : public testing::TestWithParam<WidthCase> {};

TEST_P(Breakpoints, ReadTheWindowWidthOfAnyWidgetInIt) {
  const auto& c = GetParam();
  QWidget window;
  QWidget inner(&window);
  // The inner widget stays 10 pixels wide in every row. A function that measured the widget it is
  // given, not its window, would call every layout narrow.
  inner.resize(10, 10);
  window.resize(c.width, 500);
  EXPECT_EQ(isWideLayout(&inner), c.wide) << c.width;
  // Touch interaction is tied to the width alone and is exactly the opposite of the wide layout.
  EXPECT_EQ(usesTouchInteraction(&inner), !c.wide) << c.width;
  EXPECT_EQ(isThreePaneLayout(&inner), c.threePane) << c.width;
}

// The rows sit on both sides of each limit: 699 is narrow and 700 wide, 1099 has no third pane and
// 1100 has one. Both limits are therefore inclusive.
INSTANTIATE_TEST_SUITE_P(Widths, Breakpoints,
                         testing::Values(WidthCase{320, false, false}, WidthCase{699, false, false},
                                         WidthCase{700, true, false}, WidthCase{1099, true, false},
                                         WidthCase{1100, true, true}, WidthCase{1600, true, true}));

// The width is read at each call. A value remembered from 1200 would still claim three panes at
// 800, where only the wide layout is left.
TEST(Breakpoints, FollowAResizeWithoutBeingToldOfIt) {
  QWidget window;
  window.resize(1200, 600);
  EXPECT_TRUE(isThreePaneLayout(&window));
  window.resize(800, 600);
  EXPECT_FALSE(isThreePaneLayout(&window));
  EXPECT_TRUE(isWideLayout(&window));
}

}  // namespace
}  // namespace qp
