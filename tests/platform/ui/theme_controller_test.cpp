/*
 * Checks how a mode and the system's dark setting together decide the application's theme. The
 * controller gets a light theme, a dark one and a fake system source; a change shows in
 * activeTheme(), the application's palette and style sheet, and the themeChanged signal. Asking
 * for the theme already in use must emit nothing.
 */
#include "platform/ui/theme_controller.h"
#include "platform/os/system_theme.h"
#include "platform/ui/overlays.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

namespace qp::ui {
namespace {

Theme themeOf(bool dark) {
  return Theme::fromScheme(ColorScheme::tonalSpot(0xFF4A6FA5, dark));
}

class ThemeControllerTest : public testing::Test {
 protected:
  // The style sheet belongs to the whole application, so one left behind would restyle the widgets
  // of later tests.
  ~ThemeControllerTest() override { qApp->setStyleSheet(QString()); }

  QColor appWindow() const { return QApplication::palette().color(QPalette::Window); }

  // Declared before the controller, which keeps company with its address: it is built first and
  // destroyed last.
  os::FakeSystemTheme system{false};
  ThemeController controller{themeOf(false), themeOf(true), &system};
};

TEST_F(ThemeControllerTest, FollowsTheSystemOnlyInSystemMode) {
  EXPECT_FALSE(controller.isDark());
  EXPECT_EQ(appWindow(), themeOf(false).colors.surface);
  QSignalSpy changed(&controller, &ThemeController::themeChanged);

  system.setDark(true);
  EXPECT_TRUE(controller.isDark());
  EXPECT_EQ(activeTheme().colors.surface, themeOf(true).colors.surface);
  EXPECT_EQ(appWindow(), themeOf(true).colors.surface);
  EXPECT_EQ(changed.count(), 1);

  controller.setMode(ThemeMode::Light);
  EXPECT_FALSE(controller.isDark());
  // The fake is dark already, so it goes light and back to give real changes, which Light mode
  // must ignore. The count stays at 2: one for the system turning dark, one for the switch to
  // Light.
  system.setDark(false);
  system.setDark(true);
  EXPECT_FALSE(controller.isDark());
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(ThemeControllerTest, SwitchesModesAtRunTimeAndLeavesAnUnchangedThemeAlone) {
  QSignalSpy changed(&controller, &ThemeController::themeChanged);
  controller.setMode(ThemeMode::Dark);
  EXPECT_TRUE(qApp->styleSheet().contains(themeOf(true).colors.primary.name()));
  controller.setMode(ThemeMode::Dark);
  EXPECT_EQ(changed.count(), 1);
  controller.setMode(ThemeMode::System);
  // The fake system starts light, so going back to System undoes the dark theme and counts as the
  // second change.
  EXPECT_FALSE(controller.isDark());
  EXPECT_EQ(changed.count(), 2);
}

// A dialog left open while the theme changes takes the new theme's card, under the new text.
TEST_F(ThemeControllerTest, AnOpenDialogFollowsAChangeOfTheme) {
  QWidget window;
  window.resize(640, 480);
  window.show();
  DialogSpec spec;
  spec.title = QStringLiteral("Delete forever?");
  spec.buttons = {{QStringLiteral("Cancel"), ButtonVariant::Text, 0}};
  const OverlayHandle dialog = showDialog(&window, spec);
  QApplication::processEvents();
  // Grabs the card anew at each call, so the second reading shows the repainted one.
  const auto card = [&] { return dialog.panel()->grab().toImage().pixelColor(40, 8); };
  EXPECT_EQ(card(), themeOf(false).colors.surfaceContainerHigh);
  controller.setMode(ThemeMode::Dark);
  QApplication::processEvents();
  EXPECT_EQ(card(), themeOf(true).colors.surfaceContainerHigh);
  dialog.close(0);
}

}  // namespace
}  // namespace qp::ui
