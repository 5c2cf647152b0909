#include "platform/ui/focus_keeper.h"

#include <QApplication>
#include <QGridLayout>
#include <QLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp::ui {
namespace {

bool isTabStop(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

void layoutWidgets(QLayout* layout, QList<QWidget*>& out) {
  const auto take = [&out](QLayoutItem* item) {
    if (!item) return;
    if (QWidget* w = item->widget())
      out << w;
    else if (QLayout* inner = item->layout())
      layoutWidgets(inner, out);
  };
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    // A grid keeps its items in the order they were added, not in its rows.
    struct Cell {
      int row, column, index;
    };
    QList<Cell> cells;
    for (int i = 0; i < grid->count(); ++i) {
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      cells << Cell{row, column, i};
    }
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (const Cell& cell : cells) take(grid->itemAt(cell.index));
    return;
  }
  for (int i = 0; i < layout->count(); ++i) take(layout->itemAt(i));
}

// The child widgets in their layout's order; those outside any layout follow as made.
QList<QWidget*> childrenInOrder(QWidget* parent) {
  QList<QWidget*> laid;
  if (parent->layout()) layoutWidgets(parent->layout(), laid);
  QList<QWidget*> ordered;
  for (QWidget* w : std::as_const(laid))
    if (w->parentWidget() == parent && !ordered.contains(w)) ordered << w;
  for (QObject* o : parent->children())
    if (o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (!w->isWindow() && !ordered.contains(w)) ordered << w;
    }
  return ordered;
}

void collect(QWidget* parent, const QWidget* root, QList<QWidget*>& out) {
  for (QWidget* w : childrenInOrder(parent)) {
    if (!w->isVisibleTo(root) || !w->isEnabled()) continue;
    if (isTabStop(w)) out << w;
    collect(w, root, out);
  }
}

QString keyOf(const QWidget* w) {
  const QVariant key = w->property("qpFocusKey");
  if (key.isValid()) return key.toString();
  if (!w->objectName().isEmpty()) return w->objectName();
  return u'#' + QString::fromLatin1(w->metaObject()->className());
}

// Where a control stands in the area: its key under the keys of its named ancestors.
QStringList placeOf(const QWidget* w, const QWidget* area) {
  QStringList place{keyOf(w)};
  for (const QWidget* p = w->parentWidget(); p && p != area; p = p->parentWidget()) {
    const QString key = keyOf(p);
    if (!key.startsWith(u'#')) place.prepend(key);
  }
  return place;
}

QString kindOf(const QWidget* w) {
  const QString type = QString::fromLatin1(w->metaObject()->className());
  return w->property("qpFocusKey").isValid() ? type : type + u':' + w->objectName();
}

bool within(const QWidget* w, const QList<QWidget*>& parts) {
  return std::any_of(parts.begin(), parts.end(), [w](const QWidget* part) {
    return part && (part == w || part->isAncestorOf(w));
  });
}

}  // namespace

QList<QWidget*> tabStops(QWidget* root) {
  QList<QWidget*> stops;
  if (root) collect(root, root, stops);
  return stops;
}

void orderTabsByLayout(QWidget* root) {
  const QList<QWidget*> stops = tabStops(root);
  if (stops.isEmpty()) return;
  QWidget* before = root->previousInFocusChain();
  while (before != root && (root->isAncestorOf(before) || !(before->focusPolicy() & Qt::TabFocus)))
    before = before->previousInFocusChain();
  qsizetype from = 0;
  if (before == root) before = stops[from++];  // nothing outside: the first stays first
  for (; from < stops.size(); ++from) {
    QWidget::setTabOrder(before, stops[from]);
    before = stops[from];
  }
}

FocusKeeper* FocusKeeper::of(const QWidget* inside) {
  for (const QWidget* w = inside; w; w = w->parentWidget())
    if (auto* keeper = w->findChild<FocusKeeper*>(QString(), Qt::FindDirectChildrenOnly))
      return keeper;
  return nullptr;
}

FocusKeeper::FocusKeeper(QWidget* area) : QObject(area), area_(area) {
  connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::focusChanged);
}

void FocusKeeper::note(QWidget* control) {
  around_.clear();
  const QList<QWidget*> stops = tabStops(area_);
  for (QWidget* w : stops) around_.append({w, placeOf(w, area_), kindOf(w)});
  at_ = stops.indexOf(control);
  if (at_ < 0) {
    around_.append({control, placeOf(control, area_), kindOf(control)});
    at_ = around_.size() - 1;
  }
}

void FocusKeeper::hold() {
  if (!area_) return;
  QWidget* now = area_->window()->focusWidget();  // also while another window is active
  if (now && now != area_ && area_->isAncestorOf(now) && now->isVisible() && now->isEnabled())
    note(now);
}

