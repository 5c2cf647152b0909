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
  column->setContentsMargins(4 + 14, 10, 16, 10);
  column->setSpacing(0);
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
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shownBackground_ = value.value<QColor>();
    update();
  });
  restyle();
}

QColor SampleMailRow::targetBackground() const {
  const ui::Theme& t = ui::activeTheme();
  return accountRowTint(color_, t.isDark() ? Brightness::Dark : Brightness::Light,
                        t.colors.surface, unread_);
}

QColor SampleMailRow::background() const {
  return fade_.state() == QAbstractAnimation::Running ? shownBackground_ : targetBackground();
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

void SampleMailRow::fadeTo(QColor from) {
  fade_.stop();
  fade_.setStartValue(from);
  fade_.setEndValue(targetBackground());
  fade_.start();
}

void SampleMailRow::setColor(const QColor& color) {
  if (color.rgba() == color_.rgba()) return;
  const QColor from = background();
  color_ = color;
  // The dot is small and cheap: a new one in the new colour.
  auto* dot = new AccountDot(color, 8, this);
  auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout());
  row->replaceWidget(dot_, dot);
  delete dot_;
  dot_ = dot;
  fadeTo(from);
  restyle();
}

void SampleMailRow::setUnread(bool unread) {
  if (unread == unread_) return;
  const QColor from = background();
  unread_ = unread;
  fadeTo(from);
  restyle();
}

void SampleMailRow::paintEvent(QPaintEvent*) {
  const ui::Theme& t = ui::activeTheme();
  QPainter p(this);
  p.fillRect(rect(), background());
  p.fillRect(QRect(0, 0, 4, height()), color_);
  if (!last_) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::withAlpha(t.colors.outlineVariant, 0.6), 0.5));
    p.drawLine(QPointF(0, height() - 0.25), QPointF(width(), height() - 0.25));
  }
}

}  // namespace qp
