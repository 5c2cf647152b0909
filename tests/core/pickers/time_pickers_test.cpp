#include "core/pickers/time_pickers.h"

#include "core/format/time_texts.h"
#include "core/pickers/picker_row.h"
#include "core/pickers/time_picker.h"
#include "helpers/await.h"
#include "helpers/ink.h"
#include "helpers/screenshot.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/clock_settings.h"
#include "platform/os/date_formatter.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"
#include "platform/ui/theme.h"
#include "platform/ui/theme_controller.h"
#include "core/theme/quillpost_theme.h"
#include "zone.h"

#include "../../platform/os/qt_printers.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

using Presets = QList<std::pair<QString, QDateTime>>;

QDateTime local(int y, int mo, int d, int h, int mi = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

struct PresetCase {
  const char* zone;
  QDateTime now;
  Presets presets;
};

// The presets at the edges of the day and the week, east and west of UTC, and on the days the
// clocks change.
TEST(SnoozePresets, ByTheLocalClockAtTheEdgesOfDayAndWeek) {
  const char* berlin = "Europe/Berlin";
  const char* newYork = "America/New_York";
  const PresetCase cases[] = {
      // 2026-03-02 is a Monday: three hours on (13:00) is before the evening.
      {berlin, local(2026, 3, 2, 10, 20),
       {{u"Later today"_s, local(2026, 3, 2, 18)},
        {u"Tomorrow"_s, local(2026, 3, 3, 8)},
        {u"This weekend"_s, local(2026, 3, 7, 9)},
        {u"Next week"_s, local(2026, 3, 9, 8)}}},
      {newYork, local(2026, 3, 4, 16, 40),  // Wednesday
       {{u"Later today"_s, local(2026, 3, 4, 19)},
        {u"Tomorrow"_s, local(2026, 3, 5, 8)},
        {u"This weekend"_s, local(2026, 3, 7, 9)},
        {u"Next week"_s, local(2026, 3, 9, 8)}}},
      {berlin, local(2026, 3, 5, 22, 15),  // Thursday night: past 21:00 it is tonight
       {{u"Later tonight"_s, local(2026, 3, 6, 1)},
        {u"Tomorrow"_s, local(2026, 3, 6, 8)},
        {u"This weekend"_s, local(2026, 3, 7, 9)},
        {u"Next week"_s, local(2026, 3, 9, 8)}}},
      {berlin, local(2026, 3, 5, 21, 0),
       {{u"Later tonight"_s, local(2026, 3, 6, 0)},
        {u"Tomorrow"_s, local(2026, 3, 6, 8)},
        {u"This weekend"_s, local(2026, 3, 7, 9)},
        {u"Next week"_s, local(2026, 3, 9, 8)}}},
      {newYork, local(2026, 3, 6, 15, 0),  // Friday: no weekend; 18:00 is not later than 18:00
       {{u"Later today"_s, local(2026, 3, 6, 18)},
        {u"Tomorrow"_s, local(2026, 3, 7, 8)},
        {u"Next week"_s, local(2026, 3, 9, 8)}}},
      {berlin, local(2026, 3, 1, 9, 0),  // Sunday: tomorrow is next week
       {{u"Later today"_s, local(2026, 3, 1, 18)},
        {u"Tomorrow"_s, local(2026, 3, 2, 8)},
        {u"Next week"_s, local(2026, 3, 2, 8)}}},
      // Saturday before the spring change in Berlin (02:00 becomes 03:00 on Sunday).
      {berlin, local(2026, 3, 28, 22, 10),
       {{u"Later tonight"_s, local(2026, 3, 29, 1)},
        {u"Tomorrow"_s, local(2026, 3, 29, 8)},
        {u"Next week"_s, local(2026, 3, 30, 8)}}},
      // On the change days themselves three hours on are counted on the clock, not in seconds
      // from midnight: 20:00 on Berlin's 23-hour day is 23:00 today, not midnight.
      {berlin, local(2026, 3, 29, 20, 0),
       {{u"Later today"_s, local(2026, 3, 29, 23)},
        {u"Tomorrow"_s, local(2026, 3, 30, 8)},
        {u"Next week"_s, local(2026, 3, 30, 8)}}},
      {newYork, local(2026, 11, 1, 20, 30),  // a 25-hour day
       {{u"Later today"_s, local(2026, 11, 1, 23)},
        {u"Tomorrow"_s, local(2026, 11, 2, 8)},
        {u"Next week"_s, local(2026, 11, 2, 8)}}},
      // Saturday before the autumn change in New York (02:00 becomes 01:00 on Sunday).
      {newYork, local(2026, 10, 31, 23, 30),
       {{u"Later tonight"_s, local(2026, 11, 1, 2)},
        {u"Tomorrow"_s, local(2026, 11, 1, 8)},
        {u"Next week"_s, local(2026, 11, 2, 8)}}},
  };
  for (const PresetCase& c : cases) {
    const ZoneScope zone(c.zone);
    SCOPED_TRACE(std::string(c.zone) + " " + c.now.toString(Qt::ISODate).toStdString());
    // The times are built in the zone of the case.
    Presets expected;
    for (const auto& [label, time] : c.presets)
      expected.append({label, QDateTime(time.date(), time.time())});
    EXPECT_EQ(snoozePresets(QDateTime(c.now.date(), c.now.time())), expected);
  }
}

TEST(SnoozePresets, AcrossAClockChangeTheMorningStaysAtEightLocal) {
  {
    const ZoneScope zone("Europe/Berlin");
    const Presets p = snoozePresets(QDateTime(QDate(2026, 3, 28), QTime(22, 10)));
    // Summer time from Sunday: 08:00 there is 06:00 UTC, the evening before was 21:10 UTC.
    EXPECT_EQ(p[1].second.toUTC(), QDateTime(QDate(2026, 3, 29), QTime(6, 0), Qt::UTC));
  }
  {
    const ZoneScope zone("America/New_York");
    const Presets p = snoozePresets(QDateTime(QDate(2026, 10, 31), QTime(23, 30)));
    EXPECT_EQ(p[1].second.toUTC(), QDateTime(QDate(2026, 11, 1), QTime(13, 0), Qt::UTC));
    EXPECT_EQ(p[2].second.toUTC(), QDateTime(QDate(2026, 11, 2), QTime(13, 0), Qt::UTC));
  }
}

TEST(FormatPresetTime, ClockTodayWeekdayWithinSixDaysElseTheDate) {
  const ZoneScope zone("Europe/Berlin");
  const QDateTime now = local(2026, 3, 2, 10, 20);  // Monday
  for (const QString& locale : {u"en"_s, u"de"_s}) {
    for (const bool h24 : {false, true}) {
      SCOPED_TRACE(locale.toStdString() + (h24 ? " 24h" : " 12h"));
      const auto clock = [&](const QDateTime& t) {
        return os::DateFormatter::format(t, h24 ? u"Hm" : u"jm", locale);
      };
      const QDateTime today = local(2026, 3, 2, 18);
      const QDateTime tomorrow = local(2026, 3, 3, 8);
      const QDateTime saturday = local(2026, 3, 7, 9);
      const QDateTime nextMonday = local(2026, 3, 9, 8);
      const QDateTime earlier = local(2026, 3, 1, 8);
      EXPECT_EQ(formatPresetTime(today, locale, now, h24), clock(today));
      EXPECT_EQ(formatPresetTime(tomorrow, locale, now, h24),
                os::DateFormatter::format(tomorrow, u"E", locale) + u' ' + clock(tomorrow));
      EXPECT_EQ(formatPresetTime(saturday, locale, now, h24),
                os::DateFormatter::format(saturday, u"E", locale) + u' ' + clock(saturday));
      EXPECT_EQ(formatPresetTime(nextMonday, locale, now, h24),
                os::DateFormatter::format(nextMonday, u"MMMEd", locale) + u", "_s +
                    clock(nextMonday));
      EXPECT_EQ(formatPresetTime(earlier, locale, now, h24),
                os::DateFormatter::format(earlier, u"MMMEd", locale) + u", "_s + clock(earlier));
    }
  }
  // Over the spring change the day before has 23 hours, and is still one day.
  const QDateTime saturdayNight = local(2026, 3, 28, 23, 30);
  const QDateTime sundayEarly = local(2026, 3, 29, 0, 30);
  EXPECT_EQ(formatPresetTime(sundayEarly, u"en"_s, saturdayNight, true),
            os::DateFormatter::format(sundayEarly, u"E", u"en"_s) + u' ' +
                os::DateFormatter::format(sundayEarly, u"Hm", u"en"_s));
}

// The pickers in a window with its own snack-bar host, light or dark.
class TimePickerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    theme.setMode(ui::ThemeMode::Light);
    setClockSettings(&clock);
    window.resize(1000, 700);
    messenger = new ui::Messenger(&window, timers);
    window.show();
  }
  void TearDown() override {
    for (const ui::OverlayHandle& o : ui::openOverlays(&window)) o.close();
    delete messenger;
    setClockSettings(nullptr);
    theme.setMode(ui::ThemeMode::Light);
  }
  QWidget* top() {
    auto open = ui::openOverlays(&window);
    return open.empty() ? nullptr : open.back().panel();
  }
  PickerRow* row(const QString& title) {
    for (PickerRow* r : top()->findChildren<PickerRow*>())
      if (r->title() == title) return r;
    ADD_FAILURE() << "no row " << title.toStdString();
    return nullptr;
  }
  // Presses a button of the top overlay, once it is there (the next step opens on a later turn).
  void press(const QString& buttonText) {
    QPushButton* found = nullptr;
    spinUntil([&] {
      if (!top()) return false;
      for (QPushButton* b : top()->findChildren<QPushButton*>())
        if (b->text() == buttonText && b->isVisible()) found = b;
      return found != nullptr;
    });
    if (!found) return ADD_FAILURE() << "no button " << buttonText.toStdString(), void();
    QTest::mouseClick(found, Qt::LeftButton);
  }
  template <class W>
  W* shown() {
    W* found = nullptr;
    spinUntil([&] { return top() && (found = top()->findChild<W*>()); });
    return found;
  }

  ui::ThemeController theme{QuillpostTheme::light(), QuillpostTheme::dark(), nullptr};
  os::FakeClockSettings clock{true};
  FakeTimerService timers;
  QWidget window;
  ui::Messenger* messenger = nullptr;
};

