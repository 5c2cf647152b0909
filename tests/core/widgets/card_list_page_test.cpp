#include "core/widgets/card_list_page.h"

#include "helpers/paint_recorder.h"
#include "helpers/screenshot.h"
#include "platform/ui/icons.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

class Card final : public ReorderCard {
 public:
  Card(const QString& name, QWidget* parent) : ReorderCard(parent) {
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    addHandle(row, name);
  }
};

// Three cards and a floating button; records the orders it is asked to send.
class Page final : public CardListPage {
 public:
  Page() : CardListPage(nullptr) {
    setFloatingButton(new QPushButton(u"New card"_s, this));
    resize(400, 300);
    render();
  }
  QList<std::pair<int, int>> sent;
  int renders = 0;
  QList<Card*> cards;

 protected:
  Future<void> sendOrder(int from, int to) override {
    sent.append({from, to});
    return ready();
  }
  void render() override {
    ++renders;
    if (dragging()) return;
    // The drop that asked for this render is still being delivered to the old column.
    if (list_) list_->deleteLater();
    cards.clear();
    list_ = startCards(this);
    list_->setGeometry(0, 0, width(), 3 * 48 + 2 * 8);
    for (int i = 0; i < 3; ++i) {
      cards.append(new Card(u"Card "_s + QString::number(i), list_));
      addCard(cards.last());
    }
    list_->show();
    floatingButton()->show();
    placeFloatingButton();
  }

 private:
  QWidget* list_ = nullptr;
};

enum class Direction { leftToRight, page, application };

struct CornerCase {
  const char* label;
  Direction direction;
  bool onTheLeft;
};

void PrintTo(const CornerCase& c, std::ostream* os) {
  *os << c.label;
}

class FloatingButtonCorner : public testing::TestWithParam<CornerCase> {
 protected:
  void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

// The button keeps 16 pixels from the bottom and from the trailing side, as the shell's compose
// button does, also when the direction changes after the page is shown and when it is resized.
TEST_P(FloatingButtonCorner, SitsInTheTrailingBottomCorner) {
  const CornerCase& c = GetParam();
  Page page;
  page.show();
  if (c.direction == Direction::page) page.setLayoutDirection(Qt::RightToLeft);
  if (c.direction == Direction::application)
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  for (const QSize size : {QSize(400, 300), QSize(640, 480)}) {
    page.resize(size);
    const QRect fab = page.floatingButton()->geometry();
    EXPECT_GE(fab.height(), 56);
    EXPECT_EQ(fab.bottom() + 1, size.height() - 16);
    if (c.onTheLeft)
      EXPECT_EQ(fab.left(), 16) << size.width();
    else
      EXPECT_EQ(fab.right() + 1, size.width() - 16) << size.width();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, FloatingButtonCorner,
    testing::Values(CornerCase{"left_to_right", Direction::leftToRight, false},
                    CornerCase{"page_right_to_left", Direction::page, true},
                    CornerCase{"application_right_to_left", Direction::application, true}),
    [](const auto& info) { return std::string(info.param.label); });

// Drags card `from` by its handle and lets go over the middle of card `onto`.
void drag(Page& page, int from, int onto) {
  QWidget* handle = page.cards[from]->handle();
  QWidget* target = page.cards[onto];
  const QPoint start = handle->mapToGlobal(handle->rect().center());
  const QPoint end = target->mapToGlobal(
      QPoint(target->width() / 2, target->height() / 2 + (onto < from ? -4 : onto > from ? 4 : 0)));
  const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                  buttons, {});
    QCoreApplication::sendEvent(handle, &e);
  };
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, end, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, end, Qt::NoButton);
}

TEST(CardListPage, ADropSendsTheMoveAndRendersAgainButADropInPlaceSendsNothing) {
  Page page;
  page.show();
  const int before = page.renders;
  drag(page, 0, 2);
  EXPECT_EQ(page.sent, (QList<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(page.renders, before + 1);
  drag(page, 1, 1);
  EXPECT_EQ(page.sent.size(), 1);
  EXPECT_EQ(page.renders, before + 2);
}

// A real pointer reaches the handle through the window, which gives the press to the widget under
// it: the handle must take it, not pass it to the card (which opens on a click).
TEST(CardListPage, APressOnTheHandleThroughTheWindowDragsTheCard) {
  Page page;
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  QWindow* window = page.windowHandle();
  QWidget* handle = page.cards[0]->handle();
  const QPoint start = handle->mapTo(&page, handle->rect().center());
  ASSERT_EQ(page.childAt(start), handle);
  QWidget* target = page.cards[2];
  const QPoint end = target->mapTo(&page, QPoint(target->width() / 2, target->height() / 2 + 4));
  QTest::mousePress(window, Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(window->mapToGlobal(end)),
                   Qt::NoButton, Qt::LeftButton, {});
  QGuiApplication::sendEvent(window, &move);
  QTest::mouseRelease(window, Qt::LeftButton, {}, end);
  EXPECT_EQ(page.sent, (QList<std::pair<int, int>>{{0, 2}}));
}

// A card of the accounts and tags screens' build: a text column, the handle at the end.
class TallCard final : public ReorderCard {
 public:
  TallCard(int height, QWidget* parent) : ReorderCard(parent) {
    setFixedSize(360, height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 4, 12);
    row->addStretch(1);
    addHandle(row, u"Work"_s);
  }
};

class DragHandle : public testing::TestWithParam<int> {};

// The drag symbol stands on the card's middle line, however tall the card.
TEST_P(DragHandle, SitsOnTheCardsMiddle) {
  ASSERT_TRUE(ui::Icons::available());
  QWidget page;
  auto* card = new TallCard(GetParam(), &page);
  page.resize(card->size());
  page.show();
  QCoreApplication::processEvents();
  QWidget* handle = card->handle();
  test::PaintRecorder recorder(handle->size());
  handle->render(&recorder);
  ASSERT_EQ(recorder.pixmaps().size(), 1);
  const QRectF glyph = recorder.pixmaps().first().translated(handle->mapTo(card, QPoint(0, 0)));
  EXPECT_EQ(glyph.size(), QSizeF(24, 24));
  EXPECT_NEAR(glyph.center().y(), card->height() / 2.0, 1.0);
  EXPECT_TRUE(handle->rect().contains(glyph.translated(-handle->mapTo(card, QPoint(0, 0)))
                                          .toRect()));
  if (GetParam() == 108) {
    EXPECT_FALSE(test::writeScreenshot(card, u"card-drag-handle"_s).isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, DragHandle, testing::Values(72, 88, 108));

}  // namespace
}  // namespace qp
