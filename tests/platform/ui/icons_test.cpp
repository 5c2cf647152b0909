// The icons the font lacks and that are drawn instead, and where an icon view paints its glyph.

#include "helpers/paint_recorder.h"
#include "helpers/screenshot.h"
#include "platform/ui/icons.h"

#include <gtest/gtest.h>
#include <QPainter>

namespace qp::ui {
namespace {

constexpr auto kFilledPin = static_cast<Icon>(0xf10d);

// Pixels an icon covers, whatever its colour.
QImage coverage(Icon icon, int size) {
  return Icons::pixmap(icon, size, Qt::black).toImage().convertToFormat(QImage::Format_Alpha8);
}

int covered(const QImage& mask, const QImage* within = nullptr, bool outside = false) {
  int n = 0;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x)
      if (qAlpha(mask.pixel(x, y)) > 128 &&
          (!within || (qAlpha(within->pixel(x, y)) > 32) != outside))
        ++n;
  return n;
}

QRect bounds(const QImage& mask) {
  QRect r;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x)
      if (qAlpha(mask.pixel(x, y)) > 128) r |= QRect(x, y, 1, 1);
  return r;
}

// The outline has the filled pin's outer edge and stands where it stands, with its head hollow.
TEST(Icons, OutlinedPushPinIsTheFilledPinWithItsHeadCutOut) {
  ASSERT_TRUE(Icons::available()) << "the Material Icons font is installed on this machine";
  for (const int size : {18, 24, 48}) {
    SCOPED_TRACE(size);
    const QImage filled = coverage(kFilledPin, size);
    const QImage outline = coverage(Icon::PushPinOutline, size);
    const int ink = covered(outline);
    EXPECT_LT(ink, covered(filled) * 4 / 5);
    EXPECT_GT(ink, covered(filled) / 4);
    EXPECT_LE(covered(outline, &filled, true), ink / 50);  // nothing beyond the filled shape
    const QRect a = bounds(filled), b = bounds(outline);
    EXPECT_LE(std::abs(a.left() - b.left()) + std::abs(a.right() - b.right()), 2);
    EXPECT_LE(std::abs(a.top() - b.top()) + std::abs(a.bottom() - b.bottom()), 2);
  }
  // Drawn without the font too, and in the asked colour.
  const QImage red = Icons::pixmap(Icon::PushPinOutline, 24, Qt::red).toImage();
  EXPECT_EQ(red.pixelColor(12, 3), QColor(Qt::red));
  EXPECT_EQ(red.pixelColor(12, 8).alpha(), 0);  // the hollow head

  QImage sheet(4 * 56, 56, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int x = 4;
  for (const Icon icon : {Icon::PushPinOutline, kFilledPin}) {
    p.drawPixmap(x, 4, Icons::pixmap(icon, 48, QColor(0x44, 0x47, 0x4E)));
    p.drawPixmap(x + 56 * 2, 16, Icons::pixmap(icon, 24, QColor(0x3F, 0x5F, 0x90)));
    x += 56;
  }
  p.end();
  EXPECT_FALSE(test::writeScreenshot(sheet, QStringLiteral("icons-push-pin")).isEmpty());
}

}  // namespace
}  // namespace qp::ui
