/*
 * Lays out a fixed-height bar as leading widgets, a stretching title and actions, and paints its
 * own background. Scrolling drives the look: the followed area's vertical scroll bar reports its
 * value, setRaised turns that into a flag, and paintEvent picks the colours from it.
 */
#include "platform/ui/app_bar.h"

#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>

namespace qp::ui {

AppBar::AppBar(const QString& title, QWidget* parent) : QWidget(parent) {
  // With the 8 px margins above and below, 64 leaves 48 px of height for the row's contents.
  setFixedHeight(64);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 8, 4, 8);
  row->setSpacing(4);
  leading_ = new QHBoxLayout();
  row->addLayout(leading_);
  title_ = new TextLabel(title, activeTheme().text.titleLarge, this);
  title_->setSingleLine(true);
  title_->setContentsMargins(12, 0, 12, 0);
  title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  title_->setColor(&ColorScheme::onSurface);
  // The title is the one item with a stretch factor, so it takes the spare width and pushes the
  // actions to the far end.
  row->addWidget(title_, 1);
  actions_ = new QHBoxLayout();
  row->addLayout(actions_);
}

void AppBar::setTitle(const QString& title) {
  title_->setText(title);
}

QString AppBar::title() const {
  return title_->text();
}

void AppBar::addLeading(QWidget* widget) {
  leading_->addWidget(widget);
}

void AppBar::addAction(QWidget* widget) {
  actions_->addWidget(widget);
}

void AppBar::followScrolling(QAbstractScrollArea* area) {
  area_ = area;
  QScrollBar* bar = area->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this](int value) { setRaised(value > 0); });
  // valueChanged reports later changes only, so an area that is already scrolled needs this first
  // reading.
  setRaised(bar->value() > 0);
}

void AppBar::setRaised(bool raised) {
  // Scrolling from 10 to 20 keeps the bar raised and costs no repaint; going from 0 to 1 does.
  if (raised_ == raised) return;
  raised_ = raised;
  update();
}

void AppBar::paintEvent(QPaintEvent*) {
  const ColorScheme& c = activeTheme().colors;
  QPainter p(this);
  // Elevation 1 in Material 3 is a tint of the primary colour over the surface.
  p.fillRect(rect(), raised_ ? blend(withAlpha(c.primary, 0.05), c.surface) : c.surface);
  // The shadow is the bar's own bottom pixel row, y = 63, so raising it never shifts the layout.
  if (raised_) p.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(c.shadow, 0.15));
}

QWidget* makeDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setProperty("qpRole", QStringLiteral("divider"));
  line->setFixedHeight(1);
  line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return line;
}

}  // namespace qp::ui
