/*
 * Pins how instants are written as date texts and read back, mostly through tables of named cases
 * that feed one parameterised test body each. Instants are compared as whole microseconds since
 * 1970, so a case states its expected value as an offset from a known moment. Tests that depend on
 * the local zone change the process-wide TZ variable and call tzset, and must undo both before the
 * next test runs. The last block checks that arithmetic on instants stops at limits which can
 * still be written as text.
 */
#include "core/models/json.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <ctime>
#include <limits>

namespace qp {
namespace {

using json::encodeDate;
using json::parseDate;

constexpr qint64 kSecond = 1000000;
// 2024-05-01T09:30:00Z
constexpr qint64 kMay1 = 1714555800LL * kSecond;

// The name becomes part of the GoogleTest test name, so it must be unique within its table and
// hold only letters, digits and underscores.
struct EncodeCase {
  const char* name;
  qint64 micros;
  const char* text;
};

class EncodeDate : public ::testing::TestWithParam<EncodeCase> {};

// Flooring matters only before 1970. -500 microseconds must become -1 ms and so 23:59:59.999,
// while plain integer division would round toward zero and give the epoch itself.
TEST_P(EncodeDate, FloorsToMillisecondsInUtc) {
  EXPECT_EQ(encodeDate(Timestamp::fromMicrosSinceEpoch(GetParam().micros)).toStdString(),
            GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodeDate,
    ::testing::Values(EncodeCase{"epoch", 0, "1970-01-01T00:00:00.000Z"},
                    EncodeCase{"microsDropped", kMay1 + 123456, "2024-05-01T09:30:00.123Z"},
                    EncodeCase{"justBelowNextMs", kMay1 + 999, "2024-05-01T09:30:00.000Z"},
                    EncodeCase{"halfMsBefore1970", -500, "1969-12-31T23:59:59.999Z"},
                    EncodeCase{"oneMicroBefore1970", -1, "1969-12-31T23:59:59.999Z"},
                    EncodeCase{"wholeMsBefore1970", -1000, "1969-12-31T23:59:59.999Z"},
                    EncodeCase{"msAndAHalfBefore1970", -1500, "1969-12-31T23:59:59.998Z"},
                    EncodeCase{"year1900", -2208988800LL * kSecond, "1900-01-01T00:00:00.000Z"},
                    EncodeCase{"leapDay", 951782400LL * kSecond, "2000-02-29T00:00:00.000Z"},
                    EncodeCase{"endOf9999", 253402300799LL * kSecond + 999999,
                               "9999-12-31T23:59:59.999Z"}),
    [](const auto& info) { return std::string(info.param.name); });

// No instant gives no text, whereas a default Timestamp is the epoch, a real value that is written
// out like any other.
TEST(EncodeDate, OrNull) {
  EXPECT_EQ(json::encodeDateOrNull(std::nullopt), std::nullopt);
  EXPECT_EQ(json::encodeDateOrNull(Timestamp()), QStringLiteral("1970-01-01T00:00:00.000Z"));
}

struct DateParseCase {
  const char* name;
  const char* text;
  qint64 micros;
};

class ParseDate : public ::testing::TestWithParam<DateParseCase> {};

// Fractions are kept to the microsecond and finer digits are cut off, so .123456789 counts as
// 123456. An offset is subtracted to reach UTC: 04:00 at -05:30 is 09:30Z, and 00:30 at +01:00 is
// 23:30Z on the day before, ten hours short of kMay1.
TEST_P(ParseDate, ReadsTheInstant) {
  EXPECT_EQ(parseDate(Json(GetParam().text)).microsSinceEpoch(), GetParam().micros);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseDate,
    ::testing::Values(DateParseCase{"utc", "2024-05-01T09:30:00Z", kMay1},
                    DateParseCase{"millis", "2024-05-01T09:30:00.250Z", kMay1 + 250000},
                    DateParseCase{"micros", "2024-05-01T09:30:00.123456Z", kMay1 + 123456},
                    DateParseCase{"nanosTruncated", "2024-05-01T09:30:00.123456789Z", kMay1 + 123456},
                    DateParseCase{"oneDigitFraction", "2024-05-01T09:30:00.5Z", kMay1 + 500000},
                    DateParseCase{"noSeconds", "2024-05-01T09:30Z", kMay1},
                    DateParseCase{"offset", "2024-05-01T11:30:00+02:00", kMay1},
                    DateParseCase{"offsetNoColon", "2024-05-01T11:30:00+0200", kMay1},
                    DateParseCase{"offsetHoursOnly", "2024-05-01T11:30:00+02", kMay1},
                    DateParseCase{"negativeOffset", "2024-05-01T04:00:00-05:30", kMay1},
                    DateParseCase{"lowerCase", "2024-05-01t09:30:00z", kMay1},
                    DateParseCase{"spaceSeparator", "2024-05-01 09:30:00Z", kMay1},
                    DateParseCase{"before1970", "1969-12-31T23:59:59.9995Z", -500},
                    DateParseCase{"crossesDay", "2024-05-01T00:30:00+01:00",
                              kMay1 - 10 * 3600 * kSecond}),
    [](const auto& info) { return std::string(info.param.name); });

class ParseDateRefuses : public ::testing::TestWithParam<const char*> {};

// Both entry points must refuse the same texts, one by throwing and the other by returning
// nothing. The table mixes days the calendar lacks (2023-02-29), fields that are too short, times
// that are cut off and trailing characters.
TEST_P(ParseDateRefuses, TextThatIsNoIsoDate) {
  EXPECT_THROW(parseDate(Json(GetParam())), JsonReadError);
  EXPECT_EQ(json::parseDateText(GetParam()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseDateRefuses,
                         ::testing::Values("", "yesterday", "2024-13-01", "2024-02-30", "2023-02-29",
                                         "2024-5-1", "20240501", "2024-05-01T25:00Z",
                                         "2024-05-01T09:60Z", "2024-05-01T09:30:61Z",
                                         "2024-05-01T09:30:00.Z", "2024-05-01T09:30:00Zjunk",
                                         "2024-05-01T09", "2024-05-01T09:30:00+2", "2024-05-01T",
                                         "2024-05-01T09:30:00+25:00"));

// A bare number is refused rather than taken as a count of seconds since 1970.
TEST(ParseDate, NonStringsFailAndNullIsNoneOnlyForTheOrNullForm) {
  EXPECT_THROW(parseDate(Json(1714555800)), JsonReadError);
  EXPECT_THROW(parseDate(Json(nullptr)), JsonReadError);
  EXPECT_EQ(json::parseDateOrNull(Json(nullptr)), std::nullopt);
  EXPECT_EQ(json::parseDateOrNull(Json("2024-05-01T09:30:00Z")),
            Timestamp::fromMicrosSinceEpoch(kMay1));
}

TEST(ParseDate, WrittenTextReadsBackFlooredToMilliseconds) {
  for (qint64 micros : {kMay1 + 123456, qint64(-500), qint64(-2208988800LL * kSecond + 7)}) {
    const Timestamp t = Timestamp::fromMicrosSinceEpoch(micros);
    // The text keeps only milliseconds, so the value read back can be earlier than the one
    // written: -500 is floored to -1 ms and returns as -1000 microseconds.
    EXPECT_EQ(parseDate(json::toJsonValue(t)).microsSinceEpoch(), t.msecsSinceEpoch() * 1000);
  }
}

// Zone-less texts are local time: run under a zone one hour ahead of UTC.
class ZoneOverride {
 public:
  // The old value and whether it existed are both saved before TZ is overwritten. tzset is needed
  // because the C library keeps its own copy of the zone settings and takes up the new value
  // there.
  explicit ZoneOverride(const char* zone)
      : saved_(qgetenv("TZ")), hadTz_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  // A variable that was not set before is removed, not set to an empty text, since the C library
  // treats those two states differently.
  ~ZoneOverride() {
    if (hadTz_)
      qputenv("TZ", saved_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray saved_;
  bool hadTz_ = false;
};

// Fixture that puts each of its tests one hour ahead of UTC and restores the former zone
// afterwards.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = qgetenv("TZ");
    hadTz_ = qEnvironmentVariableIsSet("TZ");
    // POSIX zone texts count hours west of Greenwich as positive, so -1 here means local time is
    // UTC plus one hour.
    qputenv("TZ", "QPT-1");
    tzset();
  }
  // GoogleTest runs this even when an assertion in the test body failed, so the changed zone does
  // not reach later tests.
  void TearDown() override {
    if (hadTz_)
      qputenv("TZ", saved_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray saved_;
  bool hadTz_ = false;
};

TEST_F(LocalTime, ZonelessTextReadsAsLocalTimeAndIsWrittenInUtc) {
  const Timestamp t = parseDate(Json("2024-05-01T10:30:00.250"));
  EXPECT_EQ(t.microsSinceEpoch(), kMay1 + 250000);
  EXPECT_EQ(encodeDate(t), QStringLiteral("2024-05-01T09:30:00.250Z"));
}

// Midnight on 1 May in a zone one hour ahead is 23:00 UTC on 30 April, so the written date differs
// from the one read.
TEST_F(LocalTime, DateAloneIsLocalMidnight) {
  EXPECT_EQ(encodeDate(parseDate(Json("2024-05-01"))), QStringLiteral("2024-04-30T23:00:00.000Z"));
}

TEST_F(LocalTime, LocalQDateTimeIsWrittenInUtc) {
  const QDateTime local(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
  EXPECT_EQ(encodeDate(Timestamp::fromDateTime(local)), QStringLiteral("2024-05-01T09:00:00.000Z"));
}

TEST(LocalTimeAcrossDaylightSaving, SkippedAndRepeatedWallClockTimesStillRead) {
  // Must stay a named variable for the whole test: a temporary would restore the old zone before
  // the first text is parsed.
  const ZoneOverride berlin("Europe/Berlin");
  // Before and after the spring change, and the hour the clocks skip (read with the offset
  // in force before it, as 03:30 summer time).
  EXPECT_EQ(encodeDate(parseDate(Json("2024-03-31T01:30:00"))),
            QStringLiteral("2024-03-31T00:30:00.000Z"));
  EXPECT_EQ(encodeDate(parseDate(Json("2024-03-31T03:30:00"))),
            QStringLiteral("2024-03-31T01:30:00.000Z"));
  // Clocks jump from 02:00 to 03:00 on this day, so 02:30 never shows. Taking off the winter
  // offset of one hour gives 01:30Z, the same instant as the case above.
  EXPECT_EQ(encodeDate(parseDate(Json("2024-03-31T02:30:00"))),
            QStringLiteral("2024-03-31T01:30:00.000Z"));
  EXPECT_EQ(encodeDate(parseDate(Json("2024-07-01T12:00:00"))),
            QStringLiteral("2024-07-01T10:00:00.000Z"));
}

TEST(Timestamp, ConvertsToQDateTimeFlooredAndCompares) {
  const Timestamp t = Timestamp::fromMicrosSinceEpoch(-1500);
  // -1500 microseconds is -1.5 ms and floors to -2, and the conversion to QDateTime must agree
  // with that.
  EXPECT_EQ(t.msecsSinceEpoch(), -2);
  EXPECT_EQ(t.toUtcDateTime().toMSecsSinceEpoch(), -2);
  EXPECT_LT(t, Timestamp());
  EXPECT_EQ(Timestamp::fromMSecsSinceEpoch(3) - Timestamp(), std::chrono::microseconds(3000));
  // This text form has six fraction digits, unlike the three that encodeDate writes.
  EXPECT_EQ(Timestamp().toString(), QStringLiteral("1970-01-01T00:00:00.000000Z"));
  // An invalid QDateTime turns into the epoch, so a caller cannot tell the two apart afterwards.
  EXPECT_EQ(Timestamp::fromDateTime(QDateTime()), Timestamp());
}

}  // namespace
}  // namespace qp

namespace {

// Arithmetic on instants stops at the range that date texts hold rather than overflowing.
TEST(Timestamp, ArithmeticSaturatesAtTheEndsOfTheWritableRange) {
  using qp::Timestamp;
  const Timestamp max = Timestamp::fromMicrosSinceEpoch(Timestamp::kMaxMicros);
  const Timestamp min = Timestamp::fromMicrosSinceEpoch(Timestamp::kMinMicros);
  const Timestamp now = Timestamp::fromMicrosSinceEpoch(1714555800123456);
  // Seconds are the hardest case: this count times 1000000 does not fit in 64 bits, so the limit
  // has to be applied without first computing the product.
  const qint64 huge = std::numeric_limits<qint64>::max();
  const qint64 tiny = std::numeric_limits<qint64>::min();
  EXPECT_EQ(now.addSecs(huge), max);
  EXPECT_EQ(now.addSecs(tiny), min);
  EXPECT_EQ(now.addMSecs(huge), max);
  EXPECT_EQ(now.addMicros(tiny), min);
  EXPECT_EQ(max.addMicros(1), max);
  EXPECT_EQ(min.addSecs(-1), min);
  // The largest int taken as a number of days. The cast keeps this product itself in 64 bits; it
  // is about 1.9e14 seconds, which again overflows once turned into microseconds.
  EXPECT_EQ(now.addSecs(qint64(2147483647) * 86400), max);
  EXPECT_EQ(now.addSecs(86400).addSecs(-86400), now);
  // The upper limit lies in the last millisecond of year 9999 and the lower one at the start of
  // year 0, so both still fit a four-digit year.
  EXPECT_EQ(qp::json::encodeDate(max), u"9999-12-31T23:59:59.999Z");
  EXPECT_EQ(qp::json::encodeDate(min), u"0000-01-01T00:00:00.000Z");
}

}  // namespace
