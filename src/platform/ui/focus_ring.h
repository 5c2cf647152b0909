#pragma once

#include <QPointer>
#include <QWidget>

namespace qp::ui {

// The theme's focus ring: a 2 px line in the secondary colour just inside the shape of the
// control that holds the keyboard focus (so a window's edge never cuts it), shown once the focus moves by keyboard (Tab, a
// shortcut) and not after a click. Text fields are left to their own focused border. The ring
// is one widget over the window that follows the control as it moves, scrolls or hides, and is
// clipped where a scroll area clips the control.
class FocusRing final : public QWidget {
  Q_OBJECT
 public:
  // Starts drawing rings for the whole application (once; later calls do nothing).
  static void install();
  // The ring on screen now, if any (for tests).
  static FocusRing* current();

  QWidget* target() const { return target_; }
  // The ring's rectangle in the target's coordinates.
  QRectF ringRect() const;
  static constexpr int kInset = 0;  // from the control's edge to the ring's outer edge
  static constexpr int kWidth = 2;
  // A widget with this property set draws the ring itself, round the part inside it that has
  // the focus (a link of a mail body).
  static constexpr const char* kDrawsOwnFocus = "qpDrawsOwnFocus";

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FocusRing();
  void follow(QWidget* target);
  void stopFollowing();
  void place();
  qreal cornerRadius() const;

  QPointer<QWidget> target_;
  QList<QPointer<QWidget>> watched_;
  bool keyboard_ = false;
};

}  // namespace qp::ui
