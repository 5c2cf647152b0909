/*
 * Turns the user's mode and the system's setting into one light-or-dark decision and hands the
 * matching theme to the application. The constructor, setMode and, in System mode, the system's
 * change signal all lead to apply, which returns early while the decision stays the same. The
 * active theme is stored before the palette and style sheet go out, so widgets that repaint
 * because of those already read the new colours.
 */
#include "platform/ui/theme_controller.h"

#include "platform/os/system_theme.h"
#include "platform/ui/focus_ring.h"
#include "platform/ui/key_conventions.h"
#include "platform/ui/quillpost_style.h"
#include "platform/ui/wheel_guard.h"

#include <QApplication>

namespace qp::ui {

ThemeController::ThemeController(Theme light, Theme dark, os::SystemTheme* system, QObject* parent)
    : QObject(parent), light_(std::move(light)), dark_(std::move(dark)), system_(system) {
  QuillpostStyle::install();
  FocusRing::install();
  WheelGuard::install();
  KeyConventions::install();
  if (system_)
    connect(system_, &os::SystemTheme::changed, this, [this] {
      if (mode_ == ThemeMode::System) apply();
    });
  apply();
}

void ThemeController::setMode(ThemeMode mode) {
  mode_ = mode;
  apply();
}

bool ThemeController::isDark() const {
  switch (mode_) {
    case ThemeMode::Light:
      return false;
    case ThemeMode::Dark:
      return true;
    case ThemeMode::System:
      break;
  }
  // The guarded pointer turns null if the system object dies; System mode then means light.
  return system_ && system_->isDark();
}

void ThemeController::apply() {
  const bool dark = isDark();
  // appliedDark_ starts as false, so without applied_ a light start would pass for already done.
  if (applied_ && dark == appliedDark_) return;
  applied_ = true;
  appliedDark_ = dark;
  const Theme& theme = current();
  setActiveTheme(theme);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // Both themes share their font: set it once, not with every switch.
    if (QApplication::font() != theme.font) QApplication::setFont(theme.font);
    app->setPalette(theme.palette());
    app->setStyleSheet(theme.styleSheet());
  }
  Q_EMIT themeChanged();
}

}  // namespace qp::ui
