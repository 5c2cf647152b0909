#include "core/widgets/navigation_drawer.h"

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QToolButton>
#include <QWidget>

namespace qp {

NavigationDrawerHost* NavigationDrawerHost::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* host = dynamic_cast<NavigationDrawerHost*>(const_cast<QWidget*>(w))) return host;
  return nullptr;
}

QToolButton* navigationButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("openNavigation"));
  button->setIcon(ui::Icons::icon(ui::Icon::Menu, 24, &ui::ColorScheme::onSurfaceVariant));
  button->setIconSize({24, 24});
  button->setAutoRaise(true);
  button->setToolTip(QStringLiteral("Open navigation"));
  button->setAccessibleName(QStringLiteral("Open navigation"));
  button->setCursor(Qt::PointingHandCursor);
  button->setVisible(false);
  QObject::connect(button, &QToolButton::clicked, button, [button] {
    if (NavigationDrawerHost* host = NavigationDrawerHost::of(button)) host->openNavigation(button);
  });
  return button;
}

void fitNavigationButton(QToolButton* button) {
  if (!button) return;
  const NavigationDrawerHost* host = NavigationDrawerHost::of(button);
  button->setVisible(host && host->navigationInDrawer());
}

}  // namespace qp
