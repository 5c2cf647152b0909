#pragma once

// Cards in a column reordered by dragging each card's handle: the card follows the pointer within
// the column, the others open room where it would land, and the drop says where it went.
//
//   auto* reorder = new qp::CardReorder(column);     // the widget that holds the cards
//   reorder->add(card, card->handle());              // in the column's order
//   connect(reorder, &qp::CardReorder::dropped, this, &Screen::drop);

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QWidget>

namespace qp {

class CardReorder final : public QObject {
  Q_OBJECT
 public:
  explicit CardReorder(QWidget* column);

  void add(QWidget* card, QWidget* handle);
  // Forgets every card, to be given them again in a new order.
  void clear();
  // While a card is held the screen should not rebuild the column under it.
  bool dragging() const { return !dragged_.isNull(); }

 Q_SIGNALS:
  // The card's old position and its new one (equal when it went back to its place).
  void dropped(int from, int to);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int cardOf(QObject* handle) const;
  int dropIndex(QPoint globalPos) const;
  void makeRoom(int to);

  QWidget* column_;
  QList<QPointer<QWidget>> cards_;
  QList<QPointer<QWidget>> handles_;
  QPointer<QWidget> dragged_;
  int from_ = -1;
  int offset_ = 0;
  QList<QRect> origin_;  // the cards' places when the drag began
};

}  // namespace qp
