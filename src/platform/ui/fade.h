#pragma once

#include <chrono>

class QWidget;

namespace qp::ui {

// Fades a snapshot of what `area` shows now over whatever it shows next, linearly in
// `duration`; the caller changes the area at once, nothing waits for the fade. The snapshot
// lets the pointer through and removes itself at the end. Does nothing for an area not on
// screen.
void crossFade(QWidget* area, std::chrono::milliseconds duration);

// Fades `widget` in from transparent, linearly in `duration`.
void fadeIn(QWidget* widget, std::chrono::milliseconds duration);

}  // namespace qp::ui
