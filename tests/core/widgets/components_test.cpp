/*
 * Exercises the small shared widgets: the list time, the error view, the tag chip and the padding
 * around small controls. Most tests build a widget, give it its preferred size with layOut, then
 * measure it or click it with tapAt, which picks the target as a real pointer would. The clock
 * setting, the default locale and the active theme are global, so tests that change them put them
 * back.
 */
#include "core/widgets/components.h"
#include "core/theme/quillpost_theme.h"
#include "core/format/time_texts.h"
#include "platform/os/clock_settings.h"
#include "platform/ui/theme.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace qp {
namespace {

Tag tag(const char* name, const char* color = "#8AB4F8") {
  Tag t;
  t.id = QStringLiteral("t1");
  t.name = QString::fromLatin1(name);
  t.color = QString::fromLatin1(color);
  return t;
}

// Puts a theme with padded tap targets in place for one test, as touch platforms have.
class PaddedTapTargets {
 public:
  // Keeps a copy of the active theme and installs the light one with the wanted flag. Declare it
  // before the widgets under test: locals are destroyed in reverse order, so the theme then
  // outlasts them.
  explicit PaddedTapTargets(bool padded) : previous_(ui::activeTheme()) {
    ui::Theme t = QuillpostTheme::light();
    t.paddedTapTargets = padded;
    ui::setActiveTheme(t);
  }
  ~PaddedTapTargets() { ui::setActiveTheme(previous_); }

 private:
  ui::Theme previous_;
};

// Clicks where a user would: on the innermost widget under the point.
void tapAt(QWidget* w, QPoint p) {
  // childAt gives null where no child covers the point, and the click then goes to the widget
  // itself. The point is translated because mouseClick expects it in the target's own coordinates.
  QWidget* target = w->childAt(p);
  if (!target) target = w;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w, p));
}

// Sizes the widget to its hint and runs the pending events, so geometry read afterwards is final.
void layOut(QWidget& w) {
  w.resize(w.sizeHint());
  w.show();
  QApplication::processEvents();
}

TEST(ListTime, FollowsThePlatformsClockSetting) {
  // English fixes the markers to AM and PM; under the system's locale the search below could miss
  // them.
  QLocale::setDefault(QLocale(QLocale::English));
  const QDateTime now = QDateTime::currentDateTime();
  for (const bool use24Hour : {true, false}) {
    os::FakeClockSettings clock(use24Hour);
    setClockSettings(&clock);
    ListTime time(now);
    const bool hasMarker = time.text().contains(u"AM") || time.text().contains(u"PM");
    EXPECT_EQ(hasMarker, !use24Hour) << time.text().toStdString();
    // The setting is held by pointer and the fake clock ends with this round, so it must be
    // withdrawn first.
    setClockSettings(nullptr);
  }
  // A time two years back must show its year.
  ListTime old(now.addYears(-2));
  EXPECT_TRUE(old.text().contains(QString::number(now.addYears(-2).date().year())));
  QLocale::setDefault(QLocale::system());
}

TEST(ErrorView, SaysWhatFailedAndRetriesOnItsButton) {
  int retries = 0;
  // The exception's own text, "x", must not reach the user; an unknown failure gets the general
  // sentence.
  ErrorView view(std::make_exception_ptr(std::runtime_error("x")), [&] { ++retries; });
  EXPECT_EQ(view.text(), u"Something went wrong.");
  EXPECT_EQ(view.retryButton()->text(), u"Try again");
  QTest::mouseClick(view.retryButton(), Qt::LeftButton);
  EXPECT_EQ(retries, 1);
}

TEST(TagChip, OnDesktopTheRemoveAreaIsIconGapAndPaddingAndTheChipKeepsItsHeight) {
  PaddedTapTargets desktop(false);
  for (const bool dense : {false, true}) {
    SCOPED_TRACE(dense ? "dense" : "regular");
    TagChip chip(tag("Work"), dense, {}, [] {});
    layOut(chip);
    // The expected width is 16 + 4 + 10 = 30 for a regular chip and 12 + 4 + 6 = 22 for a dense
    // one.
    const int icon = dense ? 12 : 16;
    const int padding = dense ? 6 : 10;
    EXPECT_EQ(chip.chip()->removeArea().width(), icon + 4 + padding);
    EXPECT_EQ(chip.chip()->removeArea().height(), chip.chip()->height());
    EXPECT_LT(chip.height(), 48);
  }
}

TEST(TagChip, OnTouchLayoutsTheRemoveAreaIs48WideAndTheChipAtLeast48By48) {
  PaddedTapTargets touch(true);
  TagChip chip(tag("Work"), false, {}, [] {});
  layOut(chip);
  EXPECT_EQ(chip.chip()->removeArea().width(), 48);
  EXPECT_GE(chip.width(), 48);
  EXPECT_GE(chip.height(), 48);
}

