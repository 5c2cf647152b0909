#pragma once

#include <QString>

class QImage;
class QWidget;

namespace qp::test {

// Writes a PNG of the widget into the build's test-output folder ($QP_TEST_OUTPUT/screenshots)
// so anyone can look at a screen; answers the file's path, or an empty text when it failed.
QString writeScreenshot(QWidget* widget, const QString& name);
// The same for a picture made up of several grabs (a page with its open menu).
QString writeScreenshot(const QImage& image, const QString& name);

}  // namespace qp::test
