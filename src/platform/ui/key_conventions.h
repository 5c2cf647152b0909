#pragma once

namespace qp::ui {

// The keyboard's ways for every control of the application, so no control needs its own:
// - Return and the number pad's Enter press a focused button, chip or card as Space does. What
//   takes Return for itself keeps it: text fields, drop-downs, lists, menus, a dialog's push
//   buttons (Qt presses those), and a control that does not act on Space.
// - Tab and Shift+Tab leave a multi-line text field instead of typing a tab.
class KeyConventions {
 public:
  // For the whole application (once; later calls do nothing). Text fields polished before this
  // keep Qt's way.
  static void install();
};

}  // namespace qp::ui