TEST(TagChip, ATapOnTheRemoveAreaRemovesAndATapOnTheNameTaps) {
  PaddedTapTargets desktop(false);
  int taps = 0;
  int removals = 0;
  TagChip chip(
      tag("Receipts"), false, [&] { ++taps; }, [&] { ++removals; });
  layOut(chip);
  ui::Chip* c = chip.chip();
  EXPECT_EQ(c->removeButton()->accessibleName(), u"Remove tag Receipts");
  // Six pixels from the right edge lies within the 30 pixels of the remove area. The counts show
  // that one tap sets off one action, never both.
  tapAt(c, QPoint(c->width() - 6, c->height() / 2));
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(taps, 0);
  tapAt(c, QPoint(8, c->height() / 2));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(removals, 1);
}

TEST(TagChip, WithoutActionsItDoesNotReactAndHasNoRemoveArea) {
  TagChip chip(tag("Plain"));
  layOut(chip);
  QSignalSpy taps(chip.chip(), &ui::Chip::tapped);
  QTest::mouseClick(chip.chip(), Qt::LeftButton);
  EXPECT_EQ(taps.count(), 0);
  EXPECT_TRUE(chip.chip()->removeArea().isEmpty());
}

TEST(TagChip, FillsWithTheTagColourOverTheSurface) {
  PaddedTapTargets desktop(false);
  const QColor fill = TagChip::fillColor(QStringLiteral("#FF0000"));
  const QColor surface = ui::activeTheme().colors.surface;
  EXPECT_EQ(fill.alpha(), 255);
  // The tag's colour covers the surface at 35 percent: pure red gives 0.35 plus 65 percent of the
  // surface's red, while green keeps only the surface's share. On a surface with green at 1.0 that
  // is 0.65. The tolerance is one step of an 8-bit channel.
  EXPECT_NEAR(fill.redF(), 0.35 + 0.65 * surface.redF(), 1.0 / 255);
  EXPECT_NEAR(fill.greenF(), 0.65 * surface.greenF(), 1.0 / 255);
  // An unreadable colour text takes Slate's grey.
  EXPECT_EQ(TagChip::fillColor(QStringLiteral("blue")),
            TagChip::fillColor(QStringLiteral("#8D9095")));
}

// Wraps a button of 24 by 24 in the padding and counts its clicks, so a test can tell whether a
// tap reached it once, twice or not at all.
class TapTargetPaddingTest : public testing::Test {
 protected:
  TapTargetPaddingTest() {
    button = new QPushButton();
    button->setFixedSize(24, 24);
    connect();
    padding = std::make_unique<TapTargetPadding>(button);
    layOut(*padding);
  }
  void connect() {
    QObject::connect(button, &QPushButton::clicked, button, [this] { ++clicks; });
  }
  QPushButton* button;
  std::unique_ptr<TapTargetPadding> padding;
  int clicks = 0;
};

TEST_F(TapTargetPaddingTest, ASmallControlOccupies48By48AndSitsInTheMiddle) {
  EXPECT_EQ(padding->size(), QSize(48, 48));
  // The spare 24 pixels are shared evenly, 12 on each side.
  EXPECT_EQ(button->geometry(), QRect(12, 12, 24, 24));
}

TEST_F(TapTargetPaddingTest, TapsInThePaddingReachTheControl) {
  tapAt(padding.get(), QPoint(20, 2));  // 10 px above its top
  EXPECT_EQ(clicks, 1);
  tapAt(padding.get(), QPoint(2, 24));  // beside it
  EXPECT_EQ(clicks, 2);
  tapAt(padding.get(), QPoint(24, 24));  // on it
  EXPECT_EQ(clicks, 3);
  // Each axis is handled by itself: a coordinate over the button keeps its offset, one beside it
  // goes to the middle. For (20, 2), x becomes 20 - 12 = 8, while y would be -10 and so becomes
  // 12. For (2, 40), x would be -10 and y 28, past the button's 24, so both become 12.
  EXPECT_EQ(padding->forwardedPoint(QPoint(20, 2)), QPoint(8, 12));
  EXPECT_EQ(padding->forwardedPoint(QPoint(2, 40)), QPoint(12, 12));
}

TEST(TapTargetPadding, ALargeControlKeepsItsOwnSize) {
  auto* wide = new QPushButton();
  wide->setFixedSize(120, 60);
  TapTargetPadding padding(wide);
  EXPECT_EQ(padding.sizeHint(), QSize(120, 60));
  // Without a control the padding asks for no room at all, rather than the minimum of 48 by 48.
  TapTargetPadding empty(nullptr);
  EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

}  // namespace
}  // namespace qp
