#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace qp {

struct PaletteColor {
  QString name;
  QColor color;
  bool operator==(const PaletteColor&) const = default;
};

// The ten colours accounts and tags take, in their fixed order.
const QList<PaletteColor>& palette();

// The grey of "Slate": also the colour of any text that is not a colour text.
inline constexpr QRgb kSlateGrey = 0xFF8D9095;

enum class Brightness { Light, Dark };

// "#4A6FA5", "4a6fa5" or " #4A6FA5 " is that opaque colour; anything else is Slate's grey.
QColor parseHexColor(const QString& text);
// "#" and six upper-case hex digits of red, green and blue; the opacity is dropped.
QString toHex(const QColor& color);
// The row background tinted with the account's colour.
QColor accountRowTint(const QColor& accent, Brightness brightness, const QColor& base,
                      bool unread = false);
// CIE76 distance of two colours in CIE L*a*b*.
double colorDistance(const QColor& a, const QColor& b);
// The palette colour for something new: one used least, and among those the one farthest from
// the colours in use.
PaletteColor nextPaletteColor(const QStringList& usedColorTexts);

}  // namespace qp
