#pragma once

// Painted surfaces whose colours follow the theme: a filled (optionally rounded) box, and the
// cover that clips a widget and all its children to a rounded rectangle with smooth edges.

#include "platform/ui/theme.h"

#include <QPainterPath>
#include <QWidget>

namespace qp::ui {

// A rectangle or rounded rectangle filled with a colour of the theme (dividers, cards, badges).
class Surface : public QWidget {
  Q_OBJECT
 public:
  explicit Surface(ThemeColor fill, qreal radius = 0, QWidget* parent = nullptr);
  void setFill(const ThemeColor& fill);
  QColor fill() const { return fill_.resolve(); }
  qreal radius() const { return radius_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemeColor fill_;
  qreal radius_;
};

// Clips what a widget and its children paint to a rounded rectangle, anti-aliased: a child with
// its own fill cannot paint square corners over the rounding. The corners cut off show the
// colour the widget stands on (its nearest ancestor that is an opaque `Surface` or fills its
// background, else the window's). It is a child of the widget, kept over the others, that
// paints only the corners, so clipped widgets can hold clipped widgets: a graphics effect
// cannot, since the one outside paints its content with the painter the one inside needs. (A
// widget mask would clip with jagged edges, and a style sheet radius clips nothing but the
// widget's own background.)
//
//   new ui::RoundedClip(16, card);
class RoundedClip final : public QWidget {
  Q_OBJECT
 public:
  RoundedClip(qreal radius, QWidget* clipped);
  qreal radius() const { return radius_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  qreal radius_;
  QPainterPath corners_;
};

}  // namespace qp::ui
