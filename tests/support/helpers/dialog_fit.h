#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <string>
#include <vector>

namespace qp::test {

// Runs the layout requests a change left behind: each hop up the widget tree (a text, its
// box, the dialog's column, the card) is posted anew by the one below.
inline void settleLayouts() {
  for (int i = 0; i < 10; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// What of a dialog card's texts and fields is cut or drawn over: every shown text stands wholly
// inside the card at the height its width needs, every field at its full height, and no text
// lies over a field beside it. Empty when everything fits.
inline std::vector<std::string> dialogFitProblems(QWidget* card) {
  settleLayouts();
  std::vector<std::string> problems;
  const QRect inside = card->rect();
  const auto name = [](const QWidget* w) {
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                      : w->objectName())
        .toStdString();
  };
  const auto boxOf = [card](const QWidget* w) {
    return QRect(w->mapTo(card, QPoint()), w->size());
  };
  std::vector<QWidget*> texts;
  std::vector<QWidget*> fields;
  for (QWidget* w : card->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(card) || w->size().isEmpty()) continue;
    if (qobject_cast<QLineEdit*>(w)) {
      fields.push_back(w);
    } else if (w->hasHeightForWidth() && w->findChildren<QWidget*>().isEmpty()) {
      texts.push_back(w);  // a wrapping text
    }
  }
  for (QWidget* t : texts) {
    if (!inside.contains(boxOf(t)))
      problems.push_back(name(t) + " stands outside the card");
    if (t->height() < t->heightForWidth(t->width()))
      problems.push_back(name(t) + " is cut: " + std::to_string(t->height()) + " of " +
                         std::to_string(t->heightForWidth(t->width())) + " px");
  }
  for (QWidget* f : fields) {
    const int full = std::max(f->sizeHint().height(), f->minimumHeight());
    if (f->height() < full)
      problems.push_back(name(f) + " is squeezed: " + std::to_string(f->height()) + " of " +
                         std::to_string(full) + " px");
    if (!inside.contains(boxOf(f))) problems.push_back(name(f) + " stands outside the card");
    for (QWidget* t : texts)
      if (!f->isAncestorOf(t) && boxOf(t).intersects(boxOf(f)))
        problems.push_back(name(t) + " lies over " + name(f));
  }
  return problems;
}

// The texts of buttons and menu entries under `root` in which Qt would eat an "&".
inline std::vector<std::string> eatenAmpersands(const QWidget* root) {
  std::vector<std::string> found;
  const auto eats = [](const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] != u'&') continue;
      if (i + 1 < text.size() && text[i + 1] == u'&')
        ++i;
      else
        return true;
    }
    return false;
  };
  QList<const QWidget*> widgets{root};
  for (const QWidget* w : root->findChildren<QWidget*>()) widgets.append(w);
  for (const QWidget* w : widgets) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
      if (eats(button->text())) found.push_back(button->text().toStdString());
    for (const QAction* action : w->actions())
      if (eats(action->text())) found.push_back(action->text().toStdString());
  }
  return found;
}

}  // namespace qp::test
