#pragma once

// A wheel turn as the window system delivers one: to the widget under the pointer, handed on to
// its parents while none takes it, and giving the focus to a control that takes it by wheel.

#include <QPoint>

class QWidget;

namespace qp::test {

// `notches` down (negative: up) with the pointer at `at` of `over` (its centre by default).
void turnWheel(QWidget* over, int notches, QPoint at = QPoint(-1, -1));

}  // namespace qp::test
