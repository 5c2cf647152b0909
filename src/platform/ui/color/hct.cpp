/*
 * Finds the sRGB colour for a hue, chroma and tone by numeric search. The tone fixes the
 * luminance, atChroma looks for the lightness that matches it and rejects colours outside sRGB,
 * and solve then bisects the chroma if the requested one was rejected. Nothing is cached, so such
 * a call runs 42 lightness searches of 64 steps each.
 */
#include "platform/ui/color/hct.h"

#include "platform/ui/color/cam16.h"

#include <cmath>
#include <optional>

namespace qp::ui::color {
namespace {

struct Linear {
  double r, g, b;
};

Linear linearOf(const Cam16& cam) {
  double x, y, z;
  cam.toXyz(x, y, z);
  Linear l{};
  linearFromXyz(x, y, z, l.r, l.g, l.b);
  return l;
}

double yOf(double j, double chroma, double hue) {
  double x, y, z;
  Cam16::fromJch(j, chroma, hue).toXyz(x, y, z);
  return y;
}

// The CAM16 lightness J at which (J, chroma, hue) has the luminance targetY; luminance grows
// with J at a fixed chroma and hue, so bisection finds it.
double jForY(double targetY, double chroma, double hue) {
  double low = 0.0;
  double high = 150.0;
  for (int i = 0; i < 64; ++i) {
    const double mid = (low + high) / 2.0;
    if (yOf(mid, chroma, hue) < targetY)
      low = mid;
    else
      high = mid;
  }
  return (low + high) / 2.0;
}

bool inGamut(const Linear& l) {
  // Without the tolerance, rounding errors would reject colours lying on the faces of the cube;
  // delinearized clamps the small excess.
  constexpr double eps = 1e-7;
  return l.r >= -eps && l.r <= 100.0 + eps && l.g >= -eps && l.g <= 100.0 + eps && l.b >= -eps &&
         l.b <= 100.0 + eps;
}

std::optional<Linear> atChroma(double targetY, double chroma, double hue) {
  const double j = jForY(targetY, chroma, hue);
  const Linear l = linearOf(Cam16::fromJch(j, chroma, hue));
  if (!inGamut(l)) return std::nullopt;
  return l;
}

QRgb fromLinear(const Linear& l) {
  return argbFromLinear(l.r, l.g, l.b);
}

}  // namespace

double sanitizeDegrees(double degrees) {
  double d = std::fmod(degrees, 360.0);
  // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 here.
  if (d < 0) d += 360.0;
  return d;
}

Hct Hct::fromArgb(QRgb argb) {
  const Cam16 cam = Cam16::fromArgb(argb);
  return Hct{cam.hue, cam.chroma, lstarFromArgb(argb)};
}

QRgb Hct::solve(double hue, double chroma, double tone) {
  // Near black and white there is no room for chroma, so a grey is returned without a search.
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) return argbFromLstar(tone);
  hue = sanitizeDegrees(hue);
  const double targetY = yFromLstar(tone);
  if (const auto exact = atChroma(targetY, chroma, hue)) return fromLinear(*exact);
  // Outside sRGB: the gamut's edge at this hue and tone.
  double low = 0.0;
  double high = chroma;
  // The grey of the same luminance is the fallback if no tried chroma fits.
  Linear best = linearOf(Cam16::fromJch(jForY(targetY, 0.0, hue), 0.0, hue));
  for (int i = 0; i < 40; ++i) {
    const double mid = (low + high) / 2.0;
    if (const auto l = atChroma(targetY, mid, hue)) {
      best = *l;
      low = mid;
    } else {
      high = mid;
    }
  }
  return fromLinear(best);
}

}  // namespace qp::ui::color
