#pragma once

// Walking a screen with Tab as a keyboard user does, and comparing the way with what the screen
// shows: top to bottom, and along a line from the start of the reading direction.

#include <QApplication>
#include <QList>
#include <QString>
#include <QTest>
#include <QWidget>

namespace qp::test {

// The controls Tab reaches from `start` (itself first) up to and with `last`, or `limit` of them.
inline QList<QWidget*> tabWalk(QWidget* start, const QWidget* last, int limit = 60) {
  QList<QWidget*> reached;
  start->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < limit; ++i) {
    QWidget* now = QApplication::focusWidget();
    if (!now || reached.contains(now)) break;
    reached << now;
    if (now == last) break;
    QTest::keyClick(now, Qt::Key_Tab);
  }
  return reached;
}

inline QString describe(const QWidget* w) {
  const QString name = w->objectName().isEmpty() ? w->accessibleName() : w->objectName();
  return QString::fromLatin1(w->metaObject()->className()) + u' ' + name;
}

// Where the way leaves the screen's reading order, or a stop that cannot be seen: empty when it
// goes from top to bottom and, within a line, from left to right (right to left in a
// right-to-left layout).
inline QStringList outOfOrder(const QList<QWidget*>& way) {
  QStringList faults;
  QRect before;
  for (const QWidget* w : way) {
    const QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    if (!w->isVisible() || r.width() <= 1 || r.height() <= 1)
      faults << u"invisible stop: "_qs + describe(w);
    // A control inside the one before (a card's switch) comes after it.
    if (!before.isNull() && !before.contains(r)) {
      const bool sameLine = r.top() < before.bottom() && before.top() < r.bottom();
      const bool rtl = w->layoutDirection() == Qt::RightToLeft;
      const bool onward = sameLine ? (rtl ? r.right() <= before.left() + 1
                                          : r.left() >= before.right() - 1)
                                   : r.top() >= before.top();
      if (!onward) faults << u"back up to "_qs + describe(w);
    }
    before = r;
  }
  return faults;
}

}  // namespace qp::test
