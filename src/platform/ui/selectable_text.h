#pragma once

// Text a reader can select and copy without editing it (a mail body, a header's address):
// Ctrl+A selects that text and not what the window binds the key to, and Space keeps its
// reading meaning there, so Return is never turned into it.

#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <utility>

namespace qp::ui {

inline constexpr char kSelectableText[] = "qpSelectableText";

inline void markSelectableText(QWidget* widget, bool selectable = true) {
  widget->setProperty(kSelectableText, selectable);
}

inline bool isSelectableText(const QWidget* widget) {
  return widget && widget->property(kSelectableText).toBool();
}

// The e-mail address that character `at` of the text belongs to, as [start, end), or none: a
// double click selects all of it, not the word between its dots.
std::optional<std::pair<qsizetype, qsizetype>> mailAddressAt(const QString& text, qsizetype at);

}  // namespace qp::ui
