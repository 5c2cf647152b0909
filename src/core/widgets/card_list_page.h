#pragma once

// A page of cards in one column, reordered by dragging each card's handle, with a floating button
// in the bottom corner on the trailing side (the left one in right-to-left layouts).
//
//   class TagsPage final : public qp::CardListPage {
//     Future<void> sendOrder(int from, int to) override { return tags->reorder(from, to); }
//     void render() override {
//       if (dragging()) return;
//       QWidget* list = startCards(box);
//       for (...) addCard(new TagCard(tag, list));
//       placeFloatingButton();
//     }
//   };

#include "platform/async/future.h"

#include "core/widgets/card_reorder.h"
#include "core/widgets/page_frame.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace qp {

// A rounded card in its colour that opens on a click, or on Enter or Space once Tab has reached
// it, and carries a drag handle.
class ReorderCard : public QWidget {
  Q_OBJECT
 public:
  QWidget* handle() const { return handle_; }
  virtual QColor cardColor() const;

 Q_SIGNALS:
  void opened();

 protected:
  explicit ReorderCard(QWidget* parent);
  // The drag handle, last in `row`; `name` is what screen readers call the card.
  void addHandle(QBoxLayout* row, const QString& name);

  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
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
  // The column of this render's cards in `parent`; a drop on it reorders and renders again.
  QWidget* startCards(QWidget* parent);
  void addCard(ReorderCard* card);
  // While a card is held the page should not rebuild the column under it.
  bool dragging() const { return reorder_ && reorder_->dragging(); }

  // Sends the order with the card at `from` moved to `to`.
  virtual Future<void> sendOrder(int from, int to) = 0;
  virtual void render() = 0;

  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void dropped(int from, int to);

  PageFrame frame_;
  QPointer<QWidget> body_;
  QPushButton* fab_ = nullptr;
  QVBoxLayout* cards_ = nullptr;
  QPointer<CardReorder> reorder_;
};

}  // namespace qp
