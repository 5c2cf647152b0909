/*
 * Checks the colours a theme is built from: the scheme made from a seed, and the HCT conversion by
 * itself. The light and dark schemes are compared role by role with reference values read from a
 * JSON fixture. Colours that may differ by rounding go through expectNear, which allows one step
 * per channel.
 */
#include "platform/ui/color/scheme.h"
#include "platform/ui/color/hct.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace qp::ui {
namespace {

// A file that cannot be opened gives an empty object, and the size check in the caller then stops
// the test.
QJsonObject fixture() {
  QFile file(QStringLiteral(QP_FIXTURES_DIR "/theme-seed-4A6FA5.json"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "theme fixture missing";
  return QJsonDocument::fromJson(file.readAll()).object();
}

void expectNear(const QColor& actual, const QColor& expected, const QString& role) {
  SCOPED_TRACE(role.toStdString() + " " + actual.name().toStdString() + " vs " +
               expected.name().toStdString());
  EXPECT_LE(std::abs(actual.red() - expected.red()), 1);
  EXPECT_LE(std::abs(actual.green() - expected.green()), 1);
  EXPECT_LE(std::abs(actual.blue() - expected.blue()), 1);
}

TEST(SchemeFromSeed, EveryRoleMatchesTheReferenceWithinOnePerChannel) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const QJsonObject expected = fixture().value(dark ? u"dark" : u"light").toObject();
    const ColorScheme scheme = ColorScheme::tonalSpot(0xFF4A6FA5, dark);
    // Equal sizes together with the name check below also catch a role that only the fixture has.
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(ColorScheme::roles().size()));
    for (const auto& role : ColorScheme::roles()) {
      ASSERT_TRUE(expected.contains(role.name)) << role.name.toStdString();
      // role.member is a pointer to a member, so one loop reads each colour of the scheme.
      expectNear(scheme.*role.member, QColor(expected.value(role.name).toString()), role.name);
    }
  }
}

TEST(Hct, RoundTripsColoursInsideTheGamut) {
  for (QRgb argb : {0xFF4A6FA5u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u, 0xFFF5E485u}) {
    const color::Hct hct = color::Hct::fromArgb(argb);
    const QColor back = QColor::fromRgb(color::Hct::solve(hct.hue, hct.chroma, hct.tone));
    expectNear(back, QColor::fromRgb(argb), QColor::fromRgb(argb).name());
  }
}

TEST(Hct, ClampsAChromaBeyondTheGamutAndKeepsTheTone) {
  const QRgb clamped = color::Hct::solve(120.0, 200.0, 50.0);
  const color::Hct hct = color::Hct::fromArgb(clamped);
  // The solver gives up chroma, not tone, for a colour the screen cannot show. The lower bound of
  // 20 rules out a fall to near grey.
  EXPECT_NEAR(hct.tone, 50.0, 0.5);
  EXPECT_LT(hct.chroma, 200.0);
  EXPECT_GT(hct.chroma, 20.0);
}

TEST(Hct, TonesAtTheEndsAreBlackAndWhite) {
  EXPECT_EQ(color::Hct::solve(250.0, 36.0, 0.0), qRgb(0, 0, 0));
  EXPECT_EQ(color::Hct::solve(250.0, 36.0, 100.0), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace qp::ui
