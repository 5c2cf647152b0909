// The icons the font lacks and that are drawn instead, and where an icon view paints its glyph.

#include "helpers/paint_recorder.h"
#include "helpers/screenshot.h"
#include "platform/ui/icons.h"

#include <gtest/gtest.h>
#include <QPainter>

#include <cmath>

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

// Pixels solid in one mask and clear in the other.
int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((qAlpha(a.pixel(x, y)) > 128) != (qAlpha(b.pixel(x, y)) > 128)) ++n;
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

// ---- the outlined views of the sidebar ------------------------------------------------------

struct OutlineCase {
  const char* name;
  friend void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.name; }
  Icon outline;
  char16_t filled;
  QPointF hollow;  // on the 24-unit grid: solid in the filled glyph, clear in the outline
};

class OutlinedView : public ::testing::TestWithParam<OutlineCase> {};

// Each outline has ink where the filled glyph stands, less of it, a hollow where the glyph is
// solid, and the glyph's box.
TEST_P(OutlinedView, IsTheFilledGlyphDrawnAsALine) {
  ASSERT_TRUE(Icons::available()) << "the Material Icons font is installed on this machine";
  const OutlineCase& c = GetParam();
  for (const int size : {22, 44}) {
    SCOPED_TRACE(size);
    const QImage filled = coverage(static_cast<Icon>(c.filled), size);
    const QImage outline = coverage(c.outline, size);
    const int ink = covered(outline);
    // A filled tray is mostly hollow already: its outline takes barely less ink, but another
    // shape.
    EXPECT_GT(ink, covered(filled) / 4);
    EXPECT_LT(ink, covered(filled));
    EXPECT_GT(differing(filled, outline), covered(filled) / 12);
    const QPointF grid = c.hollow * size / 24.0;
    const QPoint at(int(std::floor(grid.x())), int(std::floor(grid.y())));
    EXPECT_GT(qAlpha(filled.pixel(at)), 200);
    EXPECT_LT(qAlpha(outline.pixel(at)), 64);
    const QRect a = bounds(filled), b = bounds(outline);
    EXPECT_TRUE(a.adjusted(-1, -1, 1, 1).contains(b)) << b.x() << "," << b.y() << " " << b.width()
                                                      << "x" << b.height();
    EXPECT_GE(b.width(), a.width() - 2);
    EXPECT_GE(b.height(), a.height() - 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Views, OutlinedView,
    ::testing::Values(OutlineCase{"Inbox", Icon::InboxOutline, 0xe156, {6, 17}},
                      OutlineCase{"Drafts", Icon::DraftsOutline, 0xe151, {12, 16.7}},
                      OutlineCase{"Send", Icon::SendOutline, 0xe163, {5, 7.4}},
                      OutlineCase{"Archive", Icon::ArchiveOutline, 0xe149, {6.5, 16}},
                      OutlineCase{"AllInboxes", Icon::AllInboxesOutline, 0xe97f, {6.5, 17.5}}),
    [](const auto& info) { return std::string(info.param.name); });

// The outlines beside the filled glyphs at the sidebar's size and at twice it, on both themes'
// surfaces.
TEST(Icons, OutlinedViewsPicture) {
  ASSERT_TRUE(Icons::available());
  const QList<std::pair<Icon, char16_t>> pairs{
      {Icon::InboxOutline, 0xe156},  {Icon::PushPinOutline, 0xf10d}, {Icon::FlagOutline, 0xe153},
      {Icon::DraftsOutline, 0xe151}, {Icon::SendOutline, 0xe163},    {Icon::ArchiveOutline, 0xe149},
      {Icon::AllInboxesOutline, 0xe97f}};
  constexpr int kCell = 56;
  QImage sheet(int(pairs.size()) * kCell * 2 + 8, 4 * kCell, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xF9, 0xF9, 0xFF));
  QPainter p(&sheet);
  p.fillRect(0, 2 * kCell, sheet.width(), 2 * kCell, QColor(0x11, 0x13, 0x18));
  for (const bool dark : {false, true}) {
    const QColor ink = dark ? QColor(0xC4, 0xC6, 0xD0) : QColor(0x44, 0x47, 0x4E);
    const int top = dark ? 2 * kCell : 0;
    int x = 8;
    for (const auto& [outline, filled] : pairs) {
      for (const Icon icon : {outline, static_cast<Icon>(filled)}) {
        p.drawPixmap(x, top + 8, Icons::pixmap(icon, 44, ink));
        p.drawPixmap(x + 11, top + kCell + 12, Icons::pixmap(icon, 22, ink));
        x += kCell;
      }
    }
  }
  p.end();
  EXPECT_FALSE(test::writeScreenshot(sheet, QStringLiteral("icons-outlined-views")).isEmpty());
}

}  // namespace
}  // namespace qp::ui
