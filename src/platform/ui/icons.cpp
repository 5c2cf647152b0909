#include "platform/ui/icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QtDebug>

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

}  // namespace qp::ui
