#pragma once

// What a grab shows over its background: the rows a text or an icon covers and the colour that
// stands out most, for tests of where things sit and how they are coloured.

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace qp::test {

// The largest difference of one channel (alpha included).
inline int channelDistance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

// The first and last rows of `region` holding a pixel that differs from `background` by more
// than `threshold`; none when the region shows only the background.
inline std::optional<std::pair<int, int>> inkRows(const QImage& image, const QRect& region,
                                                  const QColor& background, int threshold = 48) {
  std::optional<std::pair<int, int>> rows;
  const QRect r = region & image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (channelDistance(image.pixelColor(x, y), background) > threshold) {
        rows = rows ? std::pair(rows->first, y) : std::pair(y, y);
        break;
      }
  return rows;
}

// The middle of the rows the ink covers, in the image's coordinates.
inline std::optional<double> inkCentreY(const QImage& image, const QRect& region,
                                        const QColor& background) {
  const auto rows = inkRows(image, region, background);
  if (!rows) return std::nullopt;
  return (rows->first + rows->second) / 2.0;
}

// The pixel of `region` furthest from `background`: the colour a glyph is drawn in.
inline QColor strongestInk(const QImage& image, const QRect& region, const QColor& background) {
  QColor best = background;
  int most = -1;
  const QRect r = region & image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (const int d = channelDistance(c, background); d > most) {
        most = d;
        best = c;
      }
    }
  return best;
}

}  // namespace qp::test
