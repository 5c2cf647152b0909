#include "platform/ui/icons.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtDebug>
#include <QtMath>

#include <cmath>

namespace qp::ui {
namespace {

struct FontState {
  bool tried = false;
  QString family;
};

FontState& state() {
  static FontState s;
  return s;
}

QStringList candidatePaths() {
  QStringList paths;
  const QString own = QCoreApplication::applicationDirPath();
  if (!own.isEmpty())
    paths << QDir(own).filePath(QStringLiteral("fonts/MaterialIcons-Regular.ttf"));
  paths << QStringLiteral(
      "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
  return paths;
}

// The drawn outlines stand on the glyphs' 24-unit grid with lines 2 units wide, as the outlined
// icons of Material do. Each is one path of nested contours, filled even-odd: written out rather
// than cut with QPainterPath's set operations, which flatten the curves into corners.

// The flag of the filled glyph as an outline.
const QPainterPath& flagOutline() {
  static const QPainterPath path = [] {
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.moveTo(14, 4);
    p.lineTo(5, 4);
    p.lineTo(5, 21);
    p.lineTo(7, 21);
    p.lineTo(7, 14);
    p.lineTo(12.6, 14);
    p.lineTo(13, 16);
    p.lineTo(20, 16);
    p.lineTo(20, 6);
    p.lineTo(14.4, 6);
    p.closeSubpath();
    p.moveTo(12.36, 6);
    p.lineTo(12.76, 8);
    p.lineTo(18, 8);
    p.lineTo(18, 14);
    p.lineTo(14.64, 14);
    p.lineTo(14.24, 12);
    p.lineTo(7, 12);
    p.lineTo(7, 6);
    p.closeSubpath();
    return p;
  }();
  return path;
}

// The filled pin's outer edge with its head cut out, so only the needle stays solid.
const QPainterPath& pushPinOutline() {
  static const QPainterPath path = [] {
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.moveTo(17, 2);
    p.lineTo(7, 2);
    p.cubicTo(6.45, 2, 6, 2.45, 6, 3);
    p.cubicTo(6, 3.55, 6.45, 4, 7, 4);
    p.lineTo(8, 4);
    p.lineTo(8, 9);
    p.cubicTo(8, 10.66, 6.66, 12, 5, 12);
    p.lineTo(5, 14);
    p.lineTo(10.97, 14);
    p.lineTo(10.97, 21);
    p.lineTo(11.97, 22);
    p.lineTo(12.97, 21);
    p.lineTo(12.97, 14);
    p.lineTo(19, 14);
    p.lineTo(19, 12);
    p.cubicTo(17.34, 12, 16, 10.66, 16, 9);
    p.lineTo(16, 4);
    p.lineTo(17, 4);
    p.cubicTo(17.55, 4, 18, 3.55, 18, 3);
    p.cubicTo(18, 2.45, 17.55, 2, 17, 2);
    p.closeSubpath();
    p.moveTo(14, 4);
    p.lineTo(14, 9);
    p.cubicTo(14, 10.12, 14.37, 11.16, 15, 12);
    p.lineTo(9, 12);
    p.cubicTo(9.65, 11.14, 10, 10.1, 10, 9);
    p.lineTo(10, 4);
    p.closeSubpath();
    return p;
  }();
  return path;
}

// The tray's frame, and its front as a line that dips around the notch of the filled glyph.
const QPainterPath& inboxOutline() {
  static const QPainterPath path = [] {
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.addRoundedRect(3, 3, 18, 18, 2, 2);
    p.moveTo(5, 5);
    p.lineTo(19, 5);
    p.lineTo(19, 13);
    p.lineTo(14.5, 13);
    p.arcTo(9.5, 10.5, 5, 5, 0, -180);
    p.lineTo(5, 13);
    p.closeSubpath();
    // Below the front, passing under the dip.
    const qreal reach = std::sqrt(4.5 * 4.5 - 2.0 * 2.0);
    const qreal angle = qRadiansToDegrees(std::asin(2.0 / 4.5));
    p.moveTo(5, 15);
    p.lineTo(12 - reach, 15);
    p.arcTo(7.5, 8.5, 9, 9, 180 + angle, 180 - 2 * angle);
    p.lineTo(19, 15);
    p.lineTo(19, 19);
    p.lineTo(5, 19);
    p.closeSubpath();
    return p;
  }();
  return path;
}

// The open envelope: its edge, the flap standing open and the fold of the front below it.
const QPainterPath& draftsOutline() {
  static const QPainterPath path = [] {
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.moveTo(12, 1);
    p.lineTo(21, 6.25);
    p.quadTo(22, 6.85, 22, 8);
    p.lineTo(22, 18);
    p.quadTo(22, 20, 20, 20);
    p.lineTo(4, 20);
    p.quadTo(2, 20, 2, 18);
    p.lineTo(2, 8);
    p.quadTo(2, 6.85, 3, 6.25);
    p.closeSubpath();
    p.addPolygon(QPolygonF{{12, 3.3}, {20, 8}, {12, 13}, {4, 8}});
    p.closeSubpath();
    p.addPolygon(QPolygonF{{4, 10.35}, {12, 15.35}, {20, 10.35}, {20, 18}, {4, 18}});
    p.closeSubpath();
    return p;
  }();
  return path;
}

// The filled dart with its two wings hollow, 2 units inside their edges.
const QPainterPath& sendOutline() {
  static const QPainterPath path = [] {
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.addPolygon(QPolygonF{{2, 3}, {23, 12}, {2, 21}, {2, 14}, {17, 12}, {2, 10}});
    p.closeSubpath();
    p.addPolygon(QPolygonF{{4, 6.05}, {11.5, 9.25}, {4, 8.25}});
    p.closeSubpath();
    p.addPolygon(QPolygonF{{4, 15.75}, {11.5, 14.75}, {4, 17.95}});
    p.closeSubpath();
    return p;
  }();
  return path;
}

// The box with its lid, hollow, and the arrow into it kept solid and a little smaller.
const QPainterPath& archiveOutline() {
  static const QPainterPath path = [] {
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.moveTo(6, 3);
    p.lineTo(18, 3);
    p.quadTo(18.7, 3, 19.15, 3.55);
    p.lineTo(20.55, 5.25);
    p.quadTo(21, 5.8, 21, 6.5);
    p.lineTo(21, 19);
    p.quadTo(21, 21, 19, 21);
    p.lineTo(5, 21);
    p.quadTo(3, 21, 3, 19);
    p.lineTo(3, 6.5);
    p.quadTo(3, 5.8, 3.45, 5.25);
    p.lineTo(4.85, 3.55);
    p.quadTo(5.3, 3, 6, 3);
    p.closeSubpath();
    p.addPolygon(QPolygonF{{6.3, 5}, {17.7, 5}, {18.5, 6}, {5.5, 6}});  // under the lid
    p.closeSubpath();
    p.addRect(5, 8, 14, 11);
    p.addPolygon(QPolygonF{
        {10.75, 10}, {13.25, 10}, {13.25, 13}, {16.25, 13}, {12, 17.25}, {7.75, 13}, {10.75, 13}});
    p.closeSubpath();
    return p;
  }();
  return path;
}

// Two trays: the upper as the filled glyph's, a little lower, and the lower one hollow, its
// front dipping around the notch. The font's lower tray is too flat for a line around both.
const QPainterPath& allInboxesOutline() {
  static const QPainterPath path = [] {
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.addRoundedRect(3, 3, 18, 9, 2, 2);
    p.moveTo(5, 5);
    p.lineTo(19, 5);
    p.lineTo(19, 9);
    p.lineTo(14, 9);
    p.arcTo(10, 7, 4, 4, 0, -180);
    p.lineTo(5, 9);
    p.closeSubpath();
    p.moveTo(3, 14);
    p.lineTo(10, 14);
    p.arcTo(10, 12, 4, 4, 180, 180);
    p.lineTo(21, 14);
    p.lineTo(21, 19);
    p.quadTo(21, 21, 19, 21);
    p.lineTo(5, 21);
    p.quadTo(3, 21, 3, 19);
    p.closeSubpath();
    const qreal reach = std::sqrt(4.0 * 4.0 - 2.0 * 2.0);
    p.moveTo(5, 16);
    p.lineTo(12 - reach, 16);
    p.arcTo(8, 10, 8, 8, 210, 120);
    p.lineTo(19, 16);
    p.lineTo(19, 19);
    p.lineTo(5, 19);
    p.closeSubpath();
    return p;
  }();
  return path;
}

// The path of a drawn icon, none for a glyph of the font.
const QPainterPath* drawnPath(Icon icon) {
  switch (icon) {
    case Icon::PushPinOutline: return &pushPinOutline();
    case Icon::FlagOutline: return &flagOutline();
    case Icon::InboxOutline: return &inboxOutline();
    case Icon::DraftsOutline: return &draftsOutline();
    case Icon::SendOutline: return &sendOutline();
    case Icon::ArchiveOutline: return &archiveOutline();
    case Icon::AllInboxesOutline: return &allInboxesOutline();
    default: return nullptr;
  }
}

// Draws the glyph on demand, so the colour is the theme's at the moment of drawing. A leading
// glyph stands at the start of a box wider than it, leaving the rest clear.
class ThemeIconEngine final : public QIconEngine {
 public:
  ThemeIconEngine(Icon icon, int size, ThemeColor color, bool leading = false)
      : icon_(icon), size_(size), color_(std::move(color)), leading_(leading) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = std::min(rect.width(), rect.height());
    const QRect box(glyphX(rect.x(), rect.width(), side), rect.y() + (rect.height() - side) / 2,
                    side, side);
    painter->drawPixmap(box, Icons::pixmap(icon_, side, colorFor(mode), ratio));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    const int side = std::min(size.width(), size.height());
    QPixmap glyph = Icons::pixmap(icon_, side, colorFor(mode), scale);
    if (!leading_ || size.width() <= side) return glyph;
    QPixmap box(QSize(size.width(), side) * scale);
    box.setDevicePixelRatio(scale);
    box.fill(Qt::transparent);
    QPainter p(&box);
    p.drawPixmap(glyphX(0, size.width(), side), 0, glyph);
    return box;
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min({size.width(), size.height(), size_});
    return {leading_ ? std::max(side, size.width() - (size.height() - side)) : side, side};
  }
  QIconEngine* clone() const override {
    return new ThemeIconEngine(icon_, size_, color_, leading_);
  }
  QString key() const override { return QStringLiteral("qpThemeIcon"); }

 private:
  QColor colorFor(QIcon::Mode mode) const {
    const QColor c = color_.resolve();
    return mode == QIcon::Disabled ? withAlpha(c, 0.38 * c.alphaF()) : c;
  }
  int glyphX(int left, int width, int side) const {
    if (!leading_) return left + (width - side) / 2;
    return QGuiApplication::isRightToLeft() ? left + width - side : left;
  }
  Icon icon_;
  int size_;
  ThemeColor color_;
  bool leading_;
};

// What Qt's styles draw between a push button's icon and its label (its size hint counts 4, so
// the label keeps 2 px more room after it than the icon before).
constexpr int kQtIconSpacing = 2;

}  // namespace

bool Icons::ensureLoaded() {
  FontState& s = state();
  if (s.tried) return !s.family.isEmpty();
  s.tried = true;
  for (const QString& path : candidatePaths()) {
    if (!QFile::exists(path)) continue;
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (id >= 0 && !families.isEmpty()) {
      s.family = families.first();
      return true;
    }
  }
  qWarning() << "Quillpost: icon font not found (icons are drawn empty)";
  return false;
}

bool Icons::available() {
  return ensureLoaded();
}

QString Icons::family() {
  ensureLoaded();
  return state().family;
}

QPixmap Icons::pixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio) {
  QPixmap pm(QSize(size, size) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(Qt::transparent);
  if (const QPainterPath* path = drawnPath(icon)) {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    p.fillPath(*path, color);
    return pm;
  }
  if (icon == Icon::None || !ensureLoaded()) return pm;
  QFont font(state().family);
  font.setPixelSize(size);
  font.setStyleStrategy(QFont::NoFontMerging);
  QPainter p(&pm);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font);
  p.setPen(color);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph(icon));
  return pm;
}

QIcon Icons::icon(Icon icon, int size, const QColor& color) {
  QIcon result;
  result.addPixmap(pixmap(icon, size, color, 1.0));
  result.addPixmap(pixmap(icon, size, color, 2.0));
  return result;
}

QIcon Icons::icon(Icon icon, int size, const ThemeColor& color) {
  return QIcon(new ThemeIconEngine(icon, size, color));
}

void setButtonIcon(QAbstractButton* button, Icon icon, int size, const ThemeColor& color) {
  // The clear end of the icon makes up the rest of the gap, and the button's size counts it.
  button->setIcon(QIcon(new ThemeIconEngine(icon, size, color, true)));
  button->setIconSize({size + kButtonIconGap - kQtIconSpacing, size});
}

IconView::IconView(Icon icon, int size, ThemeColor color, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(std::move(color)) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(Icon icon) {
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void IconView::setColor(const ThemeColor& color) {
  color_ = color;
  update();
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect box(0, 0, size_, size_);
  box.moveCenter(contentsRect().center());
  p.drawPixmap(box, Icons::pixmap(icon_, size_, color_.resolve(), devicePixelRatioF()));
}

}  // namespace qp::ui
