/*
 * Paints a stadium-shaped label and turns mouse and key input into the tapped and removeTapped
 * signals. Setters store state and then ask for a new layout or a repaint; sizeHint and paintEvent
 * both work from the same metrics, so spacing must be changed in both. A child button covers the
 * close end, and its rectangle is taken from removeArea again when the size, the removable flag or
 * the area width changes. Background changes run through one animation, and background() reports
 * its current colour while it runs.
 */
#include "platform/ui/chip.h"

#include "platform/ui/icons.h"
#include "platform/ui/text_label.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace qp::ui {
namespace {

// The tap area over the chip's end; the chip paints the icon beneath it.
class RemoveArea final : public QAbstractButton {
 public:
  // Focus comes by Tab only, so clicking the area does not take the keyboard focus away from where
  // it was.
  explicit RemoveArea(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  // QAbstractButton leaves paintEvent pure virtual, so even a button that draws nothing must
  // define it.
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

Chip::Chip(QWidget* parent) : QWidget(parent), style_(activeTheme().text.labelMedium) {
  background_ = &ColorScheme::surfaceContainerHigh;
  foreground_ = &ColorScheme::onSurface;
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  removeButton_ = new RemoveArea(this);
  // An explicit hide keeps the child from appearing along with the chip; setRemovable(true)
  // reveals it.
  removeButton_->hide();
  connect(removeButton_, &QAbstractButton::clicked, this, [this] { Q_EMIT removeTapped(); });
  colorAnimation_ = new QVariantAnimation(this);
  colorAnimation_->setDuration(200);
  connect(colorAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    animated_ = v.value<QColor>();
    update();
  });
  // The last valueChanged arrives while the animation still counts as running. This extra repaint
  // lets background() switch from animated_ to the freshly resolved colour.
  connect(colorAnimation_, &QVariantAnimation::finished, this, [this] { update(); });
}

void Chip::setText(const QString& text) {
  text_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

void Chip::setTextStyle(const TextStyle& style) {
  style_ = style;
  updateGeometry();
  update();
}

void Chip::setMetrics(Metrics metrics) {
  metrics_ = metrics;
  updateGeometry();
  update();
}

void Chip::setBackground(const ThemeColor& color, bool animate) {
  // Must be read before stop(): in the middle of a run it gives the blended colour on screen, so
  // the next change continues from there. After stop() it would jump to the old target.
  const QColor from = background();
  colorAnimation_->stop();
  background_ = color;
  if (animate && isVisible()) {
    // Gives background() a valid colour from the moment the state becomes Running.
    animated_ = from;
    colorAnimation_->setStartValue(from);
    // The target is resolved once for the whole run; after it, background() resolves background_
    // anew on each call.
    colorAnimation_->setEndValue(color.resolve());
    colorAnimation_->start();
  }
  update();
}

QColor Chip::background() const {
  if (colorAnimation_->state() == QAbstractAnimation::Running) return animated_;
  return background_.resolve();
}

void Chip::setForeground(const ThemeColor& color) {
  foreground_ = color;
  update();
}

void Chip::setRemovable(bool removable) {
  removable_ = removable;
  removeButton_->setVisible(removable);
  // removeArea() is empty unless removable_ is set, so the flag has to be stored before this line.
  removeButton_->setGeometry(removeArea());
  updateGeometry();
  update();
}

void Chip::setTappable(bool tappable) {
  tappable_ = tappable;
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(tappable || removable_ ? Qt::TabFocus : Qt::NoFocus);
}

void Chip::setRemoveAreaWidth(int width) {
  removeAreaWidth_ = width;
  removeButton_->setGeometry(removeArea());
  update();
}

void Chip::setRemoveLabel(const QString& label) {
  removeButton_->setAccessibleName(label);
  removeButton_->setToolTip(plainToolTip(label));
}

void Chip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  removeButton_->setGeometry(removeArea());
}

int Chip::removeAreaWidth() const {
  if (!removable_) return 0;
  if (removeAreaWidth_ > 0) return removeAreaWidth_;
  // With the default metrics this is 16 + 4 + 10 = 30 pixels, from the start of the gap to the
  // chip's end.
  return metrics_.closeIconSize + metrics_.closeGap + metrics_.horizontalPadding;
}

QRect Chip::removeArea() const {
  if (!removable_) return {};
  // The clamp keeps the left edge from going negative in a chip narrower than the area.
  const int w = std::min(removeAreaWidth(), width());
  return QRect(width() - w, 0, w, height());
}

QSize Chip::sizeHint() const {
  // Rounded up, with a pixel to spare: eliding measures in fractions of a pixel.
  const QFontMetricsF fm(style_.font);
  // With default metrics a text 50.3 pixels wide needs 20 + 51 + 1 = 72, and a removable chip 20
  // more for gap and icon.
  int w =
      metrics_.horizontalPadding * 2 + static_cast<int>(std::ceil(fm.horizontalAdvance(text_))) + 1;
  int contentH = style_.lineSpacing();
  if (removable_) {
    w += metrics_.closeGap + metrics_.closeIconSize;
    contentH = std::max(contentH, metrics_.closeIconSize);
  }
  return {w, contentH + metrics_.verticalPadding * 2};
}

// Reserves nothing for the text, because paintEvent can elide it. The default metrics give a width
// of 20, or 36 with the icon.
QSize Chip::minimumSizeHint() const {
  const QSize hint = sizeHint();
  return {metrics_.horizontalPadding * 2 + (removable_ ? metrics_.closeIconSize : 0),
          hint.height()};
}

void Chip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  // Centred in its box: a padded tap area may make the widget taller than the chip.
  const qreal chipH = std::min<qreal>(sizeHint().height(), r.height());
  const QRectF chip(r.left(), r.top() + (r.height() - chipH) / 2, r.width(), chipH);
  QPainterPath stadium;
  stadium.addRoundedRect(chip, chipH / 2, chipH / 2);
  p.fillPath(stadium, background());
  p.setClipPath(stadium);
  // This edge moves left as space is used up. For a removable chip 100 wide with default metrics
  // it starts at 90, the icon begins at 74, and the text runs from 10 to 70.
  int right = static_cast<int>(chip.right()) - metrics_.horizontalPadding;
  if (removable_) {
    const int s = metrics_.closeIconSize;
    const QRect icon(right - s, static_cast<int>(chip.center().y() - s / 2.0), s, s);
    p.drawPixmap(icon, Icons::pixmap(Icon::Close, s, foreground_.resolve(), devicePixelRatioF()));
    right = icon.left() - metrics_.closeGap;
  }
  const int left = static_cast<int>(chip.left()) + metrics_.horizontalPadding;
  const QFontMetrics fm(style_.font);
  p.setFont(style_.font);
  p.setPen(foreground_.resolve());
  const QString shown = fm.elidedText(text_, Qt::ElideRight, std::max(0, right - left));
  p.drawText(
      QRect(left, static_cast<int>(chip.top()), std::max(0, right - left), static_cast<int>(chipH)),
      Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void Chip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Accepting the press keeps it from the parent and brings the release here even if the pointer
  // has left, which is why mouseReleaseEvent tests rect(): dragging off cancels the tap.
  event->accept();
}

void Chip::mouseReleaseEvent(QMouseEvent* event) {
  // Presses on the remove area go to its button; the rest of the chip is the chip's.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      tappable_)
    Q_EMIT tapped();
  event->accept();
}

void Chip::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
    if (removable_) Q_EMIT removeTapped();
    return;
  }
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && tappable_) {
    Q_EMIT tapped();
    return;
  }
  // The base class ignores the key, so it travels on to the parent; Space and Return on an
  // untappable chip take this way too.
  QWidget::keyPressEvent(event);
}

}  // namespace qp::ui
