#pragma once

// One piece of laid-out text of an HTML body: a word or a space, where the layout put it.

#include <QFont>
#include <QRectF>
#include <QString>

namespace qp {

struct TextRun {
  QString text;
  QRectF rect;  // in document coordinates
  QFont font;
  int link = -1;  // the index of the link it lies in, or -1
};

}  // namespace qp
