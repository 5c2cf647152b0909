#include "core/pickers/date_picker.h"

#include "core/theme/quillpost_theme.h"
#include "helpers/ink.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/theme.h"
#include "platform/ui/theme_controller.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// March 2026 as the date dialog shows it, with 2 March (a Monday) as today and the first day
// that can be picked, and the next day chosen; light or dark.
class DatePickerCard : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    theme.setMode(GetParam() ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    window.resize(800, 700);
    window.show();
    picker = new DatePicker(kToday);
    picker->setMinimumDate(kToday);
    picker->setMaximumDate(QDate(2028, 3, 1));
    picker->setSelectedDate(QDate(2026, 3, 3));
    ui::DialogSpec spec;
    spec.title = u"Select date"_s;
    spec.content = picker;
    spec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, ui::kCancel},
                    {u"OK"_s, ui::ButtonVariant::Text, ui::kConfirm}};
    dialog = ui::showDialog(&window, std::move(spec));
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    dialog.close();
    theme.setMode(ui::ThemeMode::Light);
  }

  QTableView* view() const { return picker->findChild<QTableView*>(u"qt_calendar_calendarview"_s); }
  // The first cell that matches, in the card's coordinates.
  QRect cellOf(const std::function<bool(int row, int column, const QModelIndex&)>& match) const {
    QTableView* grid = view();
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      for (int c = 0; c < grid->model()->columnCount(); ++c) {
        const QModelIndex index = grid->model()->index(r, c);
        if (!match(r, c, index)) continue;
        const QRect cell = grid->visualRect(index);
        return QRect(grid->viewport()->mapTo(dialog.panel(), cell.topLeft()), cell.size());
      }
    ADD_FAILURE() << "no such cell";
    return {};
  }
  // A day between the 15th and the 21st, which the grid shows once.
  QRect dayCell(int day) const {
    return cellOf(
        [day](int r, int, const QModelIndex& i) { return r > 0 && i.data().toInt() == day; });
  }
  // A day of the month's first week, which never shows the days of the month before.
  QRect earlyDayCell(int day) const {
    return cellOf([day](int r, int, const QModelIndex& i) {
      return r > 0 && r < 3 && i.data().toInt() == day;
    });
  }
  QRect weekdayCell(Qt::DayOfWeek weekday) const {
    const int column = (weekday - picker->firstDayOfWeek() + 7) % 7;
    return cellOf([column](int r, int c, const QModelIndex&) { return r == 0 && c == column; });
  }
  QImage card() const { return dialog.panel()->grab().toImage(); }
  static QColor cardColor() { return ui::activeTheme().colors.surfaceContainerHigh; }

  const QDate kToday{2026, 3, 2};
  ui::ThemeController theme{QuillpostTheme::light(), QuillpostTheme::dark(), nullptr};
  QWidget window;
  DatePicker* picker = nullptr;
  ui::OverlayHandle dialog;
};

// The toolkit paints Saturdays and Sundays red, in the grid and in the row of letters.
TEST_P(DatePickerCard, WeekendsReadLikeEveryOtherDay) {
  const QImage image = card();
  const QColor wednesday = strongestInk(image, dayCell(18), cardColor());
  EXPECT_LE(channelDistance(wednesday, ui::activeTheme().colors.onSurface), 40);
  for (const int weekend : {21, 15}) {  // Saturday and Sunday
    SCOPED_TRACE(weekend);
    EXPECT_LE(channelDistance(strongestInk(image, dayCell(weekend), cardColor()), wednesday), 24);
  }
  const QColor letter = strongestInk(image, weekdayCell(Qt::Wednesday), cardColor());
  for (const Qt::DayOfWeek weekend : {Qt::Saturday, Qt::Sunday})
    EXPECT_LE(channelDistance(strongestInk(image, weekdayCell(weekend), cardColor()), letter), 24);
}

