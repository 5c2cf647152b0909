/*
 * Converts between 8-bit sRGB, linear RGB and XYZ on a 0 to 100 scale, L* and CAM16. The forward
 * path runs from fromArgb through linearized to fromXyz; the way back goes from fromJch through
 * toXyz and linearFromXyz to argbFromLinear. Both directions read one shared set of viewing
 * conditions and mirror each other step by step, so a constant changed on one side alone breaks
 * the round trip.
 */
#include "platform/ui/color/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qp::ui::color {
namespace {

constexpr double kWhite[3] = {95.047, 100.0, 108.883};

// XYZ -> cone responses (CAT16) and its inverse.
constexpr double kCat16[3][3] = {
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
};
// A rounded inverse of kCat16; if either matrix changes, the other has to be computed again.
constexpr double kCat16Inv[3][3] = {
    {1.86206786, -1.01125463, 0.14918677},
    {0.38752654, 0.62144744, -0.00897398},
    {-0.01584150, -0.03412294, 1.04996444},
};

// A straight line replaces the cube root near zero, where the root's slope grows without bound.
// Both pieces give 6/29 at t = e, so the curve has no step.
double labF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Tests the cube rather than ft itself, so the same threshold e selects the piece that labF used.
double labInvF(double ft) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double ft3 = ft * ft * ft;
  return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

double signum(double v) {
  return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0);
}

// Holds the terms that depend on the surroundings and not on the colour being converted, so they
// need computing only once.
struct ViewingConditions {
  double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
  double rgbD[3];

  static const ViewingConditions& standard() {
    // A local static is initialised on the first call, and once only even if several threads
    // arrive together.
    static const ViewingConditions vc = make();
    return vc;
  }

  static ViewingConditions make() {
    ViewingConditions v{};
    // L* 50 has a Y of about 18.42, which makes this about 11.73.
    const double adaptingLuminance = (200.0 / std::numbers::pi) * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    double rW[3];
    for (int i = 0; i < 3; ++i)
      rW[i] = kWhite[0] * kCat16[i][0] + kWhite[1] * kCat16[i][1] + kWhite[2] * kCat16[i][2];
    // A surround of 2 gives f = 1, which leads to c = 0.69 and nc = 1.
    const double f = 0.8 + surround / 10.0;
    v.c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
                   : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    // Comes to about 0.845 here, so the adaptation to white is partial.
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    v.nc = f;
    // Blends two cases: d = 1 would scale white's response to exactly 100, and d = 0 would leave
    // the response unchanged.
    for (int i = 0; i < 3; ++i) v.rgbD[i] = d * (100.0 / rW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    v.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    v.n = yFromLstar(backgroundLstar) / kWhite[1];
    v.z = 1.48 + std::sqrt(v.n);
    v.nbb = 0.725 / std::pow(v.n, 0.2);
    v.ncb = v.nbb;
    double rgbA[3];
    for (int i = 0; i < 3; ++i) {
      const double af = std::pow(v.fl * v.rgbD[i] * rW[i] / 100.0, 0.42);
      rgbA[i] = 400.0 * af / (af + 27.13);
    }
    // The same weighting as p2 * nbb in fromXyz, applied to white. The ratio ac / aw is therefore
    // 1 for white, which gives it j = 100.
    v.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * v.nbb;
    v.fLRoot = std::pow(v.fl, 0.25);
    return v;
  }
};

}  // namespace

double linearized(int channel8) {
  const double v = channel8 / 255.0;
  return (v <= 0.040449936 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4)) * 100.0;
}

// Negative input takes the linear branch, so pow gets no negative base; the clamp then turns
// values outside the range into 0 or 255.
int delinearized(double linear) {
  const double v = linear / 100.0;
  const double d = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return std::clamp(static_cast<int>(std::lround(d * 255.0)), 0, 255);
}

double yFromLstar(double lstar) {
  return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y) {
  return 116.0 * labF(y / 100.0) - 16.0;
}

double lstarFromArgb(QRgb argb) {
  // L* needs only Y, so the other two rows of the XYZ matrix are left out. The weights add up to
  // 1, so a grey's Y equals its channel value.
  const double y = 0.2126 * linearized(qRed(argb)) + 0.7152 * linearized(qGreen(argb)) +
                   0.0722 * linearized(qBlue(argb));
  return lstarFromY(y);
}

QRgb argbFromLinear(double r, double g, double b) {
  return qRgb(delinearized(r), delinearized(g), delinearized(b));
}

QRgb argbFromLstar(double lstar) {
  // Equal linear channels have a Y equal to that channel, so Y can be encoded directly: L* 50
  // gives 119 in all three.
  const int c = delinearized(yFromLstar(lstar));
  return qRgb(c, c, c);
}

