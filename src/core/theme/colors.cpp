/*
 * Holds the accent palette, converts colours from and to hex text, tints rows and picks the
 * palette colour that stands out most from those in use. That choice compares colours in CIE Lab,
 * where straight-line distance follows perceived difference better than in RGB. Text that is no
 * colour becomes the slate grey, and so counts as a use of it.
 */
#include "core/theme/colors.h"

#include "platform/ui/theme.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace qp {
namespace {

struct Lab {
  double l, a, b;
};

// Undoes the sRGB curve, since the XYZ sums in lab() hold only for linear light: 0.5 becomes about
// 0.214.
double linear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double labF(double t) {
  return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

// QColor::redF() is a float: a few millionths off. The 16-bit channel divided in double is exact
// (k × 257 / 65535 is k / 255 for 8-bit colours).
double channel(quint16 value) {
  return value / 65535.0;
}

Lab lab(const QColor& c) {
  const QRgba64 rgba = c.rgba64();
  const double r = linear(channel(rgba.red()));
  const double g = linear(channel(rgba.green()));
  const double b = linear(channel(rgba.blue()));
  // Dividing x and z by the D65 white point brings white to about 1 on all three axes, hence L
  // near 100 with a and b near 0.
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  return {116.0 * labF(y) - 16.0, 500.0 * (labF(x) - labF(y)), 200.0 * (labF(y) - labF(z))};
}

// Compares RGBA values, alpha included; QColor's own == also tells apart equal colours held in
// different colour models.
bool sameColor(const QColor& a, const QColor& b) {
  return a.rgba64() == b.rgba64();
}

}  // namespace

const QList<PaletteColor>& palette() {
  static const QList<PaletteColor> colors = {
      {QStringLiteral("Sky"), QColor::fromRgba(0xFF8AB4F8)},
      {QStringLiteral("Mint"), QColor::fromRgba(0xFF6EDDB9)},
      {QStringLiteral("Peach"), QColor::fromRgba(0xFFEBAB66)},
      {QStringLiteral("Aqua"), QColor::fromRgba(0xFF73DCF5)},
      {QStringLiteral("Sage"), QColor::fromRgba(0xFF94AE84)},
      {QStringLiteral("Lavender"), QColor::fromRgba(0xFFBD94DC)},
      {QStringLiteral("Rose"), QColor::fromRgba(0xFFFF98B8)},
      {QStringLiteral("Sand"), QColor::fromRgba(0xFFF5E485)},
      {QStringLiteral("Coral"), QColor::fromRgba(0xFFC87D6A)},
      {QStringLiteral("Slate"), QColor::fromRgba(kSlateGrey)},
  };
  return colors;
}

QColor parseHexColor(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^#?([0-9a-fA-F]{6})$"));
  const QRegularExpressionMatch match = pattern.match(text.trimmed());
  // Short and eight-digit forms such as "#fff" end here too.
  if (!match.hasMatch()) return QColor::fromRgba(kSlateGrey);
  const uint value = match.captured(1).toUInt(nullptr, 16);
  // Without the top byte the colour would be fully transparent; "8ab4f8" becomes 0xFF8AB4F8.
  return QColor::fromRgba(0xFF000000u | value);
}

// Alpha is dropped, and a channel of 5 is padded to "05".
QString toHex(const QColor& color) {
  return QStringLiteral("#%1%2%3")
      .arg(color.red(), 2, 16, QLatin1Char('0'))
      .arg(color.green(), 2, 16, QLatin1Char('0'))
      .arg(color.blue(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

QColor accountRowTint(const QColor& accent, Brightness brightness, const QColor& base,
                      bool unread) {
  // An unread row gets 0.20 in light and 0.16 in dark, a read one 0.16 and 0.12.
  const double opacity = (brightness == Brightness::Light ? 0.16 : 0.12) + (unread ? 0.04 : 0.0);
  return ui::blend(ui::withAlpha(accent, opacity), base);
}

double colorDistance(const QColor& a, const QColor& b) {
  const Lab x = lab(a);
  const Lab y = lab(b);
  return std::sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) +
                   (x.b - y.b) * (x.b - y.b));
}

PaletteColor nextPaletteColor(const QStringList& usedColorTexts) {
  QList<QColor> used;
  for (const QString& text : usedColorTexts) used.append(parseHexColor(text));
  const QList<PaletteColor>& all = palette();
  std::vector<int> counts;
  for (const PaletteColor& p : all)
    counts.push_back(static_cast<int>(std::count_if(
        used.begin(), used.end(), [&](const QColor& u) { return sameColor(u, p.color); })));
  // With only Sky in use the other nine are candidates; once all ten are used equally often, all
  // ten are again.
  const int fewest = *std::min_element(counts.begin(), counts.end());
  QList<PaletteColor> candidates;
  for (qsizetype i = 0; i < all.size(); ++i)
    if (counts[static_cast<size_t>(i)] == fewest) candidates.append(all[i]);
  if (used.isEmpty()) return candidates.first();
  PaletteColor best = candidates.first();
  double bestDistance = -1.0;
  for (const PaletteColor& candidate : candidates) {
    // Uses of the candidate itself are skipped: at distance 0 they would make all candidates tie
    // once the whole palette is in use.
    double nearest = std::numeric_limits<double>::infinity();
    for (const QColor& u : used)
      if (!sameColor(u, candidate.color))
        nearest = std::min(nearest, colorDistance(candidate.color, u));
    // The largest nearest distance wins, and a tie keeps the earlier palette entry.
    if (nearest > bestDistance) {
      best = candidate;
      bestDistance = nearest;
    }
  }
  return best;
}

}  // namespace qp
