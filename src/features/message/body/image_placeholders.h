#pragma once

// What stands in an image slot that shows no picture: the placeholder of a held-back image,
// the ring of one loading and the icon of one that failed.

#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace qp {

// The look of a blocked image by its declared size: nothing for a tracking pixel, a small box in
// the line below 64 wide, else a box as wide as declared (or as its box allows) and 48 to 160
// high.
struct BlockedImageBox {
  enum class Kind { nothing, inlineBox, box };
  Kind kind = Kind::nothing;
  int width = 0;
  int height = 0;
  int iconSize = 0;
  bool fullWidth = false;  // follows the width of the box it stands in
};
BlockedImageBox blockedImagePlaceholder(std::optional<double> width, std::optional<double> height,
                                        int availableWidth);

// The loading ring and the broken-image icon are this size.
inline constexpr int kImageStatusSize = 20;

// The drawing of a blocked image in `rect`: muted rounded box, image icon and up to two lines of
// alt text; a small one is only the icon.
void paintBlockedImage(QPainter& painter, const QRectF& rect, const BlockedImageBox& box,
                       const QString& alt);
// The 20 px ring of a loading image, filled to `fraction` when it is known.
void paintImageProgress(QPainter& painter, const QRectF& rect, std::optional<double> fraction);
// The muted broken-image icon of an image that could not be loaded.
void paintImageError(QPainter& painter, const QRectF& rect);

}  // namespace qp