// Nothing is clamped: components below 0 or above 100 are how a caller recognises a colour that
// sRGB cannot show.
void linearFromXyz(double x, double y, double z, double& r, double& g, double& b) {
  r = 3.2413774792388685 * x - 1.5376652402851851 * y - 0.49885366846268053 * z;
  g = -0.9691452513005321 * x + 1.8758853451067872 * y + 0.04156585616912061 * z;
  b = 0.05562093689691305 * x - 0.20395524564742123 * y + 1.0571799111220335 * z;
}

Cam16 Cam16::fromArgb(QRgb argb) {
  const double r = linearized(qRed(argb));
  const double g = linearized(qGreen(argb));
  const double b = linearized(qBlue(argb));
  const double x = 0.41233895 * r + 0.35762064 * g + 0.18051042 * b;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = 0.01932141 * r + 0.11916382 * g + 0.95034478 * b;
  return fromXyz(x, y, z);
}

Cam16 Cam16::fromXyz(double x, double y, double z) {
  const auto& vc = ViewingConditions::standard();
  const double xyz[3] = {x, y, z};
  double adapted[3];
  for (int i = 0; i < 3; ++i) {
    const double cone = kCat16[i][0] * xyz[0] + kCat16[i][1] * xyz[1] + kCat16[i][2] * xyz[2];
    const double d = vc.rgbD[i] * cone;
    // The power is taken of the magnitude, since a negative base with a fractional exponent gives
    // NaN; the next line puts the sign back.
    const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
    adapted[i] = signum(d) * 400.0 * af / (af + 27.13);
  }
  const double rA = adapted[0], gA = adapted[1], bA = adapted[2];
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
  const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
  double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
  if (hue < 0) hue += 360.0;
  // A tiny negative angle plus 360 can round to exactly 360, which this folds back to 0.
  if (hue >= 360.0) hue -= 360.0;
  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  // The cosine repeats every 360 degrees, so the shift leaves eHue the same apart from rounding,
  // and toXyz does without it.
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  // The 0.305 keeps the division defined for black, where u is 0.
  const double t = p1 * std::hypot(a, b) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double c = alpha * std::sqrt(j / 100.0);
  const double m = c * vc.fLRoot;
  Cam16 cam;
  cam.hue = hue;
  cam.chroma = c;
  cam.j = j;
  cam.m = m;
  // Maps 0 to 0 and 100 to 100 but lifts the middle: j = 50 becomes about 63.
  cam.jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
  const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * m);
  cam.astar = mstar * std::cos(hue * std::numbers::pi / 180.0);
  cam.bstar = mstar * std::sin(hue * std::numbers::pi / 180.0);
  return cam;
}

// Stores the inputs as given, with no check that such a colour exists in sRGB and no wrapping of
// the hue.
Cam16 Cam16::fromJch(double j, double chroma, double hue) {
  const auto& vc = ViewingConditions::standard();
  Cam16 cam;
  cam.j = j;
  cam.chroma = chroma;
  cam.hue = hue;
  cam.m = chroma * vc.fLRoot;
  cam.jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
  const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * cam.m);
  cam.astar = mstar * std::cos(hue * std::numbers::pi / 180.0);
  cam.bstar = mstar * std::sin(hue * std::numbers::pi / 180.0);
  return cam;
}

void Cam16::toXyz(double& x, double& y, double& z) const {
  const auto& vc = ViewingConditions::standard();
  // The guard avoids dividing by zero at j = 0. A zero alpha makes t, a and b zero as well, which
  // leaves a neutral colour.
  const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
  const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
  const double hRad = hue * std::numbers::pi / 180.0;
  const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
  const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double p2 = ac / vc.nbb;
  const double hSin = std::sin(hRad);
  const double hCos = std::cos(hRad);
  // Recovers the length of the (a, b) vector from t, which fromXyz computed from that length; the
  // hue then supplies its direction.
  const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
  const double a = gamma * hCos;
  const double b = gamma * hSin;
  const double adapted[3] = {
      (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
      (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
      (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0,
  };
  double cone[3];
  for (int i = 0; i < 3; ++i) {
    const double v = adapted[i];
    // Undoes the af / (af + 27.13) compression. Magnitudes above 400 make the quotient negative,
    // and max stops it from reaching pow.
    const double base = std::max(0.0, 27.13 * std::abs(v) / (400.0 - std::abs(v)));
    cone[i] = signum(v) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.rgbD[i];
  }
  x = kCat16Inv[0][0] * cone[0] + kCat16Inv[0][1] * cone[1] + kCat16Inv[0][2] * cone[2];
  y = kCat16Inv[1][0] * cone[0] + kCat16Inv[1][1] * cone[1] + kCat16Inv[1][2] * cone[2];
  z = kCat16Inv[2][0] * cone[0] + kCat16Inv[2][1] * cone[1] + kCat16Inv[2][2] * cone[2];
}

}  // namespace qp::ui::color
