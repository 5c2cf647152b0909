#include "helpers/screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace qp::test {

QString writeScreenshot(QWidget* widget, const QString& name) {
  QString root = qEnvironmentVariable("QP_TEST_OUTPUT");
  if (root.isEmpty()) root = QStringLiteral(QP_TEST_OUTPUT_DIR);
  QDir dir(root);
  if (!dir.mkpath(QStringLiteral("screenshots"))) return {};
  const QString path = dir.filePath(QStringLiteral("screenshots/") + name + QStringLiteral(".png"));
  widget->ensurePolished();
  if (!widget->grab().save(path, "PNG")) return {};
  return path;
}

}  // namespace qp::test
