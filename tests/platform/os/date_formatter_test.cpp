/*
 * Compares DateFormatter::format with the exact text expected for a locale and a skeleton. The
 * table test fixes the process time zone first, because it formats a UTC time as local time; the
 * last test needs no fixed zone.
 */
#include "platform/os/date_formatter.h"

#include <gtest/gtest.h>

#include <ctime>

namespace qp::os {
namespace {

struct SkeletonCase {
  const char* locale;
  const char* skeleton;
  const char16_t* expected;
};

class DateFormatterTest : public testing::TestWithParam<SkeletonCase> {
 protected:
  void SetUp() override {
    qputenv("TZ", "Europe/Berlin");
    // The C library reads TZ again here; without it, a zone cached earlier could still be in use.
    tzset();
  }
};

TEST_P(DateFormatterTest, FormatsTheLocalTimeBySkeleton) {
  const auto& c = GetParam();
  // 13:07 UTC is 14:07 in Berlin on a Thursday in March.
  const QDateTime time(QDate(2026, 3, 5), QTime(13, 7), Qt::UTC);
  EXPECT_EQ(
      DateFormatter::format(time, QString::fromLatin1(c.skeleton), QString::fromLatin1(c.locale)),
      QString::fromUtf16(c.expected))
      << c.locale << " " << c.skeleton;
}

// The skeleton "jm" leaves the choice of clock to the locale: 2:07 PM in English, 14:07 in German.
// The English text has a narrow no-break space (U+202F) before PM, so an ordinary space would not
// match.
INSTANTIATE_TEST_SUITE_P(
    EnglishAndGerman, DateFormatterTest,
    testing::Values(SkeletonCase{"en", "Hm", u"14:07"}, SkeletonCase{"en", "jm", u"2:07\u202fPM"},
                    SkeletonCase{"en", "E", u"Thu"}, SkeletonCase{"en", "MMMd", u"Mar 5"},
                    SkeletonCase{"en", "yMMMd", u"Mar 5, 2026"},
                    SkeletonCase{"en", "yMMMEd", u"Thu, Mar 5, 2026"},
                    SkeletonCase{"de", "Hm", u"14:07"}, SkeletonCase{"de", "jm", u"14:07"},
                    SkeletonCase{"de", "E", u"Do"}, SkeletonCase{"de", "MMMd", u"5. März"},
                    SkeletonCase{"de", "yMMMd", u"5. März 2026"},
                    SkeletonCase{"de", "yMMMEd", u"Do., 5. März 2026"}));

TEST(DateFormatter, AcceptsRegionTagsWithAHyphen) {
  // Noon in local time stays on March 5 in whatever zone the process has.
  const QDateTime time(QDate(2026, 3, 5), QTime(12, 0), Qt::LocalTime);
  EXPECT_EQ(DateFormatter::format(time, u"MMMd", QStringLiteral("de-DE")),
            DateFormatter::format(time, u"MMMd", QStringLiteral("de")));
}

}  // namespace
}  // namespace qp::os
