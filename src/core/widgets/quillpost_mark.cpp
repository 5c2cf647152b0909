/*
 * Draws the logo from code, back to front: tile, inner glow, envelope, fold shading, cracks,
 * specks, bright centre and sparks. paint() scales the painter so that all shapes and tables use
 * coordinates from 0 to 1 whatever the size. Soft glows go through drawBlurred, which renders a
 * shape into a pixel layer, blurs it on the CPU and draws it back. render() wraps paint() in a
 * transparent image, and the widget keeps that image so the blurs are repeated only when the
 * device pixel ratio changes.
 */
#include "core/widgets/quillpost_mark.h"

#include "platform/ui/accessibility.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <functional>
#include <vector>

namespace qp {
namespace {

const QColor kTileCentre = QColor::fromRgba(0xFF3A170C);
const QColor kTileRim = QColor::fromRgba(0xFF0E0908);
const QColor kBodyTopLeft = QColor::fromRgba(0xFF3E3430);
const QColor kBodyBottomRight = QColor::fromRgba(0xFF16100E);
const QColor kFireRed = QColor::fromRgba(0xFFE5340B);
const QColor kDeepRed = QColor::fromRgba(0xFFB3260A);
const QColor kFlameOrange = QColor::fromRgba(0xFFFF7A1A);
const QColor kPaleFlame = QColor::fromRgba(0xFFFFE2A0);

QColor alpha(const QColor& c, double a) {
  QColor r = c;
  r.setAlphaF(static_cast<float>(a));
  return r;
}

using Points = std::vector<QPointF>;

// The outline runs clockwise from the top left, with y growing downwards. The fold polygons in
// paint() repeat several of these points as literals, so a corner moved here has to be moved there
// too.
const Points kEnvelope = {{0.18, 0.32}, {0.24, 0.295}, {0.52, 0.30},  {0.77, 0.29},
                          {0.83, 0.33}, {0.835, 0.55}, {0.825, 0.72}, {0.77, 0.755},
                          {0.47, 0.75}, {0.23, 0.76},  {0.17, 0.72},  {0.165, 0.52}};
// Encloses every point of kEnvelope. The fills inside the envelope are painted as this rectangle
// and cut by the clip, so a larger envelope needs a larger box.
const QRectF kBox(QPointF(0.16, 0.29), QPointF(0.84, 0.76));

// `points` are unit coordinates and must hold at least two to draw a line. `weight` scales both
// the line widths and the blur of the halo.
struct Crack {
  Points points;
  double weight;
  QuillpostMarkPainter::Taper taper;
};

// Order matters: paint() takes the first three entries by index for the broad red bands. The
// later, thinner ones are branches, each starting exactly on a vertex of one of those three, where
// Taper::start makes them widest.
const std::vector<Crack>& cracks() {
  using T = QuillpostMarkPainter::Taper;
  static const std::vector<Crack> all = {
      {{{0.2, 0.335},
        {0.29, 0.4},
        {0.335, 0.425},
        {0.42, 0.49},
        {0.5, 0.54},
        {0.585, 0.485},
        {0.665, 0.43},
        {0.72, 0.395},
        {0.8, 0.34}},
       1.0,
       T::middle},
      {{{0.19, 0.715}, {0.27, 0.65}, {0.33, 0.605}, {0.385, 0.555}, {0.43, 0.505}}, 0.85, T::end},
      {{{0.81, 0.715}, {0.73, 0.655}, {0.67, 0.6}, {0.62, 0.555}, {0.57, 0.505}}, 0.85, T::end},
      {{{0.33, 0.605}, {0.36, 0.66}, {0.35, 0.715}}, 0.5, T::start},
      {{{0.665, 0.43}, {0.7, 0.48}, {0.75, 0.5}}, 0.5, T::start},
      {{{0.29, 0.4}, {0.255, 0.47}, {0.27, 0.52}}, 0.4, T::start},
      {{{0.62, 0.555}, {0.6, 0.63}, {0.63, 0.69}}, 0.3, T::start},
      {{{0.42, 0.49}, {0.45, 0.43}, {0.43, 0.37}}, 0.25, T::start},
      {{{0.72, 0.395}, {0.74, 0.345}}, 0.25, T::start},
  };
  return all;
}

QPolygonF polygon(const Points& points) {
  return QPolygonF(QList<QPointF>(points.begin(), points.end()));
}

// Needs at least one point, since front() on an empty vector is undefined.
QPainterPath polyline(const Points& points) {
  QPainterPath path(points.front());
  for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  return path;
}

// A separable Gaussian blur of a premultiplied image. It runs while the first frame is painted:
// pixels are read straight from the image, and only the taps that fall inside it and are not
// transparent are summed (a transparent tap adds nothing).
void blur(QImage& image, double sigma) {
  // Below 0.3 pixels a neighbour would weigh under half a percent of the centre, so the image is
  // left as it is.
  if (sigma < 0.3) return;
  // Three sigmas hold nearly all of the curve's weight. A sigma of 2 gives radius 6 and 13 taps.
  const int radius = static_cast<int>(std::ceil(sigma * 3));
  std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[static_cast<size_t>(i + radius)] =
        static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    sum += kernel[static_cast<size_t>(i + radius)];
  }
  // Weights that add up to 1 keep a uniform area at its value. Taps cut off at the border are not
  // made up for, so the image fades there as if transparent pixels lay outside.
  for (float& k : kernel) k /= sum;
  const int w = image.width();
  const int h = image.height();
  const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
  std::vector<float> buffer(static_cast<size_t>(w * h * 4));
  // One pass blurs along rows, the next along columns, which equals a square kernel at far less
  // cost: for radius 6, 26 taps per pixel instead of 169. Each pass collects its whole result in
  // `buffer` before writing back, so it never reads pixels it has already blurred.
  auto pass = [&](bool horizontal) {
    // Fetched anew in each pass, because bits() below may detach the image and move its pixels.
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constBits());
    const qsizetype step = horizontal ? 1 : stride;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Limits the taps to the image. With radius 6, a width of 10 and x = 2, k runs from -2 to
        // 6.
        const int from = std::max(-radius, horizontal ? -x : -y);
        const int to = std::min(radius, horizontal ? w - 1 - x : h - 1 - y);
        const QRgb* centre = pixels + y * stride + x;
        float acc[4] = {0, 0, 0, 0};
        for (int k = from; k <= to; ++k) {
          const QRgb px = centre[k * step];
          if (px == 0) continue;
          const float f = kernel[static_cast<size_t>(k + radius)];
          // Premultiplied channels can be summed independently. All four use the same weights, so
          // no colour ends up above its alpha, which the format requires.
          acc[0] += f * qAlpha(px);
          acc[1] += f * qRed(px);
          acc[2] += f * qGreen(px);
          acc[3] += f * qBlue(px);
        }
        float* out = &buffer[static_cast<size_t>((y * w + x) * 4)];
        std::copy(acc, acc + 4, out);
      }
    }
    auto* target = reinterpret_cast<QRgb*>(image.bits());
    for (int y = 0; y < h; ++y) {
      QRgb* line = target + y * stride;
      for (int x = 0; x < w; ++x) {
        const float* v = &buffer[static_cast<size_t>((y * w + x) * 4)];
        auto c = [](float f) { return std::clamp(static_cast<int>(std::lround(f)), 0, 255); };
        // The buffer holds alpha first, while qRgba takes it last.
        line[x] = qRgba(c(v[1]), c(v[2]), c(v[3]), c(v[0]));
      }
    }
  };
  pass(true);
  pass(false);
}