TEST_F(TimePickerWindow, APresetAnswersInUtcAndADismissalAnswersNone) {
  const ZoneScope zone("Europe/Berlin");  // one hour ahead of UTC in March
  const QDateTime monday = local(2026, 3, 2, 10, 20);
  auto choosing = showSnoozePicker(&window, monday);
  ASSERT_NE(top(), nullptr);
  EXPECT_EQ(row(u"Later today"_s)->subtitle(), u"18:00"_s);
  QTest::mouseClick(row(u"Later today"_s), Qt::LeftButton);
  EXPECT_EQ(await(choosing),
            Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 2), QTime(17, 0), Qt::UTC)));

  auto dismissed = showSnoozePicker(&window, monday);
  ui::openOverlays(&window).back().close(ui::kDismissed);
  EXPECT_EQ(await(dismissed), std::nullopt);
}

TEST_F(TimePickerWindow, NarrowWindowsShowTheListInABottomSheet) {
  window.resize(420, 760);
  theme.setMode(ui::ThemeMode::Dark);
  auto choosing = showTimePresetPicker(
      &window, local(2026, 3, 2, 10, 20),
      {TimePreset{ui::Icon::Inbox, u"In an hour"_s, local(2026, 3, 2, 11, 20)}},
      u"Schedule send"_s);
  ASSERT_NE(top(), nullptr);
  // A sheet spans the window's width at its bottom edge; a dialog would sit in the middle.
  EXPECT_EQ(top()->width(), window.width());
  EXPECT_EQ(top()->geometry().bottom(), window.rect().bottom());
  QTest::mouseClick(row(u"In an hour"_s), Qt::LeftButton);
  EXPECT_TRUE(await(choosing).has_value());
}

