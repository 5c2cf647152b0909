#pragma once

// The keyboard focus of a part of a page that is rebuilt under it (a column of rows made anew
// from a holder, a form redrawn for each step), and the Tab order of controls added later.
//
//   ui::FocusKeeper keeper_{frame_->content};
//   void render() {
//     keeper_.hold();
//     ...build the new rows, then drop the old ones...
//     keeper_.restore();
//   }
//
// Between hold() and restore() the focus of a control that hides, goes or is disabled waits on
// the area itself instead of passing down the Tab order to whatever comes next (the app bar's
// Back, a banner's button), where the next Return or Space would do what the user never meant.
// It waits there through a busy spell too, until a restore() finds somewhere to put it: while
// the control it came from is only disabled, a rebuild keeps it waiting for that control.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace qp::ui {

// The controls inside `root` that Tab reaches, in the reading order of their layouts (top to
// bottom, then along each row), skipping hidden and disabled ones.
QList<QWidget*> tabStops(QWidget* root);

// Puts the Tab order of `root`'s controls in their layouts' order, right after the control that
// comes before `root`. A widget made later joins the end of its window's Tab order otherwise.
void orderTabsByLayout(QWidget* root);

class FocusKeeper final : public QObject {
  Q_OBJECT
 public:
  // `area`: the part that is rebuilt; the focus waits on it. A widget's place is known by its
  // "qpFocusKey" property or else its object name, and those of its ancestors in the area.
  explicit FocusKeeper(QWidget* area);

  // Notes the control of the area that has the window's focus, and its neighbours.
  void hold();
  // hold(), and the focus waits on the area until restore(): for a rebuild that moves the
  // focused control out of the area on its way.
  void park();
  // Hands the focus back when it waits (on the area, on the window, or nowhere) or sits on a
  // control that can no longer take it: to the noted control, else the control of its place,
  // else its nearest neighbour still there (those after it first, one of the same name first),
  // else the area's first control. Widgets inside `leaving` (about to go) are passed over.
  void restore(const QList<QWidget*>& leaving = {});
  // restore() past the widgets that leave, then hides them and deletes them on a later turn (one
  // may be the control whose own signal led here). Null entries are passed over.
  void replace(const QList<QWidget*>& leaving);
  // For a page shown again: when the control noted last went while the area was hidden, the
  // focus goes to its heir as restore() would give it.
  void resume();
  // The focus for `control` now (a field an error names), noted as the one to come back to.
  void focus(QWidget* control);

  QWidget* area() const { return area_; }
  // The keeper of the nearest area around `inside`, if any.
  static FocusKeeper* of(const QWidget* inside);

 private:
  struct Spot {
    QPointer<QWidget> widget;
    QStringList place;
    QString kind;  // its class, and its name unless its key is its own
  };
  void note(QWidget* control);
  void focusChanged(QWidget* old, QWidget* now);
  bool waiting() const;
  QWidget* find(const Spot& spot, const QList<QWidget*>& leaving) const;
  // Whether the control of `spot` (or of its place) is still shown, only disabled.
  bool busy(const Spot& spot, const QList<QWidget*>& leaving) const;
  QWidget* heir(const QList<QWidget*>& leaving) const;

  QPointer<QWidget> area_;
  QList<Spot> around_;  // the area's controls when the focus was noted, in reading order
  qsizetype at_ = -1;   // the noted control's index in `around_`
};

}  // namespace qp::ui
