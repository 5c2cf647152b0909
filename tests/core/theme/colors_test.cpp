/*
 * Checks the colour helpers: reading and writing hex texts, tinting account rows, measuring the
 * distance between two colours and choosing the next palette colour. They build on each other: the
 * choice reads the used texts as colours, counts them against the palette and settles ties by
 * distance. Most checks are tables, with a struct for one row and a parameterised test that runs
 * once per row.
 */
#include "core/theme/colors.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

struct ParseCase {
  const char* text;
  QRgb expected;
};

class ParseHexColor : public testing::TestWithParam<ParseCase> {};

// Parsing has no error result: a text it cannot read gives the opaque slate 0xFF8D9095, so callers
// always get a usable colour.
TEST_P(ParseHexColor, ReadsSixHexDigitsOrFallsBackToSlate) {
  const auto& c = GetParam();
  EXPECT_EQ(parseHexColor(QString::fromLatin1(c.text)).rgba(), c.expected) << "'" << c.text << "'";
}

// Outer blanks, a missing # and either letter case are accepted. Five or seven digits, a letter
// beyond F, a second # and a blank between the digits are not.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHexColor,
    testing::Values(ParseCase{"#8AB4F8", 0xFF8AB4F8}, ParseCase{"  #8ab4f8\t", 0xFF8AB4F8},
                    ParseCase{"8AB4F8", 0xFF8AB4F8}, ParseCase{"#8aB4f8", 0xFF8AB4F8},
                    ParseCase{"#000000", 0xFF000000}, ParseCase{"#8AB4F", 0xFF8D9095},
                    ParseCase{"#8AB4F80", 0xFF8D9095}, ParseCase{"#8AB4G8", 0xFF8D9095},
                    ParseCase{"##8AB4F8", 0xFF8D9095}, ParseCase{"", 0xFF8D9095},
                    ParseCase{"#8AB 4F8", 0xFF8D9095}, ParseCase{"rgb(1,2,3)", 0xFF8D9095}));

TEST(ToHex, WritesUpperCaseDigitsWithLeadingZerosAndDropsTheOpacity) {
  EXPECT_EQ(toHex(QColor::fromRgba(0xFF0A0B0C)), u"#0A0B0C");
  // The alpha 0x80 is left out of the text, so a translucent colour does not survive a round trip
  // through toHex.
  EXPECT_EQ(toHex(QColor::fromRgba(0x808AB4F8)), u"#8AB4F8");
  EXPECT_EQ(toHex(parseHexColor(QStringLiteral("#c87d6a"))), u"#C87D6A");
}

struct TintCase {
  Brightness brightness;
  bool unread;
  double opacity;
};

class AccountRowTint : public testing::TestWithParam<TintCase> {};

TEST_P(AccountRowTint, LaysTheAccentOverTheBaseAtTheOpacityOfTheRow) {
  const auto& c = GetParam();
  const QColor accent = QColor::fromRgba(0xFFFF0000);
  const QColor base = QColor::fromRgba(0xFF204080);
  const QColor tint = accountRowTint(accent, c.brightness, base, c.unread);
  // The tint is already mixed with the base and opaque; it is not a translucent accent to be
  // painted over something.
  EXPECT_EQ(tint.alpha(), 255);
  // For a light, read row the opacity is 0.16 and red becomes 0.16 + 0.84 * 32/255, about 0.265.
  // The accent has no green or blue, so those channels are just the base scaled by 0.84. The
  // tolerance is one step of an 8-bit channel.
  EXPECT_NEAR(tint.redF(), c.opacity * 1.0 + (1 - c.opacity) * (0x20 / 255.0), 1.0 / 255);
  EXPECT_NEAR(tint.greenF(), (1 - c.opacity) * (0x40 / 255.0), 1.0 / 255);
  EXPECT_NEAR(tint.blueF(), (1 - c.opacity) * (0x80 / 255.0), 1.0 / 255);
}

// Unread rows are 0.04 stronger than read ones, and dark rows 0.04 weaker than light ones.
INSTANTIATE_TEST_SUITE_P(Rows, AccountRowTint,
                         testing::Values(TintCase{Brightness::Light, false, 0.16},
                                         TintCase{Brightness::Light, true, 0.20},
                                         TintCase{Brightness::Dark, false, 0.12},
                                         TintCase{Brightness::Dark, true, 0.16}));

