#pragma once

namespace qp::ui {

// A drop-down, slider or spin box inside a scrolling page takes the wheel only while it has the
// keyboard focus; otherwise the wheel scrolls the page, so ordinary scrolling never changes a
// value under the pointer. A wheel no longer gives these controls the focus either.
class WheelGuard {
 public:
  // For the whole application (once; later calls do nothing). Controls polished before this
  // keep Qt's way.
  static void install();
};

}  // namespace qp::ui
