#include "platform/ui/theme_controller.h"
#include "platform/os/system_theme.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QSignalSpy>

namespace qp::ui {
namespace {

Theme themeOf(bool dark) {
  return Theme::fromScheme(ColorScheme::tonalSpot(0xFF4A6FA5, dark));
}

class ThemeControllerTest : public testing::Test {
 protected:
  ~ThemeControllerTest() override { qApp->setStyleSheet(QString()); }

  QColor appWindow() const { return QApplication::palette().color(QPalette::Window); }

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
  EXPECT_FALSE(controller.isDark());
  EXPECT_EQ(changed.count(), 2);
}

}  // namespace
}  // namespace qp::ui
