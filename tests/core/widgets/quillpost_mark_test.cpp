/*
 * Renders the mark into images without a window and judges it by its pixels: nothing outside the
 * rounded tile, the same drawing once two sizes are scaled to match, a heart redder than the rim.
 * The width factor of a crack is checked apart from the drawing, as plain arithmetic from a table.
 * The last test alone builds the widget, to read its size and what screen readers are told.
 */
#include "core/widgets/quillpost_mark.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QPainterPath>

namespace qp {
namespace {

TEST(QuillpostMark, PaintsNothingOutsideTheRoundedTile) {
  for (const int size : {64, 72, 200}) {
    SCOPED_TRACE(size);
    const QImage image = QuillpostMarkPainter().render(size);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, size, size), 0.22 * size, 0.22 * size);
    int outside = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Pixels wholly outside the tile (all four corners outside) must stay empty.
        const bool wholeOutside = !tile.intersects(QRectF(x, y, 1, 1));
        // intersects() is also true for a pixel the outline merely cuts, so the smoothed edge is
        // not counted here.
        if (wholeOutside && qAlpha(image.pixel(x, y)) != 0) ++outside;
      }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
  }
}

TEST(QuillpostMark, IsTheSameDrawingAtEverySize) {
  const QImage small = QuillpostMarkPainter().render(64);
  const QImage large = QuillpostMarkPainter().render(72).scaled(64, 64, Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation);
  double total = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const QRgb a = small.pixel(x, y);
      const QRgb b = large.pixel(x, y);
      total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b));
    }
  // Mean difference per channel on the 0 to 255 scale: 64 * 64 * 3 = 12288 values, so the sum must
  // stay below 73728. The slack takes up the blur of scaling 72 down to 64.
  EXPECT_LT(total / (64 * 64 * 3), 6.0);
}

TEST(QuillpostMark, TheEnvelopeGlowsWarmerThanTheTile) {
  const QImage image = QuillpostMarkPainter().render(100);
  const QRgb heart = image.pixel(50, 54);
  const QRgb rim = image.pixel(50, 97);
  EXPECT_GT(qRed(heart), 200);
  EXPECT_GT(qRed(heart), qRed(rim) + 100);
}

// The factor is taken at the middle of a segment, t = (segment + 0.5) / segments. For middle,
// segment 3 of 8 gives t = 0.4375, doubled 0.875, and so 0.45 + 0.55 * 0.875 = 0.93125.
struct TaperCase {
  QuillpostMarkPainter::Taper taper;
  int segment;
  int segments;
  double expected;
};

class Taper : public testing::TestWithParam<TaperCase> {};

TEST_P(Taper, WidthFactorAlongACrack) {
  const auto& c = GetParam();
  EXPECT_NEAR(QuillpostMarkPainter::taperFactor(c.taper, c.segment, c.segments), c.expected, 1e-9);
}

using T = QuillpostMarkPainter::Taper;
INSTANTIATE_TEST_SUITE_P(
    Segments, Taper,
    testing::Values(TaperCase{T::start, 0, 1, 1 - 0.65 * 0.5},  // two points: one segment, t 0.5
                    TaperCase{T::middle, 0, 8, 0.45 + 0.55 * 0.125},
                    TaperCase{T::middle, 3, 8, 0.45 + 0.55 * (1 - 0.125)},
                    TaperCase{T::end, 0, 4, 1 - 0.55 * 0.875},
                    TaperCase{T::end, 3, 4, 1 - 0.55 * 0.125},
                    TaperCase{T::start, 1, 2, 1 - 0.65 * 0.75}));

TEST(QuillpostMark, IsAnImageLabelledQuillpost) {
  QuillpostMark mark(64);
  EXPECT_EQ(mark.size(), QSize(64, 64));
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&mark);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Graphic);
  EXPECT_EQ(node->text(QAccessible::Name), u"Quillpost");
}

}  // namespace
}  // namespace qp
