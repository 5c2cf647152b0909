#pragma once

#include <QRgb>

// The CAM16 colour appearance model under the standard viewing conditions of Material colour
// (D65 white, adapting luminance of a 50 L* grey at 200 lux, average surround). Together with
// L* it gives the HCT space (hue, chroma, tone) in which tonal palettes are made.
namespace qp::ui::color {

struct Cam16 {
  double hue = 0;  // degrees, 0 <= hue < 360
  double chroma = 0;
  double j = 0;      // lightness
  double m = 0;      // colourfulness
  double jstar = 0;  // CAM16-UCS coordinates
  double astar = 0;
  double bstar = 0;

  static Cam16 fromArgb(QRgb argb);
  static Cam16 fromXyz(double x, double y, double z);
  static Cam16 fromJch(double j, double chroma, double hue);

  // The colour's XYZ (D65, Y of white = 100); components of an out-of-gamut colour may be
  // outside the sRGB cube.
  void toXyz(double& x, double& y, double& z) const;
};

// sRGB <-> linear <-> XYZ <-> L* helpers shared by the HCT solver.
double linearized(int channel8);  // 0..100
int delinearized(double linear);  // 0..255, rounded and clamped
double lstarFromArgb(QRgb argb);
double yFromLstar(double lstar);
double lstarFromY(double y);
QRgb argbFromLstar(double lstar);
QRgb argbFromLinear(double r, double g, double b);  // each 0..100
void linearFromXyz(double x, double y, double z, double& r, double& g, double& b);

}  // namespace qp::ui::color