TEST_F(TimePickerWindow, PickedTimeMustLieAfterTheMomentThePickerOpened) {
  const ZoneScope zone("America/New_York");
  const QDateTime opened = local(2026, 3, 2, 10, 20);
  auto choosing = showSnoozePicker(&window, opened);
  QTest::mouseClick(row(u"Pick date & time"_s), Qt::LeftButton);

  // Today at 08:00 lies before the opening: refused, and the list stays.
  auto* calendar = shown<QCalendarWidget>();
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 3));  // tomorrow at first
  EXPECT_EQ(calendar->minimumDate(), QDate(2026, 3, 2));
  EXPECT_EQ(calendar->maximumDate(), QDate(2028, 3, 1));
  calendar->setSelectedDate(QDate(2026, 3, 2));
  press(u"OK"_s);
  auto* time = shown<TimePicker>();
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->time(), QTime(8, 0));
  press(u"OK"_s);
  ASSERT_TRUE(spinUntil([&] { return messenger->currentSnackText() == u"Pick a time in the future."; }));
  EXPECT_FALSE(choosing.isSettled());
  EXPECT_NE(row(u"Next week"_s), nullptr);  // the preset list is still open

  // 10:21 today is after the opening: taken even if that moment has passed meanwhile.
  QTest::mouseClick(row(u"Pick date & time"_s), Qt::LeftButton);
  shown<QCalendarWidget>()->setSelectedDate(QDate(2026, 3, 2));
  press(u"OK"_s);
  shown<TimePicker>()->setTime(QTime(10, 21));
  press(u"OK"_s);
  EXPECT_EQ(await(choosing), Timestamp::fromDateTime(
                                 QDateTime(QDate(2026, 3, 2), QTime(15, 21), Qt::UTC)));
}

