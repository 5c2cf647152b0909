#pragma once

#include <QObject>

#ifndef Q_OS_WIN
#include <QDBusMessage>
#endif

namespace qp::os {

// Whether the system asks for dark colours, and when that changes.
class SystemTheme : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool isDark() const = 0;

 Q_SIGNALS:
  void changed();
};

// Windows: the "AppsUseLightTheme" setting, re-read when the system reports a theme change.
// Elsewhere: the desktop portal's colour-scheme setting, followed over D-Bus.
class PlatformSystemTheme final : public SystemTheme {
  Q_OBJECT
 public:
  explicit PlatformSystemTheme(QObject* parent = nullptr);
  bool isDark() const override { return dark_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
#ifndef Q_OS_WIN
  Q_SLOT void onPortalSettingChanged(const QDBusMessage& message);
  void readPortal();
#endif
  void update(bool dark);

  bool dark_ = false;
};

class FakeSystemTheme final : public SystemTheme {
  Q_OBJECT
 public:
  explicit FakeSystemTheme(bool dark = false, QObject* parent = nullptr)
      : SystemTheme(parent), dark_(dark) {}
  bool isDark() const override { return dark_; }
  void setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    Q_EMIT changed();
  }

 private:
  bool dark_;
};

}  // namespace qp::os
