/*
 * Answers layout questions for a widget from its top-level window's width, not its own.
 */
#include "core/theme/breakpoints.h"

#include <QWidget>

namespace qp {
namespace {

int windowWidth(const QWidget* widget) {
  // Without a widget the width 0 gives the narrow touch layout.
  if (!widget) return 0;
  return widget->window()->width();
}

}  // namespace

bool isWideLayout(const QWidget* widget) {
  return isWideLayout(windowWidth(widget));
}

bool isThreePaneLayout(const QWidget* widget) {
  return isThreePaneLayout(windowWidth(widget));
}

bool usesTouchInteraction(const QWidget* widget) {
  return !isWideLayout(widget);
}

}  // namespace qp
