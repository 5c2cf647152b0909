#pragma once

#include <QAccessible>

#include <functional>

class QWidget;

namespace qp::ui {

// Gives a painted widget the role screen readers announce it with (static text, heading,
// image); its accessible name is what they read.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Makes the widget one node for screen readers: the texts inside it are read only as its own
// name, and only the controls inside it (what takes the keyboard focus) stay nodes of their own.
// Call after setAccessibleRole when the widget has a role of its own.
void mergeAccessibleTexts(QWidget* widget);

// Tells screen readers about a change that must be announced now (an error, a snack bar).
void announce(QWidget* widget);
// Sees every announcement, also when no screen reader listens (tests count them with it).
void setAnnouncementObserver(std::function<void(QWidget*)> observer);

}  // namespace qp::ui
