#pragma once

#include <QString>

namespace qp::ui {

// Buttons and menu entries read "&" as a mnemonic ("R&D" would show "RD" and take Alt+D): this
// escapes server or user text so that it is shown as written and takes no key.
inline QString literalMnemonic(const QString& text) {
  return QString(text).replace(u'&', QStringLiteral("&&"));
}

}  // namespace qp::ui
