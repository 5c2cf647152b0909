#pragma once

// A page of cards in one column, reordered by dragging each card's handle, with a floating button
// in the bottom corner on the trailing side (the left one in right-to-left layouts).
//
//   class TagsPage final : public qp::CardListPage {
//     Future<void> sendOrder(int from, int to) override { return tags->reorder(from, to); }
//     void render() override {
//       if (dragging()) return;
//       QList<ReorderCard*> cards;
//       for (const Tag& tag : tags) {
//         auto* card = shownCard<TagCard>(tag.id);
//         if (!card || card->tag() != tag) card = new TagCard(tag);  // only what changed is new
//         cards << card;
//       }
//       showCards(intro, cards);
//       placeFloatingButton();
//     }
//   };

#include "platform/async/future.h"

#include "core/widgets/card_reorder.h"
#include "core/widgets/page_frame.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace qp {

namespace ui {
class FocusKeeper;
class TextLabel;
}

// A rounded card in its colour that opens on a click, or on Enter or Space once Tab has reached
// it, and carries a drag handle; Alt+Up and Alt+Down move it as the handle does. Screen readers
// read it as a button.
class ReorderCard : public QWidget {
  Q_OBJECT
 public:
  // What the page knows the card by: the id of what it shows.
  const QString& key() const { return key_; }
  QWidget* handle() const { return handle_; }
  virtual QColor cardColor() const;

 Q_SIGNALS:
  void opened();
  // Alt+Up (-1) or Alt+Down (+1): the keyboard's way to move the card, as its handle drags it.
  void moveAsked(int by);

 protected:
  ReorderCard(QString key, QWidget* parent);
  // The drag handle, last in `row`; `name` is what screen readers call the card.
  void addHandle(QBoxLayout* row, const QString& name);

  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString key_;
  QWidget* handle_ = nullptr;
};

class CardListPage : public QWidget {
  Q_OBJECT
 public:
  QPushButton* floatingButton() const { return fab_; }
  // A drop: the card's old position and its new one. A refusal is shown in a snack.
  void move(int from, int to);

 protected:
  explicit CardListPage(QWidget* parent);

  // The frame the page laid itself out in (buildPageFrame), and what stands in its column: the
  // cards, or an empty or failure view.
  void setFrame(const PageFrame& frame) { frame_ = frame; }
  const PageFrame& frame() const { return frame_; }
  void showBody(QWidget* body);

  // Hidden until the page shows it; kept in its corner from then on.
  void setFloatingButton(QPushButton* fab);
  void placeFloatingButton();
  // Shows `cards` in this order under the line `intro`; a drop on them reorders and renders
  // again. The column stays while the page shows cards, and so does every card given again:
  // it keeps its focus and its place in the Tab order. A new card that takes the key of a shown
  // one takes over its focus too; the focus of a card that goes passes to the one now in its
  // place.
  void showCards(const QString& intro, const QList<ReorderCard*>& cards);
  // The shown card of that key, to be given again while what it shows is the same.
  template <class Card>
  Card* shownCard(const QString& key) const {
    for (const QPointer<ReorderCard>& card : shown_)
      if (card && card->key() == key) return dynamic_cast<Card*>(card.data());
    return nullptr;
  }
  // The focus for the control named `name` of the card of `key` (a card put back after a
  // refused change), unless the user took the focus out of the cards meanwhile.
  void focusCard(const QString& key, const QString& name);
  // While a card is held the page should not rebuild the column under it.
  bool dragging() const { return reorder_ && reorder_->dragging(); }

  // Sends the order with the card at `from` moved to `to`.
  virtual Future<void> sendOrder(int from, int to) = 0;
  virtual void render() = 0;

  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void dropped(int from, int to);
  void moveCard(int by);

  PageFrame frame_;
  QPointer<QWidget> body_;
  QPushButton* fab_ = nullptr;
  QPointer<QWidget> cardsBody_;
  QWidget* list_ = nullptr;
  ui::TextLabel* intro_ = nullptr;
  QVBoxLayout* cards_ = nullptr;
  QPointer<CardReorder> reorder_;
  ui::FocusKeeper* keeper_ = nullptr;
  QList<QPointer<ReorderCard>> shown_;
};

}  // namespace qp