// Return takes the day in the calendar and the time in the clock's boxes, as OK does.
TEST_F(TimePickerWindow, ReturnConfirmsTheDateAndTheTime) {
  const ZoneScope zone("America/New_York");
  auto choosing = showSnoozePicker(&window, local(2026, 3, 2, 10, 20));
  QTest::mouseClick(row(u"Pick date & time"_s), Qt::LeftButton);
  auto* calendar = shown<QCalendarWidget>();
  ASSERT_NE(calendar, nullptr);
  calendar->setSelectedDate(QDate(2026, 3, 4));
  auto* days = calendar->findChild<QWidget*>(u"qt_calendar_calendarview"_s);
  ASSERT_NE(days, nullptr);
  days->setFocus();
  QTest::keyClick(days, Qt::Key_Return);
  auto* time = shown<TimePicker>();
  ASSERT_NE(time, nullptr);
  time->setTime(QTime(9, 30));
  QSpinBox* box = time->findChild<QSpinBox*>();
  ASSERT_NE(box, nullptr);
  box->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(await(choosing), Timestamp::fromDateTime(
                                 QDateTime(QDate(2026, 3, 4), QTime(14, 30), Qt::UTC)));
}

TEST_F(TimePickerWindow, CancellingTheDateOrTheTimeKeepsTheListAndShowsNothing) {
  auto choosing = showSnoozePicker(&window, local(2026, 3, 2, 10, 20));
  QTest::mouseClick(row(u"Pick date & time"_s), Qt::LeftButton);
  press(u"Cancel"_s);
  ASSERT_TRUE(spinUntil([&] { return ui::openOverlays(&window).size() == 1u; }));
  QTest::mouseClick(row(u"Pick date & time"_s), Qt::LeftButton);
  press(u"OK"_s);
  press(u"Cancel"_s);
  ASSERT_TRUE(spinUntil([&] { return ui::openOverlays(&window).size() == 1u; }));
  EXPECT_EQ(messenger->currentSnackText(), QString());
  EXPECT_FALSE(choosing.isSettled());
  ASSERT_EQ(ui::openOverlays(&window).size(), 1u);
  ui::openOverlays(&window).back().close();
  EXPECT_EQ(await(choosing), std::nullopt);
}

