#pragma once

#include <QRgb>

namespace qp::ui::color {

// A colour in HCT: the hue and chroma of CAM16 and the tone (L*) of CIE Lab. Tones are what
// tonal palettes vary while the hue and chroma stay put.
struct Hct {
  double hue = 0;
  double chroma = 0;
  double tone = 0;

  static Hct fromArgb(QRgb argb);

  // The sRGB colour of the given hue and tone with the chroma asked for, or the largest chroma
  // that sRGB can show at that hue and tone when the asked one lies outside it.
  static QRgb solve(double hue, double chroma, double tone);
};

// One hue and chroma across all tones (0 black .. 100 white).
class TonalPalette {
 public:
  TonalPalette() = default;
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}

  QRgb tone(double t) const { return Hct::solve(hue_, chroma_, t); }
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

 private:
  double hue_ = 0;
  double chroma_ = 0;
};

double sanitizeDegrees(double degrees);

}  // namespace qp::ui::color
