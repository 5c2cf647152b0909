/*
 * Moves a card with the pointer while its handle is held and reports where it was let go. cards_
 * and handles_ run in parallel, so a handle's index is its card's position. The press records the
 * cards' places, each move shifts the held card and the others around it, and the release clears
 * the drag state before it emits dropped. The widgets are moved by hand, so the receiver has to
 * lay the column out again.
 */
#include "core/widgets/card_reorder.h"

#include <QMouseEvent>
#include <algorithm>

namespace qp {

CardReorder::CardReorder(QWidget* column) : QObject(column), column_(column) {}

void CardReorder::add(QWidget* card, QWidget* handle) {
  cards_.append(card);
  handles_.append(handle);
  handle->setCursor(Qt::OpenHandCursor);
  handle->installEventFilter(this);
}

void CardReorder::clear() {
  for (const QPointer<QWidget>& handle : std::as_const(handles_))
    if (handle) handle->removeEventFilter(this);
  cards_.clear();
  handles_.clear();
}

int CardReorder::cardOf(QObject* handle) const {
  for (int i = 0; i < handles_.size(); ++i) {
    if (handles_[i] == handle) return i;
  }
  return -1;
}

int CardReorder::dropIndex(QPoint globalPos) const {
  const int y = column_->mapFromGlobal(globalPos).y();
  int index = 0;
  for (int i = 0; i < cards_.size(); ++i) {
    if (!cards_[i] || cards_[i] == dragged_) continue;
    // Where the card stood when the drag began: the others move aside while it runs.
    const QRect at = i < origin_.size() ? origin_[i] : cards_[i]->geometry();
    // The dragged card is not counted, so the result is its index once it is taken out. With
    // centres at 50, 150 and 250, the first card dragged to y = 160 passes one other card and gets
    // 1.
    if (y > at.center().y()) ++index;
  }
  return index;
}

void CardReorder::makeRoom(int to) {
  if (origin_.isEmpty() || !dragged_) return;
  // QRect::bottom() is the last row inside, hence the - 1: a card over 0 to 79 and the next at 88
  // give 88 - 79 - 1 = 8.
  const int spacing = origin_.size() > 1 ? origin_[1].top() - origin_[0].bottom() - 1 : 0;
  int y = origin_[0].top();
  int placed = 0;
  for (const QPointer<QWidget>& card : std::as_const(cards_)) {
    if (!card || card == dragged_) continue;
    if (placed == to) y += dragged_->height() + spacing;
    card->move(card->x(), y);
    y += card->height() + spacing;
    ++placed;
  }
}

bool CardReorder::eventFilter(QObject* watched, QEvent* event) {
  const int index = cardOf(watched);
  if (index < 0 || !cards_[index]) return QObject::eventFilter(watched, event);
  QWidget* card = cards_[index];
  QWidget* handle = handles_[index];
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      dragged_ = card;
      from_ = index;
      origin_.clear();
      for (const QPointer<QWidget>& c : std::as_const(cards_)) origin_.append(c ? c->geometry() : QRect());
      // How far below the card's top it was grabbed, so it does not jump: grabbed 30 px down, with
      // the pointer at 200, its top goes to 170.
      offset_ = card->mapFromGlobal(e->globalPosition().toPoint()).y();
      handle->setCursor(Qt::ClosedHandCursor);
      card->raise();
      return true;
    }
    case QEvent::MouseMove: {
      if (dragged_ != card) return false;
      const int y =
          column_->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()).y() -
          offset_;
      // std::clamp needs an upper bound not below the lower one, so a card taller than the column
      // gets 0.
      card->move(card->x(), std::clamp(y, 0, std::max(0, column_->height() - card->height())));
      // The others open a gap where the card would land, instead of lying under it.
      makeRoom(dropIndex(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (dragged_ != card) break;
      const int to = dropIndex(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      const int from = from_;
      // Cleared before the signal, so dragging() is already false when the receiver renders.
      dragged_ = nullptr;
      from_ = -1;
      origin_.clear();
      handle->setCursor(Qt::OpenHandCursor);
      // The screen may rebuild the column now: nothing of this object is touched after.
      Q_EMIT dropped(from, to);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qp
