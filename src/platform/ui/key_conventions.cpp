#include "platform/ui/key_conventions.h"

#include "platform/ui/selectable_text.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace qp::ui {
namespace {

bool isPressKey(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Qt's controls that answer Return themselves (a field submits, a list opens, a dialog's push
// button presses itself) or give Space another meaning (typing, scrolling, a drop-down's list).
bool keepsReturn(const QWidget* w) {
  if (const auto* push = qobject_cast<const QPushButton*>(w))
    return push->autoDefault() || push->isDefault();
  return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w) ||
         w->testAttribute(Qt::WA_InputMethodEnabled) || isSelectableText(w);
}

class Conventions final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Polish) {
      leaveOnTab(watched);
      return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    if (space_ && event == space_) return passedOn(watched, event);
    if (type != QEvent::KeyPress || !watched->isWidgetType()) return false;
    return pressAsSpace(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
  }

 private:
  static void leaveOnTab(QObject* watched) {
    if (auto* text = qobject_cast<QTextEdit*>(watched))
      text->setTabChangesFocus(true);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(watched))
      plain->setTabChangesFocus(true);
  }

  // The control that has the focus hears Space in place of Return; when it has no use for Space
  // the Return goes on as before.
  bool pressAsSpace(QWidget* control, QKeyEvent* key) {
    if (space_ || !isPressKey(key)) return false;
    // Only where the key starts: one passed on to the parents was left by the focused control.
    if (control != QApplication::focusWidget() || keepsReturn(control)) return false;
    const QPointer<QWidget> alive(control);
    if (!sendSpace(control, QEvent::KeyPress, key->isAutoRepeat())) return false;
    // Buttons click on the release.
    if (alive) sendSpace(control, QEvent::KeyRelease, key->isAutoRepeat());
    key->accept();
    return true;
  }

  // Whether the control took it; its parents never see it.
  bool sendSpace(QWidget* control, QEvent::Type type, bool repeat) {
    QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
    space_ = &space;
    target_ = control;
    passedOn_ = false;
    QCoreApplication::sendEvent(control, &space);
    space_ = nullptr;
    target_ = nullptr;
    return !passedOn_ && space.isAccepted();
  }

  bool passedOn(QObject* watched, QEvent* event) {
    if (watched == target_) return false;
    passedOn_ = true;
    event->accept();
    return true;
  }

  const QEvent* space_ = nullptr;
  const QObject* target_ = nullptr;
  bool passedOn_ = false;
};

}  // namespace

void KeyConventions::install() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  qApp->installEventFilter(new Conventions(qApp));
}

}  // namespace qp::ui
