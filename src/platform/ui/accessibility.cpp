#include "platform/ui/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qp::ui {
namespace {

const char* const kRoleProperty = "qpAccessibleRole";

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  const QVariant role = widget->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    return true;
  }();
  Q_UNUSED(installed)
  widget->setProperty(kRoleProperty, static_cast<int>(role));
  // A node made before the role was set is cached with the old role: drop it.
  if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget))
    if (node->role() != role) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(node));
}

void announce(QWidget* widget) {
  if (!widget || !QAccessible::isActive()) return;
  QAccessibleEvent event(widget, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

}  // namespace qp::ui
