/*
 * Builds one clickable line of a picker, and a thin divider. The row is a button that paints only
 * its hover, press and focus tint; its texts and leading widget are children that let the mouse
 * through, so a click on them lands on the row. The constructor installs the layout that
 * setTrailing and sizeHint rely on.
 */
#include "core/pickers/picker_row.h"

#include "platform/ui/mnemonics.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qp {

class PickerRow::Texts final : public QWidget {
 public:
  Texts(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const ui::Theme& theme = ui::activeTheme();
    title_ = new ui::TextLabel(title, theme.text.bodyLarge, this);
    title_->setSingleLine(true);
    subtitle_ = new ui::TextLabel(subtitle, theme.text.bodyMedium, this);
    subtitle_->setColor(&ui::ColorScheme::onSurfaceVariant);
    subtitle_->setSingleLine(true);
    // Hidden rather than left blank, so that neither it nor the spacing above it takes any height.
    subtitle_->setVisible(!subtitle.isEmpty());
    column->addWidget(title_);
    column->addWidget(subtitle_);
  }
  void setSubtitle(const QString& text) {
    subtitle_->setText(text);
    subtitle_->setVisible(!text.isEmpty());
  }

 private:
  ui::TextLabel* title_;
  ui::TextLabel* subtitle_;
};

PickerRow::PickerRow(QWidget* leading, const QString& title, const QString& subtitle,
                     QWidget* parent)
    : QAbstractButton(parent), title_(title), subtitle_(subtitle) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // A tag named "R&D" takes no Alt key.
  setText(ui::literalMnemonic(title));
  // Gives assistive tools the title unescaped, and the subtitle with it; setSubtitle has to keep
  // this in step.
  setAccessibleName(subtitle.isEmpty() ? title : title + u", " + subtitle);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(24, 8, 24, 8);
  row->setSpacing(16);
  if (leading) {
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(leading, 0, Qt::AlignVCenter);
  }
  texts_ = new Texts(title, subtitle, this);
  row->addWidget(texts_, 1);
}

void PickerRow::setSubtitle(const QString& subtitle) {
  if (subtitle == subtitle_) return;
  subtitle_ = subtitle;
  texts_->setSubtitle(subtitle);
  setAccessibleName(subtitle.isEmpty() ? title_ : title_ + u", " + subtitle);
}

void PickerRow::setTrailing(QWidget* trailing) {
  // The cast holds because the constructor installs a QHBoxLayout. Adding the widget also makes
  // the row its parent.
  static_cast<QHBoxLayout*>(layout())->addWidget(trailing, 0, Qt::AlignVCenter);
}

QSize PickerRow::sizeHint() const {
  // The larger height wins: a layout 40 high gives 48, one 60 high stays 60.
  return layout()->sizeHint().expandedTo({0, 48});
}

void PickerRow::paintEvent(QPaintEvent*) {
  // Only the state layer: the texts and icons are children.
  if (!hovered_ && !isDown() && !hasFocus()) return;
  QPainter painter(this);
  // A press outweighs hover and focus, which share the fainter tint.
  const double opacity = isDown() ? 0.12 : 0.08;
  painter.fillRect(rect(), ui::withAlpha(ui::activeTheme().colors.onSurface, opacity));
}

void PickerRow::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void PickerRow::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

QWidget* pickerDivider(int indent, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* layout = new QHBoxLayout(holder);
  // With the line's own pixel, the divider is 9 pixels high.
  layout->setContentsMargins(indent, 4, indent, 4);
  auto* line = new ui::Surface(&ui::ColorScheme::outlineVariant, 0, holder);
  line->setFixedHeight(1);
  layout->addWidget(line);
  return holder;
}

}  // namespace qp
