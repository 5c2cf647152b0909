/*
 * Checks how a sender's avatar gets its letters and its background colour. A table of cases feeds
 * one parameterised test, which compares the initials made from a name or an address with UTF-8
 * text. Two plain tests then cover the colour, which comes from a hash of the address text, and
 * the fallback when there is no address.
 */
#include "core/theme/colors.h"
#include "core/widgets/components.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

// Leaving out the name gives an Address with no name, which is a different input from a blank
// name; the table covers both.
Address address(const char* email, std::optional<QString> name = std::nullopt) {
  return Address{std::move(name), QString::fromUtf8(email)};
}

struct InitialsCase {
  const char* label;
  std::optional<Address> address;
  const char* expected;
};

// GoogleTest finds this through the namespace of InitialsCase, so it must stay beside the type;
// failures then show the label.
void PrintTo(const InitialsCase& c, std::ostream* os) {
  *os << c.label;
}

class Initials : public testing::TestWithParam<InitialsCase> {};

TEST_P(Initials, TakeWholeCharactersOfTheFirstAndLastWord) {
  const auto& c = GetParam();
  EXPECT_EQ(SenderAvatar::initials(c.address), QString::fromUtf8(c.expected)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Names, Initials,
    testing::Values(
        InitialsCase{"three words", address("a@b.c", QStringLiteral("alpha beta gamma")), "AG"},
        InitialsCase{"one word", address("a@b.c", QStringLiteral("alpha")), "A"},
        InitialsCase{"separators only", address("a@b.c", QStringLiteral("-_.@ ")), "?"},
        InitialsCase{"no name: split the address", address("john.doe@example.com"), "JC"},
        InitialsCase{"blank name falls back to the address",
                     address("eve@x.org", QStringLiteral("  ")), "EO"},
        InitialsCase{"runs of separators",
                     address("a@b.c", QStringLiteral("  mary--jane__o'neil ")), "MO"},
        InitialsCase{"a tab and a newline split too",
                     address("a@b.c", QStringLiteral("ann\t\nlee")), "AL"},
        InitialsCase{"a no-break space splits", address("a@b.c", QStringLiteral("ann\u00a0lee")),
                     "AL"},
        InitialsCase{"a thin space splits", address("a@b.c", QStringLiteral("ann\u2009lee")),
                     "AL"},
        InitialsCase{"an ideographic space splits",
                     address("a@b.c", QStringLiteral("ann\u3000lee")), "AL"},
        InitialsCase{"a zero-width space is no white space",
                     address("a@b.c", QStringLiteral("ann\u200blee")), "A"},
        InitialsCase{"emoji with a skin tone stays whole",
                     address("a@b.c", QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD zoe")),
                     "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDZ"},
        InitialsCase{"combining accent stays with its letter",
                     address("a@b.c", QString::fromUtf8("e\xCC\x81mile zola")), "E\xCC\x81Z"},
        InitialsCase{"letters outside the BMP",
                     address("a@b.c", QString::fromUtf8("\xF0\x9D\x90\x80x")), "\xF0\x9D\x90\x80"},
        InitialsCase{"no address", std::nullopt, "?"}));

TEST(SenderAvatarColour, IgnoresLetterCaseAndUsesSlateWithoutAnAddress) {
  // With the multiplier 31 the sum is 97*961 + 98*31 + 99 = 96354. A change to the hash would give
  // senders other colours.
  EXPECT_EQ(SenderAvatar::hash(QStringLiteral("abc")), 96354);
  const QColor sage = palette()[4].color;
  EXPECT_EQ(SenderAvatar::colorFor(address("abc")), sage);
  EXPECT_EQ(SenderAvatar::colorFor(address("ABC")), sage);
  EXPECT_EQ(SenderAvatar::colorFor(std::nullopt).rgba(), kSlateGrey);
}

TEST(SenderAvatarColour, TheHashStaysPositiveForLongTexts) {
  // 5000 of the largest UTF-16 units drive the sum far past 32 bits; a negative result could not
  // serve as a palette index.
  const QString longText(5000, QChar(0xFFFF));
  const int h = SenderAvatar::hash(longText);
  EXPECT_GE(h, 0);
  EXPECT_GE(SenderAvatar::colorFor(Address{std::nullopt, longText}).alpha(), 255);
}

}  // namespace
}  // namespace qp
