/*
 * Lays out a sample message row and fades its tinted background when the account colour or the
 * unread state changes. Each setter stores the new state, hands the former one to fadeFrom and
 * calls restyle. The animation moves progress_ from 0 to 1 and asks for repaints, and background()
 * mixes the tints of the former and the present state by that amount. Only the background fades;
 * the dot, the side bar and the text styles switch at once.
 */
#include "core/widgets/sample_mail_row.h"

#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qp {
namespace {

constexpr int kFadeMs = 200;

ui::TextStyle withLineHeight(ui::TextStyle style, double lineHeight) {
  style.lineHeight = lineHeight;
  return style;
}

}  // namespace

SampleMailRow::SampleMailRow(const QColor& color, bool unread, const Texts& texts, bool last,
                             QWidget* parent)
    : QWidget(parent), color_(color), unread_(unread), last_(last) {
  const ui::Theme& t = ui::activeTheme();
  auto* column = new QVBoxLayout(this);
  // The 4 is the bar that paintEvent draws at the left edge, the 14 the gap between it and the
  // text.
  column->setContentsMargins(4 + 14, 10, 16, 10);
  column->setSpacing(0);
  // Has to stay the first item of the column, because setColor looks it up there to swap the dot.
  auto* first = new QHBoxLayout();
  first->setSpacing(8);
  dot_ = new AccountDot(color, 8, this);
  first->addWidget(dot_, 0, Qt::AlignVCenter);
  sender_ = new ui::TextLabel(texts.sender, t.text.bodyLarge, this);
  sender_->setSingleLine(true);
  sender_->setColor(&ui::ColorScheme::onSurface);
  first->addWidget(sender_, 1);
  time_ = new ui::TextLabel(texts.time, t.text.labelMedium, this);
  time_->setSingleLine(true);
  first->addWidget(time_, 0, Qt::AlignVCenter);
  column->addLayout(first);
  column->addSpacing(2);
  subject_ = new ui::TextLabel(texts.subject, t.text.bodyMedium, this);
  subject_->setSingleLine(true);
  subject_->setColor(&ui::ColorScheme::onSurface);
  column->addWidget(subject_);
  snippet_ = new ui::TextLabel(texts.snippet, withLineHeight(t.text.bodySmall, 1.4), this);
  snippet_->setSingleLine(true);
  snippet_->setColor(&ui::ColorScheme::onSurfaceVariant);
  column->addWidget(snippet_);
  fade_.setDuration(kFadeMs);
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toDouble();
    update();
  });
  // Sets the weights that depend on the unread state, and the time's colour, which is not set
  // above.
  restyle();
}

QColor SampleMailRow::tint(const QColor& color, bool unread) const {
  const ui::Theme& t = ui::activeTheme();
  return accountRowTint(color, t.isDark() ? Brightness::Dark : Brightness::Light,
                        t.colors.surface, unread);
}

QColor SampleMailRow::background() const {
  const QColor to = tint(color_, unread_);
  // A finished fade returns the target itself, with no rounding from the mix. At progress 0.25, a
  // red of 0.8 going to 0.4 is painted as 0.7.
  if (progress_ >= 1.0) return to;
  const QColor from = tint(fromColor_, fromUnread_);
  const auto mix = [this](double a, double b) { return a + (b - a) * progress_; };
  return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                          float(mix(from.blueF(), to.blueF())));
}

void SampleMailRow::restyle() {
  const ui::Theme& t = ui::activeTheme();
  sender_->setTextStyle(
      withLineHeight(t.text.bodyLarge.withWeight(unread_ ? QFont::Bold : QFont::Medium), 1.3));
  time_->setTextStyle(t.text.labelMedium.withWeight(unread_ ? QFont::Bold : QFont::Normal));
  time_->setColor(unread_ ? ui::ThemeColor(&ui::ColorScheme::primary)
                          : ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant));
  subject_->setTextStyle(
      withLineHeight(t.text.bodyMedium.withWeight(unread_ ? QFont::DemiBold : QFont::Normal), 1.35));
  update();
}

void SampleMailRow::fadeFrom(const QColor& color, bool unread) {
  fade_.stop();
  fromColor_ = color;
  fromUnread_ = unread;
  progress_ = 0.0;
  fade_.start();
}

void SampleMailRow::setColor(const QColor& color) {
  // Compares the plain RGBA values, so setting the same colour again starts no fade.
  if (color.rgba() == color_.rgba()) return;
  const QColor fromColor = color_;
  color_ = color;
  // The dot is small and cheap: a new one in the new colour.
  auto* dot = new AccountDot(color, 8, this);
  auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout());
  delete row->replaceWidget(dot_, dot);  // the old item is ours to free
  // Deleting a layout item does not delete its widget, so the old dot is freed separately.
  delete dot_;
  dot_ = dot;
  fadeFrom(fromColor, unread_);
  restyle();
}

void SampleMailRow::setUnread(bool unread) {
  if (unread == unread_) return;
  unread_ = unread;
  // The two values differ here, so !unread is the former state.
  fadeFrom(color_, !unread);
  restyle();
}

void SampleMailRow::paintEvent(QPaintEvent*) {
  const ui::Theme& t = ui::activeTheme();
  QPainter p(this);
  p.fillRect(rect(), background());
  // Painted over the background in the final colour, even in mid-fade.
  p.fillRect(QRect(0, 0, 4, height()), color_);
  if (!last_) {
    // Half a pixel: at one device pixel per point it is a pixel row at half the strength.
    const qreal dpr = devicePixelRatioF();
    // At least one device pixel thick, with the strength reduced as the line grows beyond half a
    // point. Ratio 2 gives 0.5 at strength 0.6; ratio 1.5 gives 0.667 at 0.45.
    const qreal line = std::max(0.5, 1.0 / dpr);
    const double strength = 0.6 * std::min(1.0, 0.5 / line);
    p.fillRect(QRectF(0, height() - line, width(), line),
               ui::withAlpha(t.colors.outlineVariant, strength));
  }
}

}  // namespace qp