// Draws `shape` (in unit coordinates) blurred by `sigma` (a multiple of the size).
void drawBlurred(QPainter& target, qreal size, qreal dpr, double sigma,
                 const std::function<void(QPainter&)>& shape) {
  // The layer spans the whole mark, however small the shape, so every call costs a full-size blur.
  // Rounding up covers a fractional size: 25 at ratio 1.5 gives 38 pixels.
  const int px = static_cast<int>(std::ceil(size * dpr));
  QImage layer(px, px, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    // The inner scope ends this painter before blur() touches the pixels, since an image must not
    // be altered directly while it is being painted on.
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size * dpr, size * dpr);
    shape(p);
  }
  // Converts sigma from units to pixels: 0.025 at size 128 and ratio 2 is 6.4 pixels.
  blur(layer, sigma * size * dpr);
  // The target paints in unit coordinates: map the pixel layer back onto the unit square.
  target.drawImage(QRectF(0, 0, 1, 1), layer);
}

void disc(QPainter& p, QPointF centre, double r, const QBrush& brush) {
  p.setPen(Qt::NoPen);
  p.setBrush(brush);
  p.drawEllipse(centre, r, r);
}

void strokePath(QPainter& p, const QPainterPath& path, const QColor& color, double width,
                Qt::PenCapStyle cap = Qt::FlatCap) {
  QPen pen(color, width, Qt::SolidLine, cap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// Layers a blurred red halo, an orange line and a thin pale core. The lines are drawn segment by
// segment because a QPen has one width and the taper needs a new one for each; round caps cover
// the steps between them.
void crack(QPainter& p, qreal size, qreal dpr, const Crack& c) {
  const QPainterPath line = polyline(c.points);
  drawBlurred(p, size, dpr, 0.03 * c.weight, [&](QPainter& layer) {
    strokePath(layer, line, alpha(kFireRed, 0.85), 0.075 * c.weight);
  });
  const int n = static_cast<int>(c.points.size()) - 1;
  // The orange pass is finished for the whole crack before the pale one starts, otherwise the
  // round caps of later orange segments would cover the core.
  for (const auto& [color, base] : {std::pair{kFlameOrange, 0.036}, std::pair{kPaleFlame, 0.014}}) {
    for (int i = 0; i < n; ++i) {
      const double w = base * c.weight * QuillpostMarkPainter::taperFactor(c.taper, i, n);
      p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(c.points[static_cast<size_t>(i)], c.points[static_cast<size_t>(i + 1)]);
    }
  }
}

// haloScale and blurScale are multiples of `r`. A speck with r = 0.007, scales 2.5 and 1.5, gets a
// halo of radius 0.0175 and sigma 0.0105; at 24 pixels that sigma is 0.252, so blur() leaves the
// halo sharp.
void glowingDisc(QPainter& p, qreal size, qreal dpr, QPointF centre, double r, double haloScale,
                 double haloAlpha, double blurScale, const QColor& core) {
  drawBlurred(p, size, dpr, blurScale * r, [&](QPainter& layer) {
    disc(layer, centre, haloScale * r, alpha(kFlameOrange, haloAlpha));
  });
  disc(p, centre, r, core);
}

}  // namespace

double QuillpostMarkPainter::taperFactor(Taper taper, int segment, int segments) {
  // Takes the middle of the segment, so t stays strictly between 0 and 1. `segments` must be
  // positive.
  const double t = (segment + 0.5) / segments;
  switch (taper) {
    case Taper::middle:
      // Widest halfway along. Of 8 segments, the first has t = 0.0625 and factor 0.51875, the
      // fourth t = 0.4375 and factor 0.93125.
      return 0.45 + 0.55 * (1 - std::abs(2 * t - 1));
    case Taper::end:
      return 1 - 0.55 * (1 - t);
    case Taper::start:
      break;
  }
  return 1 - 0.65 * t;
}

// `dpr` only sets the resolution and pixel blur of the soft layers; the geometry depends on
// `size`. The outer save and restore give the caller back its transform, clip and brushes.
void QuillpostMarkPainter::paint(QPainter& painter, qreal size, qreal dpr) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size, size);

  QPainterPath tile;
  tile.addRoundedRect(QRectF(0, 0, 1, 1), 0.22, 0.22);
  QRadialGradient tileFill(QPointF(0.5, 0.625), 0.75);
  tileFill.setColorAt(0, kTileCentre);
  tileFill.setColorAt(1, kTileRim);
  painter.fillPath(tile, tileFill);
  // Stays in force up to the last restore, so no glow or spark leaks past the rounded corners.
  painter.setClipPath(tile);

  QRadialGradient glow(QPointF(0.5, 0.56), 0.42);
  glow.setColorAt(0, alpha(kFireRed, 0.42));
  glow.setColorAt(1, alpha(kFireRed, 0));
  // The disc has the gradient's radius, where the colour reaches zero, so no edge shows.
  disc(painter, QPointF(0.5, 0.56), 0.42, glow);

  const QPolygonF envelope = polygon(kEnvelope);
  QPainterPath outline;
  outline.addPolygon(envelope);
  outline.closeSubpath();
  // Drawn before the body, whose opaque fill then hides the inner half of this glow and leaves
  // only the rim outside.
  drawBlurred(painter, size, dpr, 0.025, [&](QPainter& layer) {
    strokePath(layer, outline, alpha(kFlameOrange, 0.55), 0.035);
  });
  QLinearGradient body(kBox.topLeft(), kBox.bottomRight());
  body.setColorAt(0, kBodyTopLeft);
  body.setColorAt(1, kBodyBottomRight);
  painter.fillPath(outline, body);

  // Keeps the envelope clip to the next three effects. It intersects with the tile clip instead of
  // replacing it, and the matching restore lets the cracks and sparks glow outside the envelope.
  painter.save();
  painter.setClipPath(outline, Qt::IntersectClip);
  // Light from the bottom edge upwards: full at y = 0.76, gone at 0.76 - 0.45 * 0.47 = 0.5485.
  QLinearGradient rising(QPointF(0, kBox.bottom()),
                         QPointF(0, kBox.bottom() - 0.45 * kBox.height()));
  rising.setColorAt(0, alpha(kFireRed, 0.4));
  rising.setColorAt(1, alpha(kFireRed, 0));
  painter.fillRect(kBox, rising);
  for (int i = 0; i < 3; ++i) {
    const QPainterPath band = polyline(cracks()[static_cast<size_t>(i)].points);
    drawBlurred(painter, size, dpr, 0.06,
                [&](QPainter& layer) { strokePath(layer, band, alpha(kDeepRed, 0.55), 0.17); });
  }
  QLinearGradient sheen(QPointF(0, kBox.top()), QPointF(0, kBox.top() + 0.18 * kBox.height()));
  sheen.setColorAt(0, alpha(Qt::white, 0.12));
  sheen.setColorAt(1, alpha(Qt::white, 0));
  painter.fillRect(kBox, sheen);
  painter.restore();

  // Three translucent facets meet at (0.5, 0.54): the left is lightened, the right darkened most
  // and the bottom less. They come before the cracks, which then cover the seams.
  painter.setPen(Qt::NoPen);
  painter.setBrush(alpha(Qt::white, 0.05));
  painter.drawPolygon(polygon({{0.18, 0.32}, {0.5, 0.54}, {0.17, 0.72}}));
  painter.setBrush(alpha(Qt::black, 0.22));
  painter.drawPolygon(polygon({{0.83, 0.33}, {0.835, 0.55}, {0.825, 0.72}, {0.5, 0.54}}));
  painter.setBrush(alpha(Qt::black, 0.12));
  painter.drawPolygon(polygon({{0.17, 0.72},
                               {0.43, 0.505},
                               {0.5, 0.54},
                               {0.57, 0.505},
                               {0.825, 0.72},
                               {0.77, 0.755},
                               {0.23, 0.76}}));

  for (const Crack& c : cracks()) crack(painter, size, dpr, c);

  for (const auto& [x, y, r] : {std::tuple{0.255, 0.585, 0.007}, std::tuple{0.555, 0.665, 0.006},
                                std::tuple{0.735, 0.565, 0.007}, std::tuple{0.47, 0.37, 0.005},
                                std::tuple{0.4, 0.69, 0.005}})
    glowingDisc(painter, size, dpr, QPointF(x, y), r, 2.5, 0.35, 1.5, kFlameOrange);

  // Sits on the middle vertex of the first crack and goes on top of it, so the cracks seem to meet
  // in one hot spot.
  QRadialGradient heart(QPointF(0.5, 0.54), 0.07);
  heart.setColorAt(0, alpha(kPaleFlame, 0.9));
  heart.setColorAt(0.45, alpha(kFlameOrange, 0.35));
  heart.setColorAt(1, alpha(kFlameOrange, 0));
  disc(painter, QPointF(0.5, 0.54), 0.07, heart);

  for (const auto& [x, y, r] : {std::tuple{0.7, 0.215, 0.016}, std::tuple{0.615, 0.155, 0.011},
                                std::tuple{0.775, 0.14, 0.008}})
    glowingDisc(painter, size, dpr, QPointF(x, y), r, 2.6, 0.45, 1.4, kPaleFlame);

  painter.restore();
}

QImage QuillpostMarkPainter::render(int size, qreal dpr) const {
  const int px = static_cast<int>(std::ceil(size * dpr));
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Has to be set before the painter is opened: the painter then works in logical units, and
  // paint() can be given `size` instead of the pixel count.
  image.setDevicePixelRatio(dpr);
  QPainter p(&image);
  paint(p, size, dpr);
  return image;
}

QuillpostMark::QuillpostMark(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("Quillpost"));
  ui::setAccessibleRole(this, QAccessible::Graphic);
}

void QuillpostMark::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  // The widget's size is fixed, so only another pixel ratio, such as after a move to a different
  // screen, makes the cached image stale.
  if (cache_.isNull() || !qFuzzyCompare(cache_.devicePixelRatio(), dpr))
    cache_ = QuillpostMarkPainter().render(size_, dpr);
  QPainter p(this);
  p.drawImage(QPointF(0, 0), cache_);
}

}  // namespace qp