TEST(ColorDistance, IsZeroForTheSameColourAndAHundredFromBlackToWhite) {
  EXPECT_DOUBLE_EQ(colorDistance(QColor(Qt::red), QColor(Qt::red)), 0.0);
  // The formula gives 100.00000068 here, not exactly 100, and 1e-6 is just wide enough for that.
  EXPECT_NEAR(colorDistance(QColor(Qt::black), QColor(Qt::white)), 100.0, 1e-6);
  EXPECT_NEAR(colorDistance(QColor(Qt::white), QColor(Qt::black)), 100.0, 1e-6);
}

struct NextCase {
  const char* label;
  QStringList used;
  const char* expected;
};

// Lists the palette as hex texts without the named colour. An empty name matches no entry, so all
// ten are listed.
QStringList allPaletteTextsBut(const QString& left) {
  QStringList texts;
  for (const auto& p : palette())
    if (p.name != left) texts << toHex(p.color);
  return texts;
}

class NextPaletteColor : public testing::TestWithParam<NextCase> {};

// The number of uses decides first and distance only among the least used. With all but Coral in
// use, Coral wins wherever it lies; with every colour used once, distance alone decides.
TEST_P(NextPaletteColor, PicksTheLeastUsedColourFarthestFromThoseInUse) {
  const auto& c = GetParam();
  EXPECT_EQ(nextPaletteColor(c.used).name, QString::fromLatin1(c.expected)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, NextPaletteColor,
    testing::Values(
        NextCase{"nothing in use", {}, "Sky"},
        NextCase{"only Sky", {QStringLiteral("#8AB4F8")}, "Sand"},
        NextCase{"Sky and Sand", {QStringLiteral("#8ab4f8"), QStringLiteral("#F5E485")}, "Rose"},
        NextCase{"every colour once", allPaletteTextsBut(QString()), "Aqua"},
        NextCase{"all but Coral", allPaletteTextsBut(QStringLiteral("Coral")), "Coral"},
        NextCase{"all but Sky", allPaletteTextsBut(QStringLiteral("Sky")), "Sky"},
        // An unreadable text counts as a use of Slate, so Slate is no longer least used.
        NextCase{"invalid counts as Slate",
                 allPaletteTextsBut(QStringLiteral("Slate")) << QStringLiteral("not a colour"),
                 "Aqua"},
        // A colour outside the palette counts for no palette colour but is kept away from.
        NextCase{"foreign colour", {QStringLiteral("#FFFF00")}, "Lavender"}));

// Figures of the CIE76 formula computed in double precision from the 8-bit channels: single
// precision channels are off by about 1e-5.
TEST(ColorDistance, IsComputedFromExactChannels) {
  const struct {
    QRgb a, b;
    double expected;
  } cases[] = {{0xFF8AB4F8, 0xFFF5E485, 88.69344555028812},
               {0xFF8AB4F8, 0xFF73DCF5, 33.27727857206032},
               {0xFF4A6FA5, 0xFFFF98B8, 58.42919568370717},
               {0xFF000000, 0xFFFFFFFF, 100.00000068001583}};
  for (const auto& c : cases) {
    // The tolerance is far below the 1e-5 error of single precision channels, so a change to those
    // would fail here.
    EXPECT_NEAR(colorDistance(QColor::fromRgba(c.a), QColor::fromRgba(c.b)), c.expected, 1e-11)
        << std::hex << c.a << " " << c.b;
  }
}

TEST(NextPaletteColor, DistancesOfTheWorkedExamples) {
  const QColor sky = palette()[0].color;
  // Entry 7 is Sand and entry 3 is Aqua. At 88.7 against 33.3, Sand is much farther from Sky, in
  // line with the row that picks Sand when only Sky is used.
  EXPECT_NEAR(colorDistance(palette()[7].color, sky), 88.7, 0.05);
  EXPECT_NEAR(colorDistance(palette()[3].color, sky), 33.3, 0.05);
}

// The order matters beyond display: other tests address entries by index, and the first one is the
// choice when nothing is in use.
TEST(Palette, HasTheTenColoursInOrder) {
  QStringList names;
  for (const auto& p : palette()) names << p.name;
  EXPECT_EQ(names.join(u','), u"Sky,Mint,Peach,Aqua,Sage,Lavender,Rose,Sand,Coral,Slate");
  EXPECT_EQ(palette().last().color.rgba(), kSlateGrey);
}

}  // namespace
}  // namespace qp
