/*
 * Keeps a widget's screen reader role and merge flag as dynamic properties on the widget itself.
 * The setters write them, and a factory registered with Qt reads them when a node for that widget
 * is requested. Qt caches nodes, so the setters also drop one that no longer fits, and the next
 * query goes through the factory again. Announcements take a separate path: the observer first,
 * then an alert event if accessibility is active.
 */
#include "platform/ui/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qp::ui {
namespace {

const char* const kRoleProperty = "qpAccessibleRole";
const char* const kMergeProperty = "qpAccessibleMerged";

// The controls inside `widget`, looking through the plain widgets that hold them.
void collectControls(const QWidget* widget, QList<QWidget*>& controls) {
  // Hidden children and separate windows are skipped with all they contain. A focusable widget
  // ends the descent, so its inner parts are not listed: a plain panel holding a label and a
  // button yields just the button.
  for (QObject* child : widget->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow() || w->isHidden()) continue;
    if (w->focusPolicy() != Qt::NoFocus)
      controls.push_back(w);
    else
      collectControls(w, controls);
  }
}

// A node whose children are only the controls inside it.
class MergedNode final : public QAccessibleWidget {
 public:
  MergedNode(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  int childCount() const override { return static_cast<int>(controls().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> all = controls();
    if (index < 0 || index >= all.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(all[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    return static_cast<int>(controls().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  // Collected afresh on each call, so an index holds only until the children, their visibility or
  // their focus policy change.
  QList<QWidget*> controls() const {
    QList<QWidget*> all;
    collectControls(widget(), all);
    return all;
  }
};

// Returning null leaves the object to Qt's other factories. The merge flag counts only once a
// valid role is set, which is why mergeAccessibleTexts falls back to Grouping.
QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  const QVariant role = widget->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  const auto r = static_cast<QAccessible::Role>(role.toInt());
  if (widget->property(kMergeProperty).toBool()) return new MergedNode(widget, r);
  return new QAccessibleWidget(widget, r);
}

// The static initialiser runs once, so repeated calls register the factory a single time.
void installFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    return true;
  }();
  Q_UNUSED(installed)
}

// A node made before its role or its kind was set is cached as it was: drop it.
void dropCachedNode(QWidget* widget) {
  if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(node));
}

}  // namespace

void mergeAccessibleTexts(QWidget* widget) {
  installFactory();
  if (!widget->property(kRoleProperty).isValid())
    widget->setProperty(kRoleProperty, static_cast<int>(QAccessible::Grouping));
  widget->setProperty(kMergeProperty, true);
  dropCachedNode(widget);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
  installFactory();
  widget->setProperty(kRoleProperty, static_cast<int>(role));
  // A node made before the role was set is cached with the old role: drop it.
  if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget))
    if (node->role() != role) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(node));
}

// Empty until an observer is set, so announce tests it before calling.
std::function<void(QWidget*)>& observer() {
  static std::function<void(QWidget*)> o;
  return o;
}

void setAnnouncementObserver(std::function<void(QWidget*)> o) {
  observer() = std::move(o);
}

void announce(QWidget* widget) {
  if (!widget) return;
  if (observer()) observer()(widget);
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(widget, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

}  // namespace qp::ui
