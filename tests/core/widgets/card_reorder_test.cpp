/*
 * Drives CardReorder with hand-made mouse events on the handles of a real, laid-out column. A
 * press on a handle starts the drag, moves shift the card, and the release ends it and reports the
 * old and new index through the dropped signal. The fixture builds the column anew for each test,
 * and positions are given in column coordinates.
 */
#include "core/widgets/card_reorder.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace qp {
namespace {

// Three cards of 40 pixels in a column, each with a handle on its left.
class CardColumn : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three cards and two gaps make 136 pixels, so the cards start at y = 0, 48 and 96.
    column.resize(200, 3 * 40 + 2 * 8);
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    reorder = new CardReorder(&column);
    for (int i = 0; i < 3; ++i) {
      auto* card = new QWidget(&column);
      card->setFixedHeight(40);
      auto* handle = new QWidget(card);
      handle->setGeometry(0, 0, 40, 40);
      layout->addWidget(card);
      cards.append(card);
      handles.append(handle);
      reorder->add(card, handle);
    }
    column.show();
    // Lets the layout place the cards before a test reads their positions.
    QCoreApplication::processEvents();
  }
  // The handle moves along with its card, so the local position is worked out afresh from the
  // global one for each event.
  void send(int card, QEvent::Type type, QPoint inColumn, Qt::MouseButtons buttons) {
    QWidget* handle = handles[card];
    const QPoint global = column.mapToGlobal(inColumn);
    QMouseEvent e(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                  buttons, {});
    QCoreApplication::sendEvent(handle, &e);
  }

  QWidget column;
  CardReorder* reorder = nullptr;
  QList<QWidget*> cards, handles;
};

// The press lands 20 pixels below the card's top, so a pointer at 80 puts the top at 60. At 500 it
// would be 480, which is held to 136 - 40 = 96. The release at 130 is held there too, in the last
// place, index 2.
TEST_F(CardColumn, TheHeldCardFollowsThePointerAndTheDropSaysWhereItWent) {
  QSignalSpy dropped(reorder, &CardReorder::dropped);
  send(0, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
  EXPECT_TRUE(reorder->dragging());
  send(0, QEvent::MouseMove, QPoint(20, 80), Qt::LeftButton);
  EXPECT_EQ(cards[0]->y(), 60);  // the pointer keeps its place on the card
  send(0, QEvent::MouseMove, QPoint(20, 500), Qt::LeftButton);
  EXPECT_EQ(cards[0]->y(), column.height() - 40);  // held within the column
  send(0, QEvent::MouseButtonRelease, QPoint(20, 130), Qt::NoButton);
  EXPECT_FALSE(reorder->dragging());
  ASSERT_EQ(dropped.size(), 1);
  EXPECT_EQ(dropped[0][0].toInt(), 0);
  EXPECT_EQ(dropped[0][1].toInt(), 2);
}

TEST_F(CardColumn, MovesWithoutAPressAndOtherButtonsAreLeftAlone) {
  QSignalSpy dropped(reorder, &CardReorder::dropped);
  const int y = cards[1]->y();
  send(1, QEvent::MouseMove, QPoint(20, 10), Qt::NoButton);
  // Built by hand because send() names the left button in each event.
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                    Qt::RightButton, {});
  QCoreApplication::sendEvent(handles[1], &right);
  EXPECT_FALSE(reorder->dragging());
  send(1, QEvent::MouseButtonRelease, QPoint(20, 10), Qt::NoButton);
  EXPECT_EQ(cards[1]->y(), y);
  EXPECT_EQ(dropped.size(), 0);
}

}  // namespace
}  // namespace qp
