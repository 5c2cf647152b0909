/*
 * Sizes and paints what an image slot shows while it has no picture. For a held-back image,
 * blockedImagePlaceholder() turns the declared size into a box, and paintBlockedImage() draws by
 * that box's kind, fitted to the rectangle it is given. The loading ring and the error icon need
 * no such box and shrink with a small rectangle. The functions keep no state between calls, and
 * those that change the painter's settings restore them.
 */
#include "features/message/body/image_placeholders.h"

#include "core/theme/quillpost_theme.h"
#include "features/message/body/html_prepass.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace qp {

namespace {

// Whatever the window's theme, a body is drawn in the light one.
const ui::Theme& placeholderTheme() { return QuillpostTheme::light(); }

// Asks for the pixmap at the device's pixel ratio, so the icon stays sharp on a scaled screen; a
// painter without a device counts as ratio 1.
QPixmap iconAt(QPainter& painter, ui::Icon icon, int size, const QColor& color) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  return ui::Icons::pixmap(icon, size, color, ratio);
}

}  // namespace

BlockedImageBox blockedImagePlaceholder(std::optional<double> width, std::optional<double> height,
                                        int availableWidth) {
  BlockedImageBox box;
  if (isTrackingPixel(width, height)) return box;
  if (width && *width < kInlinePlaceholderBelow) {
    box.kind = BlockedImageBox::Kind::inlineBox;
    box.width = qRound(*width);
    // Without a declared height the box is square: a width of 33 gives 33 x 33 and an icon of 23
    // (23.1 cut down).
    box.height = qRound(std::min(height.value_or(*width), kMaxLength));
    box.iconSize = static_cast<int>(0.7 * std::min(box.width, box.height));
    return box;
  }
  box.kind = BlockedImageBox::Kind::box;
  const int available = std::max(availableWidth, 1);
  // A declared width that does not fit counts as full width too: with 600 available, 800 gives a
  // full-width box of 600, while 300 stays 300 and does not follow its surroundings.
  box.fullWidth = !width || *width >= available;
  box.width = width ? std::min(qRound(*width), available) : available;
  // A declared height of 20 becomes 48, 400 becomes 160, and none at all gives 64.
  box.height = height ? std::clamp(qRound(*height), 48, 160) : 64;
  box.iconSize = kImageStatusSize;
  return box;
}

void paintBlockedImage(QPainter& p, const QRectF& rect, const BlockedImageBox& box,
                       const QString& alt) {
  if (box.kind == BlockedImageBox::Kind::nothing || rect.isEmpty()) return;
  const ui::Theme& theme = placeholderTheme();
  const QColor muted = theme.colors.onSurfaceVariant;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Intersecting keeps the clip the caller has already set, and nothing drawn below can leave the
  // slot.
  p.setClipRect(rect, Qt::IntersectClip);
  if (box.kind == BlockedImageBox::Kind::inlineBox) {
    // Measured from the rectangle really drawn in, not from box.iconSize, and at least 1 so a
    // pixmap of size 0 is not asked for.
    const int icon = std::max(1, static_cast<int>(0.7 * std::min(rect.width(), rect.height())));
    p.drawPixmap(QPointF(rect.x() + (rect.width() - icon) / 2, rect.y() + (rect.height() - icon) / 2),
                 iconAt(p, ui::Icon::Image, icon, muted));
    p.restore();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(rect, 8, 8);
  p.fillPath(path, theme.colors.surfaceContainerHighest);
  const int iconSize = std::min<int>(box.iconSize, static_cast<int>(rect.width()));
  const QString text = alt.trimmed();
  const QFont font = theme.text.bodySmall.font;
  const QFontMetricsF metrics(font);
  // Leaves 8 px free on each side; a box 24 px wide or less therefore shows no text.
  const qreal textWidth = rect.width() - 16.0;
  const bool withText = !text.isEmpty() && textWidth > 8;
  // With a 48 px box, a 20 px icon and 15 px lines this is min(30, 16) = 16, which puts the icon 4
  // px from the top. A very low box can make it zero or less, and the text is then skipped.
  const qreal textHeight =
      withText ? std::min(2 * metrics.lineSpacing(), rect.height() - iconSize - 12.0) : 0;
  const qreal top = rect.y() + (rect.height() - iconSize - (withText ? 4 + textHeight : 0)) / 2;
  p.drawPixmap(QPointF(rect.x() + (rect.width() - iconSize) / 2, top),
               iconAt(p, ui::Icon::Image, iconSize, muted));
  if (withText && textHeight > 0) {
    // At most two lines, the last cut with an ellipsis.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (int n = 0; n < 2; ++n) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(textWidth);
      // The first line is also the last when it holds the whole text. The last line takes
      // everything from its start on, so that eliding shows that text was cut.
      const bool last = n == 1 || line.textStart() + line.textLength() >= text.size();
      lines.append(last ? metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, textWidth)
                        : text.mid(line.textStart(), line.textLength()));
      if (last) break;
    }
    layout.endLayout();
    p.setFont(font);
    p.setPen(muted);
    qreal y = top + iconSize + 4;
    for (const QString& line : lines) {
      // A line that would not fit whole is left out: in the 48 px example the first ends at 43,
      // and a second would end at 58.
      if (y + metrics.lineSpacing() > rect.bottom()) break;
      p.drawText(QRectF(rect.x() + 8, y, textWidth, metrics.lineSpacing()),
                 Qt::AlignHCenter | Qt::AlignTop, line.trimmed());
      y += metrics.lineSpacing();
    }
  }
  p.restore();
}

void paintImageProgress(QPainter& p, const QRectF& rect, std::optional<double> fraction) {
  const ui::Theme& theme = placeholderTheme();
  // The ring is inset by 2 px below, so its 2 px pen stays within this side.
  const qreal side = std::min<qreal>({rect.width(), rect.height(), kImageStatusSize});
  // In the middle of the room the image keeps while it loads.
  const QRectF ring(rect.center().x() - side / 2 + 2, rect.center().y() - side / 2 + 2, side - 4,
                    side - 4);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ui::withAlpha(theme.colors.primary, 0.24), 2));
  p.drawEllipse(ring);
  p.setPen(QPen(theme.colors.primary, 2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree: the arc starts at twelve o'clock, and the negative
  // span runs clockwise, -2880 for one half. An unknown fraction shows a quarter, and the lower
  // bound keeps a short arc visible at 0.
  p.drawArc(ring, 90 * 16,
            -static_cast<int>(360 * 16 * std::clamp(fraction.value_or(0.25), 0.02, 1.0)));
  p.restore();
}

void paintImageError(QPainter& p, const QRectF& rect) {
  const int side = static_cast<int>(std::min<qreal>({rect.width(), rect.height(), kImageStatusSize}));
  // An empty rectangle draws nothing.
  if (side <= 0) return;
  p.drawPixmap(rect.topLeft(), iconAt(p, ui::Icon::BrokenImage, side,
                                      placeholderTheme().colors.onSurfaceVariant));
}

}  // namespace qp
