/*
 * Checks the short times of the message list, the full date and time, and the texts for the time
 * left. The TimeTexts fixture puts the process into Berlin time before its tests run, and both
 * parameterised fixtures build on it. Each test passes its own "now", so the results do not depend
 * on the day they run. List times go by calendar days and the time left by elapsed seconds, so
 * each has its own test across a change of the clocks.
 */
#include "core/format/time_texts.h"

#include <gtest/gtest.h>

#include <ctime>

namespace qp {
namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

class TimeTexts : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Berlin: the clocks go forward on 29 March 2026.
    qputenv("TZ", "Europe/Berlin");
    // localtime_r need not read TZ again by itself, so tzset makes the new value count.
    tzset();
  }
};

struct ListCase {
  const char* label;
  QDateTime time;
  const char* locale;
  bool use24Hour;
  const char16_t* expected;
};

void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.label << " " << c.locale;
}

class ListTimeTexts : public TimeTexts, public testing::WithParamInterface<ListCase> {};

TEST_P(ListTimeTexts, CountLocalCalendarDays) {
  const auto& c = GetParam();
  // A Wednesday afternoon.
  const QDateTime now = local(2026, 3, 18, 15, 30);
  EXPECT_EQ(formatListTime(c.time, QString::fromLatin1(c.locale), now, c.use24Hour),
            QString::fromUtf16(c.expected))
      << c.label << " " << c.locale;
}

// Seen from Wednesday 18 March, 12 March is six days back and still a weekday name. 11 March is
// seven days back and gets a date, since its weekday would be the same as today's. The year
// appears only when it differs from that of now. In German the clock has 24 hours even without the
// flag, but "Yesterday" stays English.
INSTANTIATE_TEST_SUITE_P(
    EnglishAndGerman, ListTimeTexts,
    testing::Values(
        ListCase{"earlier today, 24 h", local(2026, 3, 18, 9, 5), "en", true, u"09:05"},
        ListCase{"earlier today, 12 h", local(2026, 3, 18, 9, 5), "en", false, u"9:05\u202fAM"},
        ListCase{"earlier today", local(2026, 3, 18, 9, 5), "de", false, u"09:05"},
        ListCase{"given in UTC", QDateTime(QDate(2026, 3, 18), QTime(8, 5), Qt::UTC), "de", true,
                 u"09:05"},
        ListCase{"late yesterday", local(2026, 3, 17, 23, 59), "en", false, u"Yesterday"},
        ListCase{"yesterday at midnight", local(2026, 3, 17, 0, 0), "de", true, u"Yesterday"},
        ListCase{"two days back", local(2026, 3, 16, 12, 0), "en", false, u"Mon"},
        ListCase{"six days back", local(2026, 3, 12, 12, 0), "en", false, u"Thu"},
        ListCase{"six days back", local(2026, 3, 12, 12, 0), "de", false, u"Do"},
        ListCase{"seven days back", local(2026, 3, 11, 23, 0), "en", false, u"Mar 11"},
        ListCase{"seven days back", local(2026, 3, 11, 23, 0), "de", false, u"11. März"},
        ListCase{"an earlier year", local(2025, 12, 31, 10, 0), "en", false, u"Dec 31, 2025"},
        ListCase{"an earlier year", local(2025, 12, 31, 10, 0), "de", false, u"31. Dez. 2025"},
        ListCase{"the next day", local(2026, 3, 19, 8, 0), "en", false, u"Mar 19"},
        ListCase{"next year", local(2027, 1, 2, 8, 0), "en", false, u"Jan 2, 2027"}));

TEST_F(TimeTexts, YesterdayAcrossTheClockChangeIsStillYesterday) {
  // Only 23 hours lie between the two midnights of this change of clocks.
  const QDateTime now = local(2026, 3, 29, 12, 0);
  // Only 22.5 hours have passed here, but the calendar day is the one before.
  EXPECT_EQ(formatListTime(local(2026, 3, 28, 12, 30), QStringLiteral("en"), now, true),
            u"Yesterday");
  // 23 March is six calendar days back, the furthest that still gets a weekday name.
  EXPECT_EQ(formatListTime(local(2026, 3, 23, 12, 0), QStringLiteral("en"), now, true), u"Mon");
}

