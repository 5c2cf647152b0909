/*
 * Makes menu buttons that open the navigation of the nearest enclosing host, and shows them only
 * while that host keeps its navigation in a drawer. A new button is hidden and does not follow the
 * host by itself: one of the fit functions must run once the button is inside the host, and again
 * when the host's mode changes.
 */
#include "core/widgets/navigation_drawer.h"

#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QToolButton>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

const QString kNavigationButtonName = u"openNavigation"_s;

}  // namespace

NavigationDrawerHost* NavigationDrawerHost::of(const QWidget* widget) {
  // Begins with the widget itself, so a host finds itself.
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* host = dynamic_cast<NavigationDrawerHost*>(const_cast<QWidget*>(w))) return host;
  return nullptr;
}

QToolButton* navigationButton(QWidget* parent) {
  auto* button =
      ui::iconButton(ui::Icon::Menu, u"Open navigation"_s, parent, {.size = 0, .pointing = true});
  button->setObjectName(kNavigationButtonName);
  button->setVisible(false);
  // The host is looked up at each click, so the button may move to another parent after its
  // creation. Without a host the click does nothing.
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

void fitNavigationButtons(QWidget* host) {
  // Searches all descendants by object name, so a button that is renamed is no longer updated.
  for (QToolButton* button : host->findChildren<QToolButton*>(kNavigationButtonName))
    fitNavigationButton(button);
}

}  // namespace qp
