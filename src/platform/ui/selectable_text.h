#pragma once

// Text a reader can select and copy without editing it (a mail body, a header's address):
// Ctrl+A selects that text and not what the window binds the key to, and Space keeps its
// reading meaning there, so Return is never turned into it.

#include <QVariant>
#include <QWidget>

namespace qp::ui {

inline constexpr char kSelectableText[] = "qpSelectableText";

inline void markSelectableText(QWidget* widget, bool selectable = true) {
  widget->setProperty(kSelectableText, selectable);
}

inline bool isSelectableText(const QWidget* widget) {
  return widget && widget->property(kSelectableText).toBool();
}

}  // namespace qp::ui
