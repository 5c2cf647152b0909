// The snack bar's look: the theme's inverse surface, rounded, floating with a shadow.
#include "platform/async/fake_timer_service.h"
#include "platform/ui/messenger.h"
#include "platform/ui/theme.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScopeGuard>

using namespace std::chrono_literals;

namespace qp::ui {
namespace {

int brightness(QRgb c) {
  return qRed(c) + qGreen(c) + qBlue(c);
}

TEST(SnackBarLook, FloatsOnAShadowInTheInverseSurfaceColour) {
  qApp->setStyleSheet(activeTheme().styleSheet());
  const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
  FakeTimerService timers;
  QWidget host;
  host.setAutoFillBackground(true);
  host.resize(720, 400);
  Messenger messenger(&host, timers);
  host.show();
  SnackSpec spec;
  spec.text = QStringLiteral("Archived 3 messages");
  spec.actionLabel = QStringLiteral("Undo");
  spec.duration = 5s;
  messenger.showSnack(spec);
  QApplication::processEvents();
  QWidget* bar = messenger.currentSnackWidget();
  ASSERT_NE(bar, nullptr);
  const QImage shot = host.grab().toImage();
  const QRect r = bar->geometry();
  const QRgb page = shot.pixel(r.center().x(), r.top() - 40);
  EXPECT_EQ(QColor(shot.pixel(r.center().x(), r.center().y() - 12)).name(),
            activeTheme().colors.inverseSurface.name());
  // Below the bar the page is shaded, still clearly 6 px down: the bar floats well above it
  // (elevation 3), not just on a faint line.
  EXPECT_LT(brightness(shot.pixel(r.center().x(), r.bottom() + 1)), brightness(page) - 120);
  EXPECT_LT(brightness(shot.pixel(r.center().x(), r.bottom() + 6)), brightness(page) - 50);
  // Its corners are rounded.
  EXPECT_NE(QColor(shot.pixel(r.topLeft())).name(), activeTheme().colors.inverseSurface.name());
}

}  // namespace
}  // namespace qp::ui
