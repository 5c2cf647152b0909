#pragma once

class QWidget;

namespace qp::nav {

// The standard page transition: a 200 ms fade. Only what is seen changes; the stack is already
// in its new state, so nothing waits for the animation.
void fadeIn(QWidget* page);
// Fades a snapshot of what `area` shows now over whatever it shows next.
void fadeOut(QWidget* area);

}  // namespace qp::nav
