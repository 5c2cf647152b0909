/*
 * Runs isTwentyFourHourFormat over a table of time format strings, one test for each row.
 */
#include "platform/os/clock_settings.h"

#include <gtest/gtest.h>

namespace qp::os {
namespace {

struct FormatCase {
  const char* format;
  bool twentyFour;
};

class TimeFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(TimeFormat, TellsTheTwentyFourHourClockFromTheTwelveHourOne) {
  const auto& c = GetParam();
  // The format is streamed so that a failing row names itself.
  EXPECT_EQ(isTwentyFourHourFormat(QString::fromUtf8(c.format)), c.twentyFour) << c.format;
}

// The case of the hour letter matters: "hh:mm" counts as twelve-hour even without an AM/PM marker,
// while "HH:mm 'Uhr'" stays twenty-four-hour despite its quoted text. An empty format counts as
// twelve-hour.
INSTANTIATE_TEST_SUITE_P(QtAndWindowsFormats, TimeFormat,
                         testing::Values(FormatCase{"HH:mm", true}, FormatCase{"H:mm", true},
                                         FormatCase{"HH.mm", true}, FormatCase{"HH:mm 'Uhr'", true},
                                         FormatCase{"h:mm AP", false}, FormatCase{"h:mm a", false},
                                         FormatCase{"h:mm tt", false},
                                         FormatCase{"tt hh:mm", false}, FormatCase{"hh:mm", false},
                                         FormatCase{"", false}));

}  // namespace
}  // namespace qp::os
