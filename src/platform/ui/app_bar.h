#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QHBoxLayout;

namespace qp::ui {

class TextLabel;

// The bar at the top of a page: surface colour, title at the start (never centred), icons in
// the on-surface colour; it rises (a tint and a shadow line) while content scrolls under it.
class AppBar final : public QWidget {
  Q_OBJECT
 public:
  explicit AppBar(const QString& title, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  void addLeading(QWidget* widget);
  void addAction(QWidget* widget);
  // Follows the scroll position of `area`: raised while it is scrolled away from the top.
  void followScrolling(QAbstractScrollArea* area);
  bool isRaised() const { return raised_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setRaised(bool raised);

  TextLabel* title_;
  QHBoxLayout* leading_;
  QHBoxLayout* actions_;
  QPointer<QAbstractScrollArea> area_;
  bool raised_ = false;
};

// A horizontal line in the outline-variant colour taking 1 px.
QWidget* makeDivider(QWidget* parent = nullptr);

}  // namespace qp::ui
