#pragma once

// What the account pages add to the shared page frame.

#include "core/widgets/page_frame.h"
#include "platform/ui/icons.h"

#include <QPushButton>

namespace qp {

// A busy button keeps its label and shows a small progress in place of its icon; disabled.
void showProgressForIcon(QPushButton* button);
// The same on a button that stays; not busy, it has its icon again (the app's icon before a
// label), and its enabled state is left to the caller.
void setProgressForIcon(QPushButton* button, bool busy, ui::Icon icon, const ui::ThemeColor& color);

}  // namespace qp
