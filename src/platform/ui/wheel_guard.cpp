/*
 * One filter on the application object sees events before their widgets do. At Polish it lowers
 * wheel focus to strong focus; at Wheel it withholds the event from an unfocused value control in
 * a scroll area. The second step needs the first, since a wheel that focused the control would
 * pass the focus check.
 */
#include "platform/ui/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWidget>

namespace qp::ui {
namespace {

bool isValueControl(const QObject* o) {
  if (qobject_cast<const QScrollBar*>(o)) return false;  // a scroll bar is there to take it
  return qobject_cast<const QComboBox*>(o) || qobject_cast<const QAbstractSlider*>(o) ||
         qobject_cast<const QAbstractSpinBox*>(o);
}

bool insideScrollingPage(const QWidget* w) {
  // Stopping at the window keeps a dialog's controls from counting the page behind the dialog.
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p))
      if (area->viewport()->isAncestorOf(w)) return true;
  return false;
}

class Guard final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::Wheel) return false;
    if (!isValueControl(watched)) return false;
    auto* control = static_cast<QWidget*>(watched);
    if (type == QEvent::Polish) {
      if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
      return false;
    }
    if (control->hasFocus() || !insideScrollingPage(control)) return false;
    // Left unaccepted, the wheel goes on to the parents and so to the page.
    event->ignore();
    return true;
  }
};

}  // namespace

void WheelGuard::install() {
  static bool installed = false;
  // Without an application object the flag stays false, so a later call can still install the
  // filter.
  if (installed || !qApp) return;
  installed = true;
  qApp->installEventFilter(new Guard(qApp));
}

}  // namespace qp::ui
