#pragma once

#include <QAccessible>

class QWidget;

namespace qp::ui {

// Gives a painted widget the role screen readers announce it with (static text, heading,
// image); its accessible name is what they read.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Tells screen readers about a change that must be announced now (an error, a snack bar).
void announce(QWidget* widget);

}  // namespace qp::ui
