#pragma once

#include "platform/ui/theme.h"

#include <QObject>
#include <QPointer>

namespace qp::os {
class SystemTheme;
}

namespace qp::ui {

enum class ThemeMode { System, Light, Dark };

// Applies the light or the dark theme to the application (palette, style sheet, the active
// theme that painted widgets read) and switches between them at run time: by the user's mode,
// and in "system" mode whenever the system's choice changes.
class ThemeController final : public QObject {
  Q_OBJECT
 public:
  ThemeController(Theme light, Theme dark, os::SystemTheme* system, QObject* parent = nullptr);

  void setMode(ThemeMode mode);
  ThemeMode mode() const { return mode_; }
  bool isDark() const;
  const Theme& current() const { return isDark() ? dark_ : light_; }

 Q_SIGNALS:
  // After the new theme is in place; painted widgets repaint on the palette change anyway.
  void themeChanged();

 private:
  void apply();

  Theme light_;
  Theme dark_;
  QPointer<os::SystemTheme> system_;
  ThemeMode mode_ = ThemeMode::System;
  bool appliedDark_ = false;
  bool applied_ = false;
};

}  // namespace qp::ui
