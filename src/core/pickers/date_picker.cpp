#include "core/pickers/date_picker.h"

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

constexpr int kDayWidth = 44;
constexpr int kDayHeight = 40;

}  // namespace

DatePicker::DatePicker(QDate today, QWidget* parent) : QCalendarWidget(parent), today_(today) {
  setGridVisible(false);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
  const ui::Theme& theme = ui::activeTheme();
  // Qt marks weekends red; an empty format leaves them in the palette's text, as every day.
  setWeekdayTextFormat(Qt::Saturday, QTextCharFormat());
  setWeekdayTextFormat(Qt::Sunday, QTextCharFormat());
  QTextCharFormat header;
  header.setBackground(Qt::transparent);
  header.setFont(theme.text.bodyMedium.font);
  setHeaderTextFormat(header);
  // The card shows through the navigation bar and the days, which paintCell draws whole: the
  // view's own selection box is clear (a palette role of its own; the rest follows the theme).
  setAutoFillBackground(false);
  if (auto* bar = findChild<QWidget*>(u"qt_calendar_navigationbar"_s))
    bar->setAutoFillBackground(false);
  if (auto* view = findChild<QAbstractItemView*>(u"qt_calendar_calendarview"_s)) {
    view->viewport()->setAutoFillBackground(false);
    QPalette clear;
    clear.setColor(QPalette::Highlight, Qt::transparent);
    view->setPalette(clear);
  }
  for (const QString& name : {u"qt_calendar_monthbutton"_s, u"qt_calendar_yearbutton"_s})
    if (auto* button = findChild<QToolButton*>(name)) button->setFont(theme.text.titleSmall.font);
  // The month's menu opens from its name; its arrow would stand below the name.
  setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
  useAppIcons();
}

QSize DatePicker::sizeHint() const {
  const auto* bar = findChild<QWidget*>(u"qt_calendar_navigationbar"_s);
  const int barHeight = bar ? bar->sizeHint().height() : 0;
  // The row of weekday letters and six weeks, all rows of one height.
  return {7 * kDayWidth, barHeight + 7 * kDayHeight};
}

bool DatePicker::event(QEvent* event) {
  const bool handled = QCalendarWidget::event(event);
  // Qt puts its own arrows back when the direction changes.
  if (event->type() == QEvent::LayoutDirectionChange) useAppIcons();
  return handled;
}

void DatePicker::useAppIcons() {
  const auto set = [this](const QString& name, ui::Icon icon) {
    auto* button = findChild<QToolButton*>(name);
    if (!button) return;
    button->setIcon(ui::Icons::icon(icon, 24, ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant)));
    button->setIconSize(QSize(24, 24));
  };
  const bool rtl = isRightToLeft();
  set(u"qt_calendar_prevmonth"_s, rtl ? ui::Icon::ChevronRight : ui::Icon::ChevronLeft);
  set(u"qt_calendar_nextmonth"_s, rtl ? ui::Icon::ChevronLeft : ui::Icon::ChevronRight);
}

void DatePicker::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
  const ui::Theme& theme = ui::activeTheme();
  const ui::ColorScheme& c = theme.colors;
  const bool inRange = date >= minimumDate() && date <= maximumDate();
  const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
  const qreal size = std::min(rect.width(), rect.height()) - 4;
  QRectF circle(0, 0, size, size);
  circle.moveCenter(QRectF(rect).center());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QColor text = inMonth ? c.onSurface : c.onSurfaceVariant;
  if (date == selectedDate()) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(c.primary);
    painter->drawEllipse(circle);
    text = c.onPrimary;
  } else if (date == today_) {
    painter->setPen(QPen(c.primary, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    text = c.primary;
  }
  if (!inRange) text = ui::withAlpha(c.onSurface, 0.38);
  painter->setFont(theme.text.bodyLarge.font);
  painter->setPen(text);
  painter->drawText(rect, Qt::AlignCenter, locale().toString(date.day()));
  painter->restore();
}

}  // namespace qp
