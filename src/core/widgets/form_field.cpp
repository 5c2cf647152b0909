/*
 * Stacks a caption, a line edit and a supporting line, and derives their text and colours from the
 * stored helper and error. setHelper() and setError() store a value and leave the display to
 * refresh(). The trailing widget is not in the layout: placeTrailing() lays it over the edit's
 * right end and has to run again whenever the edit moves or changes size.
 */
#include "core/widgets/form_field.h"

#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace qp {

FormField::FormField(const QString& label, std::optional<ui::Icon> icon, QWidget* parent)
    : QWidget(parent) {
  const ui::Theme& t = ui::activeTheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  caption_ = new ui::TextLabel(label, t.text.labelLarge, this);
  edit_ = new QLineEdit(this);
  edit_->setMinimumHeight(48);
  edit_->setAccessibleName(label);
  edit_->setFont(t.text.bodyLarge.font);
  if (icon) {
    hasIcon_ = true;
    auto* view = new ui::IconView(*icon, 20, &ui::ColorScheme::onSurfaceVariant, edit_);
    // Centred for the minimum height: 14 + 20 + 14 = 48.
    view->move(12, 14);
    edit_->setTextMargins(28, 0, 0, 0);
  }
  supporting_ = new ui::TextLabel(QString(), t.text.bodySmall, this);
  supporting_->hide();
  column->addWidget(caption_);
  column->addWidget(edit_);
  column->addWidget(supporting_);
  // The layout can move or resize the edit after this widget's own resizeEvent() has run, so the
  // edit's events are watched as well.
  edit_->installEventFilter(this);
  refresh();
}

bool FormField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    placeTrailing();
  return QWidget::eventFilter(watched, event);
}

void FormField::setLabel(const QString& label) {
  caption_->setText(label);
  edit_->setAccessibleName(label);
}

void FormField::setHelper(const QString& helper) {
  helper_ = helper;
  refresh();
}

void FormField::setError(const std::optional<QString>& error) {
  if (error == error_) return;
  error_ = error;
  refresh();
}

void FormField::setTrailing(QWidget* widget) {
  trailing_ = widget;
  widget->setParent(this);
  const int width = widget->sizeHint().isValid() ? widget->sizeHint().width() : widget->width();
  // This call replaces all four margins, so the icon's 28 has to be given again.
  edit_->setTextMargins(hasIcon_ ? 28 : 0, 0, width + 8, 0);
  // setParent() hides a widget, so it must be shown again.
  widget->show();
  placeTrailing();
}

void FormField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeTrailing();
}

void FormField::placeTrailing() {
  if (!trailing_) return;
  const QRect field = edit_->geometry();
  const QSize s = trailing_->sizeHint().isValid() ? trailing_->sizeHint() : trailing_->size();
  trailing_->setGeometry(field.right() - s.width() - 6, field.top() + (field.height() - s.height()) / 2,
                         s.width(), s.height());
  // The widget is a sibling of the edit, not its child, and would otherwise be covered by it.
  trailing_->raise();
}

void FormField::refresh() {
  // An error takes the helper's place, and the helper returns once the error is cleared. An error
  // that is set but empty hides the line yet still colours the caption.
  const QString text = error_.value_or(helper_);
  supporting_->setText(text);
  supporting_->setVisible(!text.isEmpty());
  const ui::ThemeColor::Role role =
      error_ ? &ui::ColorScheme::error : &ui::ColorScheme::onSurfaceVariant;
  caption_->setColor(role);
  supporting_->setColor(role);
  edit_->setProperty("qpError", error_.has_value());
  // A style sheet does not re-evaluate its property selectors when a dynamic property changes;
  // polishing again makes it read qpError.
  edit_->style()->unpolish(edit_);
  edit_->style()->polish(edit_);
}

}  // namespace qp
