/*
 * Builds one close button for each look and compares its properties with the look's fields, then
 * counts pixels of its rendered icon to prove the colour. The expected colour is listed separately
 * from the look, so the looks that set no colour also check the default.
 */
#include "platform/ui/icon_button.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace qp::ui {
namespace {

struct LookCase {
  const char* name;
  IconButtonLook look;
  // A pointer to member, not a colour, so it is resolved against the theme active when the test
  // runs.
  QColor ColorScheme::*role;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.name;
}

class IconButtonLooks : public testing::TestWithParam<LookCase> {};

// The bars, lists and pages take one of these looks; each keeps its size, icon, colour and cursor.
TEST_P(IconButtonLooks, GiveTheSizeIconColourAndCursorOfTheLook) {
  // Ends the test here, since without the font there is no proper glyph whose pixels could be
  // counted.
  ASSERT_TRUE(Icons::available()) << "the Material Icons font is installed on this machine";
  const LookCase& c = GetParam();
  auto parent = std::make_unique<QWidget>();
  QToolButton* button = iconButton(Icon::Close, u"Clear selection"_s, parent.get(), c.look);
  ASSERT_EQ(button->parentWidget(), parent.get());
  EXPECT_TRUE(button->autoRaise());
  // The button shows no text, so the label has to reach users through the tooltip and the
  // accessible name.
  EXPECT_EQ(button->text(), QString());
  EXPECT_EQ(button->toolTip(), u"Clear selection"_s);
  EXPECT_EQ(button->accessibleName(), u"Clear selection"_s);
  // Reached with Tab, but a click leaves the focus where it was.
  EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(button->iconSize(), QSize(c.look.iconSize, c.look.iconSize));
  // A positive size fixes both limits, so 40 gives exactly 40 by 40. With 0 the maximum stays at
  // Qt's default, and the layout may stretch the button.
  if (c.look.size > 0) {
    EXPECT_EQ(button->minimumSize(), QSize(c.look.size, c.look.size));
    EXPECT_EQ(button->maximumSize(), QSize(c.look.size, c.look.size));
  } else {
    EXPECT_EQ(button->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  }
  // The attribute tells whether the button has a cursor of its own; cursor() alone would also
  // report one inherited from the parent.
  EXPECT_EQ(button->testAttribute(Qt::WA_SetCursor), c.look.pointing);
  if (c.look.pointing) {
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
  }

  // The glyph is drawn in the look's colour of the active theme.
  const QColor wanted = activeTheme().colors.*c.role;
  const QImage image =
      button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
  // Counts only fully opaque pixels of the exact colour, which leaves out the blended edges of the
  // glyph. The bar grows with the icon: at size 22, more than 11 such pixels are needed.
  int inColour = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QRgb px = image.pixel(x, y); qAlpha(px) == 255 && qRgb(qRed(px), qGreen(px),
                                                                     qBlue(px)) == wanted.rgb())
        ++inColour;
  EXPECT_GT(inColour, c.look.iconSize / 2);
}

// An empty look stands for the defaults. The names become part of the test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Looks, IconButtonLooks,
    testing::Values(LookCase{"Header", {}, &ColorScheme::onSurfaceVariant},
                    LookCase{"ComposeBar", {.size = 40}, &ColorScheme::onSurfaceVariant},
                    LookCase{"SelectionBar",
                             {.color = &ColorScheme::onSecondaryContainer},
                             &ColorScheme::onSecondaryContainer},
                    LookCase{"AppBar",
                             {.color = &ColorScheme::onSurface, .pointing = true},
                             &ColorScheme::onSurface},
                    LookCase{"SearchPage", {.size = 0, .pointing = true},
                             &ColorScheme::onSurfaceVariant},
                    LookCase{"TagTile", {.size = 40, .iconSize = 22, .pointing = true},
                             &ColorScheme::onSurfaceVariant}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::ui
