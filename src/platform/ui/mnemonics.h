#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QString>

namespace qp::ui {

// Buttons and menu entries read "&" as a mnemonic ("Test & save" would show "Test _save", "R&D"
// would show "RD" and take Alt+D): this escapes a text so that it is shown as written and takes
// no key.
inline QString literalMnemonic(const QString& text) {
  return QString(text).replace(u'&', QStringLiteral("&&"));
}

// Every text of ours or the server's goes on a button or a menu entry through these.
inline void setLiteralText(QAbstractButton* button, const QString& text) {
  button->setText(literalMnemonic(text));
}
inline void setLiteralText(QAction* action, const QString& text) {
  action->setText(literalMnemonic(text));
}

// What a button or entry shows of its text: "&&" shows one "&", a lone one is eaten.
inline QString shownText(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'&')
      shown += text[i];
    else if (i + 1 < text.size() && text[i + 1] == u'&')
      shown += text[++i];
  }
  return shown;
}

// The text as written that setLiteralText was given.
inline QString literalText(const QAbstractButton* button) {
  return shownText(button->text());
}

}  // namespace qp::ui
