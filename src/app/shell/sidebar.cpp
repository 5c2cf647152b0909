#include "app/shell/sidebar.h"

#include "core/router/route_table.h"
#include "platform/ui/overlays.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qp {

Sidebar::Sidebar(state::Scope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(4);
  inbox_ = new QPushButton(QStringLiteral("Inbox"), this);
  inbox_->setObjectName(QStringLiteral("sidebarInbox"));
  settings_ = new QPushButton(QStringLiteral("Settings"), this);
  settings_->setObjectName(QStringLiteral("sidebarSettings"));
  for (auto* button : {inbox_, settings_}) {
    ui::setButtonVariant(button, ui::ButtonVariant::Text);
    button->setCheckable(true);
    column->addWidget(button);
  }
  column->addStretch(1);
  // The drawer closes first, then the location changes under it.
  connect(inbox_, &QPushButton::clicked, this, [this] {
    Q_EMIT actionTaken();
    scope_.read(routerProvider)->go(Routes::inbox);
  });
  connect(settings_, &QPushButton::clicked, this, [this] {
    Q_EMIT actionTaken();
    scope_.read(routerProvider)->push(Routes::settings).detach();
  });
}

void Sidebar::setLocation(const QUrl& location) {
  inbox_->setChecked(location.path() == Routes::inbox);
  settings_->setChecked(false);
}

void Sidebar::setWide(bool) {}

}  // namespace qp