// An open calendar takes a new theme as it comes: days, letters and what lies behind them.
TEST_P(DatePickerCard, FollowsAChangeOfTheme) {
  theme.setMode(GetParam() ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
  QCoreApplication::processEvents();
  const QImage image = card();
  const QColor text = ui::activeTheme().colors.onSurface;
  EXPECT_LE(channelDistance(strongestInk(image, dayCell(18), cardColor()), text), 40);
  EXPECT_LE(channelDistance(strongestInk(image, weekdayCell(Qt::Sunday), cardColor()), text), 40);
  const QRect day = dayCell(18);
  EXPECT_LE(channelDistance(image.pixelColor(day.topLeft() + QPoint(1, 1)), cardColor()), 4);
  const QWidget* bar = picker->findChild<QWidget*>(u"qt_calendar_navigationbar"_s);
  EXPECT_LE(
      channelDistance(image.pixelColor(bar->mapTo(dialog.panel(), QPoint(bar->width() / 4, 2))),
                      cardColor()),
      4);
}

// The chosen day is a filled circle in primary (the corners of its cell stay the card), today
// a ring in primary with the card inside, and a day before the first one faint.
TEST_P(DatePickerCard, ChosenDayTodayAndDaysOutOfRangeShowAsSuch) {
  const QImage image = card();
  const ui::ColorScheme& c = ui::activeTheme().colors;
  const auto radiusOf = [](const QRect& cell) {
    return (std::min(cell.width(), cell.height()) - 4) / 2.0;
  };
  const auto at = [&](const QPointF& p) { return image.pixelColor(p.toPoint()); };

  const QRect chosen = earlyDayCell(3);
  const QPointF middle = QRectF(chosen).center();
  EXPECT_LE(channelDistance(at(middle + QPointF(0, radiusOf(chosen) - 3)), c.primary), 8);
  EXPECT_LE(channelDistance(image.pixelColor(chosen.topLeft() + QPoint(1, 1)), cardColor()), 4);

  const QRect today = earlyDayCell(2);
  const QPointF centre = QRectF(today).center();
  const double radius = radiusOf(today);
  const QRect ring(int(centre.x()) - 1, int(centre.y() - radius) - 1, 3, 4);
  EXPECT_LE(channelDistance(strongestInk(image, ring, cardColor()), c.primary), 60);
  EXPECT_LE(channelDistance(at(centre + QPointF(0, radius - 4)), cardColor()), 4);

  const int faint = channelDistance(strongestInk(image, earlyDayCell(1), cardColor()), cardColor());
  const int normal = channelDistance(strongestInk(image, dayCell(18), cardColor()), cardColor());
  EXPECT_LT(faint * 10, normal * 6);
}

// The month's arrows are the app's chevrons; the month's name has no menu arrow under it.
TEST_P(DatePickerCard, TheMonthIsTurnedWithTheAppsChevrons) {
  ASSERT_TRUE(ui::Icons::available());
  const std::pair<const char*, ui::Icon> arrows[] = {
      {"qt_calendar_prevmonth", ui::Icon::ChevronLeft},
      {"qt_calendar_nextmonth", ui::Icon::ChevronRight}};
  const auto expectChevrons = [&](bool rightToLeft = false) {
    const QColor muted = ui::activeTheme().colors.onSurfaceVariant;
    for (const auto& [name, icon] : arrows) {
      SCOPED_TRACE(name);
      auto* button = picker->findChild<QToolButton*>(QString::fromLatin1(name));
      ASSERT_NE(button, nullptr);
      const ui::Icon shown = !rightToLeft                    ? icon
                             : icon == ui::Icon::ChevronLeft ? ui::Icon::ChevronRight
                                                             : ui::Icon::ChevronLeft;
      EXPECT_EQ(
          button->icon().pixmap(24).toImage().convertToFormat(QImage::Format_ARGB32),
          ui::Icons::pixmap(shown, 24, muted).toImage().convertToFormat(QImage::Format_ARGB32));
    }
  };
  expectChevrons();
  // A change of theme restyles the calendar; the chevrons stay, in the new colours.
  theme.setMode(GetParam() ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
  QCoreApplication::processEvents();
  expectChevrons();
  theme.setMode(GetParam() ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
  QCoreApplication::processEvents();
  // Right to left, the earlier month lies to the right.
  picker->setLayoutDirection(Qt::RightToLeft);
  expectChevrons(true);
  picker->setLayoutDirection(Qt::LeftToRight);
  auto* month = picker->findChild<QToolButton*>(u"qt_calendar_monthbutton"_s);
  ASSERT_NE(month, nullptr);
  const QImage image = month->grab().toImage();
  const QColor behind = image.pixelColor(1, 1);
  const auto rows = inkRows(image, image.rect(), behind);
  ASSERT_TRUE(rows.has_value());
  // Only the name's own line: an arrow below it would reach further down.
  EXPECT_LE(rows->second - rows->first + 1, ui::activeTheme().text.titleSmall.lineSpacing());
}

// The keys of the calendar still move the chosen day, within the days that can be picked.
TEST_P(DatePickerCard, KeysMoveTheChosenDay) {
  ASSERT_TRUE(view()->hasFocus());
  QWidget* keys = QApplication::focusWidget();
  QTest::keyClick(keys, Qt::Key_Right);
  EXPECT_EQ(picker->selectedDate(), QDate(2026, 3, 4));
  QTest::keyClick(keys, Qt::Key_Down);
  EXPECT_EQ(picker->selectedDate(), QDate(2026, 3, 11));
  QTest::keyClick(keys, Qt::Key_PageDown);
  EXPECT_EQ(picker->selectedDate(), QDate(2026, 4, 11));
  QTest::keyClick(keys, Qt::Key_PageUp);
  QTest::keyClick(keys, Qt::Key_Up);
  QTest::keyClick(keys, Qt::Key_Left);
  QTest::keyClick(keys, Qt::Key_Left);
  QTest::keyClick(keys, Qt::Key_Left);  // not before the first day
  EXPECT_EQ(picker->selectedDate(), kToday);
}

INSTANTIATE_TEST_SUITE_P(Themes, DatePickerCard, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace qp::test