TEST_F(TimeTexts, FullDateAndTimeInTheLocalesOrder) {
  const QDateTime time = local(2026, 3, 18, 15, 30);
  EXPECT_EQ(formatFullDateTime(time, QStringLiteral("en"), false),
            u"Wed, Mar 18, 2026, 3:30\u202fPM");
  EXPECT_EQ(formatFullDateTime(time, QStringLiteral("en"), true), u"Wed, Mar 18, 2026, 15:30");
  EXPECT_EQ(formatFullDateTime(time, QStringLiteral("de"), false), u"Mi., 18. März 2026, 15:30");
}

struct UntilCase {
  qint64 seconds;
  const char* expected;
};

void PrintTo(const UntilCase& c, std::ostream* os) {
  *os << c.seconds << " s";
}

class TimeUntil : public TimeTexts, public testing::WithParamInterface<UntilCase> {};

TEST_P(TimeUntil, CountsWholeDaysElseHoursElseMinutes) {
  const auto& c = GetParam();
  const QDateTime now = local(2026, 5, 4, 10, 0);
  EXPECT_EQ(formatTimeUntil(now.addSecs(c.seconds), now), QString::fromLatin1(c.expected))
      << c.seconds << " s";
}

// The largest unit that fits is used and rounded down: 119 seconds are 1 minute, 90 minutes are 1
// hour, 47 hours are 1 day. Less than a minute, or a time already past, reads "now". There is no
// unit above days, so 400 days stay days.
INSTANTIATE_TEST_SUITE_P(
    TimeLeft, TimeUntil,
    testing::Values(UntilCase{-3600, "now"}, UntilCase{0, "now"}, UntilCase{59, "now"},
                    UntilCase{60, "in 1 minute"}, UntilCase{119, "in 1 minute"},
                    UntilCase{120, "in 2 minutes"}, UntilCase{59 * 60 + 59, "in 59 minutes"},
                    UntilCase{3600, "in 1 hour"}, UntilCase{90 * 60, "in 1 hour"},
                    UntilCase{23 * 3600 + 59 * 60, "in 23 hours"}, UntilCase{24 * 3600, "in 1 day"},
                    UntilCase{47 * 3600, "in 1 day"}, UntilCase{48 * 3600, "in 2 days"},
                    UntilCase{400 * 86400, "in 400 days"}));

// The time left is a duration: a calendar day that the clock change shortens or lengthens is
// counted in hours as it passes.
TEST_F(TimeTexts, TheTimeLeftAcrossAClockChangeIsItsDuration) {
  const QDateTime now = local(2026, 3, 28, 12, 0);
  const QDateTime sameTimeTomorrow = local(2026, 3, 29, 12, 0);
  // Makes sure the Berlin clock change is really in effect. In a zone without it the difference
  // would be 24 hours and the next check would fail for the wrong reason.
  ASSERT_EQ(now.secsTo(sameTimeTomorrow), 23 * 3600);
  EXPECT_EQ(formatTimeUntil(sameTimeTomorrow, now), u"in 23 hours");
  const QDateTime autumn = local(2026, 10, 24, 12, 0);
  const QDateTime autumnTomorrow = local(2026, 10, 25, 12, 0);
  ASSERT_EQ(autumn.secsTo(autumnTomorrow), 25 * 3600);
  EXPECT_EQ(formatTimeUntil(autumnTomorrow, autumn), u"in 1 day");
  // One second short of 24 hours is 86399 seconds, which rounds down to 23 hours, even though the
  // day in question has 25.
  EXPECT_EQ(formatTimeUntil(autumn.addSecs(24 * 3600 - 1), autumn), u"in 23 hours");
}

}  // namespace
}  // namespace qp
