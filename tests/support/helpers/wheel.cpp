#include "helpers/wheel.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace qp::test {

void turnWheel(QWidget* over, int notches, QPoint at) {
  if (at == QPoint(-1, -1)) at = over->rect().center();
  QWidget* window = over->window();
  QWidget* target = window->childAt(over->mapTo(window, at));
  if (!target) target = window;
  const QPoint global = over->mapToGlobal(at);
  QWheelEvent wheel(QPointF(target->mapFromGlobal(global)), QPointF(global), QPoint(),
                    QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  // Only a wheel from the window system travels to the parents; a sent one stays where it lands.
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  qApp->notify(target, &wheel);
}

}  // namespace qp::test
