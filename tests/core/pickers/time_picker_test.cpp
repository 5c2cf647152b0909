#include "core/pickers/time_picker.h"

#include "core/theme/quillpost_theme.h"
#include "helpers/ink.h"
#include "platform/ui/overlays.h"
#include "platform/ui/theme.h"
#include "platform/ui/theme_controller.h"

#include "../../platform/os/qt_printers.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// The time picker in a dialog, as the date and time picker shows it.
class TimePickerCard : public ::testing::Test {
 protected:
  void SetUp() override { window.resize(800, 700); }
  void TearDown() override {
    dialog.close();
    theme.setMode(ui::ThemeMode::Light);
  }
  void open(QTime time, bool use24Hour) {
    window.show();
    picker = new TimePicker(time, use24Hour);
    ui::DialogSpec spec;
    spec.title = u"Select time"_s;
    spec.content = picker;
    spec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, ui::kCancel},
                    {u"OK"_s, ui::ButtonVariant::Text, ui::kConfirm}};
    dialog = ui::showDialog(&window, std::move(spec));
    QCoreApplication::processEvents();
  }

  ui::ThemeController theme{QuillpostTheme::light(), QuillpostTheme::dark(), nullptr};
  QWidget window;
  TimePicker* picker = nullptr;
  ui::OverlayHandle dialog;
};

// The dialog opens with the keyboard in the hour; digits replace it, Tab goes on to the minute,
// and the arrows step round the clock.
TEST_F(TimePickerCard, DigitsAndArrowsSetTheTime) {
  open(QTime(8, 0), true);
  QSignalSpy changes(picker, &TimePicker::timeChanged);
  ASSERT_EQ(QApplication::focusWidget(), picker->hourBox());
  EXPECT_EQ(picker->hourBox()->text(), u"08"_s);
  QTest::keyClicks(QApplication::focusWidget(), u"10"_s);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), picker->minuteBox());
  QTest::keyClicks(QApplication::focusWidget(), u"21"_s);
  EXPECT_EQ(picker->time(), QTime(10, 21));
  EXPECT_EQ(changes.last().at(0).toTime(), QTime(10, 21));

  picker->setTime(QTime(23, 59));
  QTest::keyClick(picker->minuteBox(), Qt::Key_Up);
  EXPECT_EQ(picker->time(), QTime(23, 0));  // minutes go round on their own
  QTest::keyClick(picker->hourBox(), Qt::Key_Up);
  EXPECT_EQ(picker->time(), QTime(0, 0));
  QTest::keyClick(picker->hourBox(), Qt::Key_Down);
  EXPECT_EQ(picker->time(), QTime(23, 0));
  // Digits past the hours of a day are refused.
  picker->hourBox()->setFocus();
  picker->hourBox()->selectAll();
  QTest::keyClicks(picker->hourBox(), u"25"_s);
  EXPECT_EQ(picker->time().hour(), 2);
}

struct HalfDayCase {
  const char* name;
  QTime start;
  int shownHour;
  bool afternoon;
};

// A 12-hour clock shows 1 to 12 and the half of the day; AM and PM switch it.
class TwelveHourClock : public TimePickerCard, public ::testing::WithParamInterface<HalfDayCase> {};

TEST_P(TwelveHourClock, ShowsTheHalfOfTheDayAndSwitchesIt) {
  const HalfDayCase& c = GetParam();
  open(c.start, false);
  EXPECT_EQ(picker->hourBox()->value(), c.shownHour);
  EXPECT_EQ(picker->periodButton(c.afternoon)->property("qpVariant").toString(), u"tonal"_s);
  EXPECT_EQ(picker->periodButton(!c.afternoon)->property("qpVariant").toString(), u"outlined"_s);
  EXPECT_EQ(picker->time(), c.start);
  QTest::mouseClick(picker->periodButton(!c.afternoon), Qt::LeftButton);
  EXPECT_EQ(picker->time(), c.start.addSecs(c.afternoon ? -12 * 3600 : 12 * 3600));
  EXPECT_EQ(picker->periodButton(!c.afternoon)->property("qpVariant").toString(), u"tonal"_s);
}

INSTANTIATE_TEST_SUITE_P(Times, TwelveHourClock,
                         ::testing::Values(HalfDayCase{"morning", QTime(8, 0), 8, false},
                                           HalfDayCase{"midnight", QTime(0, 30), 12, false},
                                           HalfDayCase{"noon", QTime(12, 15), 12, true},
                                           HalfDayCase{"evening", QTime(20, 45), 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The box that has the keyboard is primary, the other the tonal surface, in both themes.
TEST_F(TimePickerCard, TheBoxBeingTypedInStandsOut) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    theme.setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    open(QTime(8, 0), true);
    const ui::ColorScheme& c = ui::activeTheme().colors;
    const QImage image = dialog.panel()->grab().toImage();
    const auto fillOf = [&](QSpinBox* box) {
      return image.pixelColor(box->mapTo(dialog.panel(), QPoint(6, box->height() / 2)));
    };
    EXPECT_LE(channelDistance(fillOf(picker->hourBox()), c.primaryContainer), 3);
    EXPECT_LE(channelDistance(fillOf(picker->minuteBox()), c.surfaceContainerHighest), 3);
    // The digits' own colour covers a good part of the box (the caret is another colour).
    const auto digitsIn = [&](QSpinBox* box, const QColor& color) {
      const QRect r = QRect(box->mapTo(dialog.panel(), QPoint(0, 0)), box->size()) & image.rect();
      int count = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          count += channelDistance(image.pixelColor(x, y), color) <= 8;
      return count;
    };
    EXPECT_GT(digitsIn(picker->hourBox(), c.onPrimaryContainer), 200);
    EXPECT_GT(digitsIn(picker->minuteBox(), c.onSurface), 200);
    dialog.close();
    QCoreApplication::processEvents();
  }
}

}  // namespace
}  // namespace qp::test
