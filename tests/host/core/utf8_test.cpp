/*
 * Feeds byte strings to isValidUtf8 and compares its verdict with the one stored in each case. The
 * cases pair accepted text of one, two and four byte characters with sequences that break one rule
 * of the encoding each.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};
// The test library finds this by argument lookup and prints the name instead of the raw bytes.
void PrintTo(const Utf8Case& c, std::ostream* out) {
  *out << c.name;
}

class Utf8Validity : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, Classifies) {
  EXPECT_EQ(qp::host::isValidUtf8(GetParam().bytes), GetParam().valid);
}

// Literals are split after a hex escape because a following "e" would be read as another hex
// digit. Overlong shows why bit patterns alone do not suffice: C0 AF carries the value 0x2F, which
// fits in one byte, so the two-byte form is invalid.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Validity,
                         testing::Values(Utf8Case{"Empty", "", true},
                                         Utf8Case{"Ascii", "-reverse", true},
                                         Utf8Case{"TwoBytes",
                                                  "Gr\xC3\xBC\xC3\x9F"
                                                  "e",
                                                  true},
                                         Utf8Case{"FourBytes", "\xF0\x9F\x93\xAE", true},
                                         Utf8Case{"Latin1Byte",
                                                  "Gr\xFC"
                                                  "\xDF"
                                                  "e",
                                                  false},
                                         Utf8Case{"Overlong", "\xC0\xAF", false},
                                         Utf8Case{"OverlongThree", "\xE0\x80\xAF", false},
                                         Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                                         Utf8Case{"AboveMax", "\xF4\x90\x80\x80", false},
                                         Utf8Case{"Truncated", "\xE2\x82", false},
                                         Utf8Case{"BadContinuation", "\xE2\x28\xA1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
