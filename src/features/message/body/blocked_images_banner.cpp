/*
 * Draws a rounded strip with an icon, a sentence that takes the spare width, and at its right end
 * either a button or a spinner. The loading flag decides which of the two shows: the constructor
 * and later callers both set it through setLoading, and a click reaches the callback only while
 * the flag is off.
 */
#include "features/message/body/blocked_images_banner.h"

#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace qp {

using namespace Qt::Literals::StringLiterals;

BlockedImagesBanner::BlockedImagesBanner(std::function<void()> onLoad, bool loading,
                                         QWidget* parent)
    : QWidget(parent), onLoad_(std::move(onLoad)) {
  const ui::Theme& theme = ui::activeTheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 8, 6);
  row->setSpacing(12);
  row->addWidget(new ui::IconView(ui::Icon::ImageNotSupported, 20,
                                  &ui::ColorScheme::onSurfaceVariant, this));
  auto* text = new ui::TextLabel(u"Remote images are blocked to protect your privacy."_s,
                                 theme.text.bodySmall, this);
  text->setColor(&ui::ColorScheme::onSurfaceVariant);
  // The row is as tall as its button: the sentence stands on the strip's middle, not its top.
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  text->setObjectName(u"blockedImagesText"_s);
  row->addWidget(text, 1);
  button_ = new QPushButton(u"Load images"_s, this);
  ui::setButtonVariant(button_, ui::ButtonVariant::Text);
  connect(button_, &QPushButton::clicked, this, [this] {
    // The callback may be empty, and a click that arrives while loading is dropped, so one load is
    // not asked for twice.
    if (onLoad_ && !loading_) onLoad_();
  });
  row->addWidget(button_);
  spinner_ = new ui::CircularProgress(20, 2, this);
  row->addWidget(spinner_);
  // Comes last because it touches both the button and the spinner, which have to exist by now.
  setLoading(loading);
}

void BlockedImagesBanner::setLoading(bool loading) {
  loading_ = loading;
  button_->setVisible(!loading);
  spinner_->setVisible(loading);
}

void BlockedImagesBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 12, 12);
  p.fillPath(path, ui::activeTheme().colors.surfaceContainerHighest);
}

}  // namespace qp
