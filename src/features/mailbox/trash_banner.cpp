#include "features/mailbox/trash_banner.h"

#include "core/providers/settings_controller.h"
#include "core/router/route_table.h"
#include "core/router/routes.h"
#include "features/mailbox/trash.h"
#include "platform/router/router.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

int retentionDays(state::Scope& scope) {
  const auto held = scope.read(settingsProvider);
  const Settings* settings = held.current();
  return settings ? settings->trashRetentionDays : kDefaultTrashRetentionDays;
}

}  // namespace

TrashBanner::TrashBanner(state::Scope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  setObjectName(u"trashBanner"_s);
  // The paragraph's height follows the width; a fixed policy would take the height of its
  // narrow size hint as the least, and the box would stand taller than its two lines.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  row->addWidget(
      new ui::IconView(ui::Icon::InfoOutline, 18, &ui::ColorScheme::onSurfaceVariant, this), 0,
      Qt::AlignTop);
  paragraph_ = new QLabel(this);
  paragraph_->setObjectName(u"trashBannerText"_s);
  paragraph_->setWordWrap(true);
  paragraph_->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // its first line beside the icon
  paragraph_->setTextFormat(Qt::RichText);
  paragraph_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  paragraph_->setOpenExternalLinks(false);
  paragraph_->setFont(ui::activeTheme().text.bodySmall.font);
  row->addWidget(paragraph_, 1);
  connect(paragraph_, &QLabel::linkActivated, this, [this] {
    scope_.read(routerProvider)->push(Routes::settings).detach();
  });
  subs_ += scope_.listen(
      settingsProvider, [this](const auto&) { render_.request(); }, false,
      [this](std::exception_ptr) { render_.request(); });
  render();
}

void TrashBanner::render() {
  const QString plain = trashBannerText(retentionDays(scope_));
  // Only our own words and a number: nothing here comes from the server as text. The link
  // takes the palette's link colour, so it follows the theme.
  QString html = plain.toHtmlEscaped();
  html.replace(u"(Settings)"_s, u"(<a href=\"settings\">Settings</a>)"_s);
  paragraph_->setText(html);
  paragraph_->setAccessibleName(plain);
}

void TrashBanner::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A label lays out its link in the palette's colour once; a new theme needs a new layout.
  if (event->type() == QEvent::PaletteChange) {
    paragraph_->clear();
    render();
  }
}

QString TrashBanner::text() const {
  return paragraph_->accessibleName();
}

void TrashBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::activeTheme().colors.surfaceContainerHigh);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace qp