// While the date and the time are picked the preset list is covered, not shown through a second
// scrim: outside the date dialog the page lies under one scrim, also where the list stood. A
// cancelled date brings the list back with the keyboard in it.
TEST_F(TimePickerWindow, TheDateAndTimeStandInForTheListUnderOneScrim) {
  for (const int width : {1000, 420}) {
    SCOPED_TRACE(width > 700 ? "dialog" : "sheet");
    window.resize(width, 760);
    const QImage page = window.grab().toImage();
    auto choosing = showSnoozePicker(&window, local(2026, 3, 2, 10, 20));
    ASSERT_NE(top(), nullptr);
    QWidget* list = top();
    const QRect listRect = list->geometry();
    QTest::mouseClick(row(u"Pick date & time"_s), Qt::LeftButton);
    ASSERT_NE(shown<QCalendarWidget>(), nullptr);
    const QRect dateRect = top()->geometry();
    // The window's corner, and where the list stood outside the date dialog (the sheet's
    // lower corners; a list dialog is no larger than the date dialog).
    QList<QPoint> points{QPoint(4, 4)};
    const QRect inside = listRect.adjusted(4, 4, -4, -4);
    for (const QPoint p : {inside.topLeft(), inside.bottomLeft(), inside.bottomRight()})
      if (!dateRect.contains(p)) points.append(p);
    if (width <= 700) {
      EXPECT_GT(points.size(), 1);
    }
    const QImage shot = window.grab().toImage();
    const QColor scrim = ui::withAlpha(ui::activeTheme().colors.scrim, 0.32);
    for (const QPoint at : points) {
      SCOPED_TRACE(u"%1,%2"_s.arg(at.x()).arg(at.y()).toStdString());
      EXPECT_LE(channelDistance(shot.pixelColor(at), ui::blend(scrim, page.pixelColor(at))), 3);
    }
    press(u"Cancel"_s);
    ASSERT_TRUE(spinUntil([&] { return ui::openOverlays(&window).size() == 1u; }));
    ASSERT_TRUE(spinUntil([&] { return row(u"Pick date & time"_s)->isVisible(); }));
    EXPECT_TRUE(list->isAncestorOf(QApplication::focusWidget()));
    ui::openOverlays(&window).back().close();
    EXPECT_EQ(await(choosing), std::nullopt);
  }
}

// The snooze picker as a dialog and as a sheet, and its date and time steps, in both themes.
TEST_F(TimePickerWindow, ScreensInBothThemes) {
  const ZoneScope zone("Europe/Berlin");
  for (const bool dark : {false, true}) {
    theme.setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    const QString suffix = dark ? u"-dark"_s : u"-light"_s;
    for (const int width : {1000, 420}) {
      window.resize(width, 760);
      auto choosing = showSnoozePicker(&window, local(2026, 3, 2, 10, 20));
      ASSERT_NE(top(), nullptr);
      writeScreenshot(&window, (width > 700 ? u"snooze-picker-dialog"_s : u"snooze-picker-sheet"_s) +
                                   suffix);
      QTest::mouseClick(row(u"Pick date & time"_s), Qt::LeftButton);
      ASSERT_NE(shown<QCalendarWidget>(), nullptr);
      if (width > 700) {
        writeScreenshot(&window, u"pick-date-time-date"_s + suffix);
        press(u"OK"_s);
        ASSERT_NE(shown<TimePicker>(), nullptr);
        writeScreenshot(&window, u"pick-date-time-time"_s + suffix);
      } else {
        writeScreenshot(&window, u"pick-date-time-over-sheet"_s + suffix);
      }
      press(u"Cancel"_s);
      ASSERT_TRUE(spinUntil([&] { return ui::openOverlays(&window).size() == 1u; }));
      ui::openOverlays(&window).back().close();
      EXPECT_EQ(await(choosing), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace qp::test
