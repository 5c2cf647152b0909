#include "core/widgets/card_list_page.h"

#include "helpers/paint_recorder.h"
#include "helpers/screenshot.h"
#include "platform/ui/icons.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// A card with a control of its own, as a tag's card has its buttons.
class Card final : public ReorderCard {
 public:
  explicit Card(const QString& key) : ReorderCard(key, nullptr) {
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    inner = new QPushButton(u"Inner "_s + key, this);
    inner->setObjectName(u"inner"_s);
    row->addWidget(inner);
    row->addStretch(1);
    addHandle(row, key);
  }
  QPushButton* inner;
};

// Cards a, b and c and a floating button; records the orders it is asked to send. A render
// shows `order`, with a new card for each key in `changed`.
class Page final : public CardListPage {
 public:
  Page() : CardListPage(nullptr) {
    setFrame(buildPageFrame(this, u"Cards"_s, ui::Icon::ArrowBack, u"Back"_s, 720, 16));
    setFloatingButton(new QPushButton(u"New card"_s, this));
    resize(400, 400);
    render();
  }
  void renderAgain() { render(); }
  QList<std::pair<int, int>> sent;
  int renders = 0;
  QStringList order{u"a"_s, u"b"_s, u"c"_s};
  QStringList changed;
  QList<Card*> cards;

 protected:
  Future<void> sendOrder(int from, int to) override {
    sent.append({from, to});
    return ready();
  }
  void render() override {
    ++renders;
    if (dragging()) return;
    cards.clear();
    for (const QString& key : order) {
      Card* card = shownCard<Card>(key);
      if (!card || changed.contains(key)) card = new Card(key);
      cards.append(card);
    }
    changed.clear();
    showCards(u"Drag the handle to change the order."_s, {cards.begin(), cards.end()});
    floatingButton()->show();
    placeFloatingButton();
  }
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
  QCoreApplication::processEvents();
  const int before = page.renders;
  const QList<QRect> places{page.cards[0]->geometry(), page.cards[1]->geometry(),
                            page.cards[2]->geometry()};
  drag(page, 0, 2);
  EXPECT_EQ(page.sent, (QList<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(page.renders, before + 1);
  drag(page, 1, 1);
  EXPECT_EQ(page.sent.size(), 1);
  EXPECT_EQ(page.renders, before + 2);
  // The order did not change here, so every card is back in its place, also the dragged ones.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(page.cards[i]->geometry(), places[i]) << i;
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
  TallCard(int height, QWidget* parent) : ReorderCard(u"tall"_s, parent) {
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
// The widgets that the focus reaches with Tab from `start`, `count` of them.
QList<QWidget*> tabOrder(QWidget* start, int count) {
  QList<QWidget*> reached;
  start->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < count; ++i) {
    reached << QApplication::focusWidget();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  return reached;
}

QList<QWidget*> controlsOf(const QList<Card*>& cards) {
  QList<QWidget*> controls;
  for (Card* card : cards) controls << card << card->inner;
  return controls;
}

class CardsKeptAcrossRenders : public testing::Test {
 protected:
  void SetUp() override {
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    first = page.cards;
    QObject::connect(qApp, &QApplication::focusChanged, &page,
                     [this](QWidget*, QWidget* now) { focusedOnTheWay << now; });
  }
  // Renders again, laid out, with the focus of the way recorded.
  void renderAgain() {
    focusedOnTheWay.clear();
    page.renderAgain();
    QCoreApplication::processEvents();
  }
  QList<int> tops() const {
    QList<int> ys;
    for (Card* card : page.cards) ys << card->y();
    return ys;
  }

  QList<QWidget*> focusedOnTheWay;  // outlives the page, whose end moves the focus
  Page page;
  QList<Card*> first;
};

TEST_F(CardsKeptAcrossRenders, ANewOrderMovesTheSameCardsWithTheirFocusAndTabOrder) {
  first[1]->setFocus(Qt::TabFocusReason);
  page.order = QStringList{u"c"_s, u"a"_s, u"b"_s};
  renderAgain();
  EXPECT_EQ(page.cards, (QList<Card*>{first[2], first[0], first[1]}));
  const QList<int> ys = tops();
  EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end())) << "laid out in the new order";
  EXPECT_EQ(QApplication::focusWidget(), first[1]);
  EXPECT_TRUE(focusedOnTheWay.isEmpty());
  EXPECT_EQ(tabOrder(page.cards[0], 6), controlsOf(page.cards));
}

// A card made anew for its key takes the focus of the old one, on the card or on the same
// control inside it, without passing it to anything else on the way; the Tab order stays the
// column's.
class ACardMadeAnew : public CardsKeptAcrossRenders, public testing::WithParamInterface<bool> {};

TEST_P(ACardMadeAnew, TakesOverTheFocusAndItsPlaceInTheTabOrder) {
  const bool onInner = GetParam();
  QWidget* focused = onInner ? static_cast<QWidget*>(first[1]->inner) : first[1];
  focused->setFocus(Qt::TabFocusReason);
  page.changed = QStringList{u"b"_s};
  renderAgain();
  ASSERT_NE(page.cards[1], first[1]);
  EXPECT_EQ(page.cards[0], first[0]);
  QWidget* heir = onInner ? static_cast<QWidget*>(page.cards[1]->inner) : page.cards[1];
  EXPECT_EQ(QApplication::focusWidget(), heir);
  EXPECT_EQ(focusedOnTheWay, QList<QWidget*>{heir});
  EXPECT_EQ(tabOrder(page.cards[0], 6), controlsOf(page.cards));
}

INSTANTIATE_TEST_SUITE_P(Focus, ACardMadeAnew, testing::Bool(), [](const auto& info) {
  return info.param ? "onItsControl" : "onTheCard";
});

TEST_F(CardsKeptAcrossRenders, TheFocusOfACardThatGoesPassesToTheOneInItsPlace) {
  first[1]->setFocus(Qt::TabFocusReason);
  page.order = QStringList{u"a"_s, u"c"_s};
  renderAgain();
  EXPECT_EQ(QApplication::focusWidget(), first[2]);
  EXPECT_EQ(focusedOnTheWay, QList<QWidget*>{first[2]});
  page.order = QStringList{u"a"_s};
  renderAgain();
  EXPECT_EQ(QApplication::focusWidget(), first[0]) << "the last card hands it to the one before";
}

TEST(ReorderCard, IsReadAsAButton) {
  Card card(u"a"_s);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&card);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
}

}  // namespace
}  // namespace qp
