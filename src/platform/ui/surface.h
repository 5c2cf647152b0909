#pragma once

// Painted surfaces whose colours follow the theme: a filled (optionally rounded) box, and the
// effect that clips a widget and all its children to a rounded rectangle with smooth edges.

#include "platform/ui/theme.h"

#include <QGraphicsEffect>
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
// colour the widget stands on (its nearest ancestor that fills its background, else the
// window's). (A widget mask would clip with jagged edges, and a style sheet radius clips
// nothing but the widget's own background.)
class RoundedClipEffect final : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit RoundedClipEffect(qreal radius, QObject* parent = nullptr);
  qreal radius() const { return radius_; }

 protected:
  void draw(QPainter* painter) override;

 private:
  qreal radius_;
};

}  // namespace qp::ui