void FocusKeeper::park() {
  hold();
  QWidget* now = area_ ? area_->window()->focusWidget() : nullptr;
  if (now && area_->isAncestorOf(now)) area_->setFocus(Qt::OtherFocusReason);
}

bool FocusKeeper::waiting() const {
  QWidget* window = area_->window();
  QWidget* now = window->focusWidget();
  if (!now || now == window || now == area_) return true;
  return area_->isAncestorOf(now) && (!now->isVisible() || !now->isEnabled());
}

QWidget* FocusKeeper::find(const Spot& spot, const QList<QWidget*>& leaving) const {
  const QList<QWidget*> stops = tabStops(area_);
  if (spot.widget && stops.contains(spot.widget.data()) && !within(spot.widget, leaving))
    return spot.widget;
  for (QWidget* w : stops)
    if (!within(w, leaving) && placeOf(w, area_) == spot.place) return w;
  return nullptr;
}

bool FocusKeeper::busy(const Spot& spot, const QList<QWidget*>& leaving) const {
  const auto disabledHere = [&](const QWidget* w) {
    return w && area_->isAncestorOf(w) && !within(w, leaving) && w->isVisibleTo(area_) &&
           !w->isEnabled();
  };
  if (disabledHere(spot.widget)) return true;
  const QList<QWidget*> all = area_->findChildren<QWidget*>();
  return std::any_of(all.begin(), all.end(), [&](const QWidget* w) {
    return isTabStop(w) && disabledHere(w) && placeOf(w, area_) == spot.place;
  });
}

QWidget* FocusKeeper::heir(const QList<QWidget*>& leaving) const {
  if (at_ < 0 || at_ >= around_.size()) return nullptr;
  if (QWidget* same = find(around_[at_], leaving)) return same;
  // Still there and only disabled while its row works (a dialog open, a request on its way): a
  // rebuild meanwhile leaves it its focus, which the neighbour would otherwise keep for good.
  if (busy(around_[at_], leaving)) return nullptr;
  // The neighbours: those after it first (what moved up into its place), one of the same
  // kind first (the next row's button of that name).
  const QString& kind = around_[at_].kind;
  const auto search = [&](qsizetype from, qsizetype to, int step) -> QWidget* {
    for (bool sameKind : {true, false})
      for (qsizetype i = from; i != to; i += step)
        if (!sameKind || around_[i].kind == kind)
          if (QWidget* w = find(around_[i], leaving)) return w;
    return nullptr;
  };
  if (QWidget* after = search(at_ + 1, around_.size(), 1)) return after;
  if (QWidget* before = search(at_ - 1, -1, -1)) return before;
  for (QWidget* w : tabStops(area_))
    if (!within(w, leaving)) return w;
  return nullptr;
}

void FocusKeeper::restore(const QList<QWidget*>& leaving) {
  if (!area_ || !area_->isVisible()) return;
  QWidget* now = area_->window()->focusWidget();
  const bool onLeaving = now && within(now, leaving);
  if (!waiting() && !onLeaving) return;
  if (QWidget* target = heir(leaving)) {
    target->setFocus(Qt::OtherFocusReason);
    if (area_->window()->focusWidget() == target) note(target);
  } else if (onLeaving) {
    area_->setFocus(Qt::OtherFocusReason);  // nothing to go to: it waits, before Qt passes it on
  }
}

void FocusKeeper::replace(const QList<QWidget*>& leaving) {
  restore(leaving);  // before they hide, or Qt hands their focus down the Tab order first
  for (QWidget* gone : leaving) {
    if (!gone) continue;
    gone->hide();
    gone->deleteLater();
  }
}

void FocusKeeper::resume() {
  if (!area_ || !area_->isVisible() || at_ < 0) return;
  if (QWidget* target = heir({})) {
    target->setFocus(Qt::OtherFocusReason);
    if (area_->window()->focusWidget() == target) note(target);
  }
}

void FocusKeeper::focus(QWidget* control) {
  if (!control) return;
  control->setFocus(Qt::OtherFocusReason);
  if (area_ && area_->isAncestorOf(control)) note(control);
}

void FocusKeeper::focusChanged(QWidget* old, QWidget* now) {
  if (!area_ || !area_->isVisible()) return;
  const bool forced = old && old != area_ && area_->isAncestorOf(old) &&
                      (!old->isVisible() || !old->isEnabled());
  if (forced) {
    // Qt hands the focus of a control that hides or is disabled to the next in the Tab order:
    // it waits here instead, and the note keeps the control to come back to.
    if (now != area_ && (!now || now->window() == area_->window()))
      area_->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!now) return;
  if (now != area_ && area_->isAncestorOf(now) && now->isVisible() && now->isEnabled())
    note(now);
  else if (now == area_->window() && at_ >= 0)
    restore();  // an overlay gave it back to the window: what it came from is gone
}

}  // namespace qp::ui
