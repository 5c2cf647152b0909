/*
 * Saves a widget's grab or a ready image as a PNG, both overloads taking their path from one
 * helper that creates the folder when needed.
 */
#include "helpers/screenshot.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace qp::test {

namespace {

QString screenshotPath(const QString& name) {
  QString root = qEnvironmentVariable("QP_TEST_OUTPUT");
  // The folder set at build time serves when the variable is unset or empty.
  if (root.isEmpty()) root = QStringLiteral(QP_TEST_OUTPUT_DIR);
  QDir dir(root);
  if (!dir.mkpath(QStringLiteral("screenshots"))) return {};
  return dir.filePath(QStringLiteral("screenshots/") + name + QStringLiteral(".png"));
}

}  // namespace

QString writeScreenshot(QWidget* widget, const QString& name) {
  const QString path = screenshotPath(name);
  if (path.isEmpty()) return {};
  // Applies the style to a widget that was never shown.
  widget->ensurePolished();
  if (!widget->grab().save(path, "PNG")) return {};
  return path;
}

QString writeScreenshot(const QImage& image, const QString& name) {
  const QString path = screenshotPath(name);
  if (path.isEmpty() || !image.save(path, "PNG")) return {};
  return path;
}

}  // namespace qp::test
