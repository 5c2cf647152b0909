/*
 * Draws cards in a column and turns clicks, keys and drags on them into requests to open or move.
 * showCards builds the column with its CardReorder and FocusKeeper when there is none, and
 * otherwise refills the one it has. A drop or an Alt+arrow goes through move, which sends the
 * order, and then render, where the subclass is expected to call showCards again. shown_ holds the
 * cards of the last showCards, and key lookups and keyboard moves read it. setFrame has to come
 * before the first body, because showBody adds to the frame's column.
 */
#include "core/widgets/card_list_page.h"

#include "core/widgets/feedback.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/icons.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

constexpr auto kDragGlyph = static_cast<ui::Icon>(0xe945);
constexpr int kFabHeight = 56;
constexpr int kFabMargin = 16;

}  // namespace

// ---- ReorderCard -----------------------------------------------------------------------------

ReorderCard::ReorderCard(QString key, QWidget* parent) : QWidget(parent), key_(std::move(key)) {
  setCursor(Qt::PointingHandCursor);
  // A card may be the only way to what it opens: reached with Tab, opened with Enter or Space.
  setFocusPolicy(Qt::StrongFocus);
  // The same 16 px as the corners drawn in paintEvent; change them together.
  setProperty("qpFocusRadius", 16);
  setProperty("qpFocusKey", key_);  // a card made anew for the same key takes its focus
  ui::setAccessibleRole(this, QAccessible::Button);
  setAccessibleDescription(u"Alt+Up or Alt+Down moves it"_s);
}

void ReorderCard::addHandle(QBoxLayout* row, const QString& name) {
  handle_ = new ui::IconView(kDragGlyph, 24, &ui::ColorScheme::onSurfaceVariant, this);
  handle_->setObjectName(u"dragHandle"_s);
  handle_->setFixedSize(48, 48);
  // The margins leave 24 by 24 px of the 48 px box for the glyph: 48 - 24 across and 48 - 12 - 12
  // down.
  handle_->setContentsMargins(0, 12, 24, 12);  // on the card's middle line, at the area's start
  handle_->setAccessibleName(u"Drag to reorder "_s + name);
  // An icon lets the pointer through; this one is what the pointer grabs.
  handle_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  row->addWidget(handle_, 0, Qt::AlignVCenter);
}

QColor ReorderCard::cardColor() const {
  return ui::activeTheme().colors.surfaceContainerLow;
}

void ReorderCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // cardColor() is asked at each paint, so a subclass whose colour changes needs just an update().
  p.setBrush(cardColor());
  p.drawRoundedRect(QRectF(rect()), 16, 16);
}

void ReorderCard::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that was pressed, even with the pointer elsewhere, so
  // leaving the card before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Q_EMIT opened();
  QWidget::mouseReleaseEvent(event);
}

void ReorderCard::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Enter on the numeric keypad carries KeypadModifier, so that flag is masked out; with Shift or
  // Ctrl held the key goes on to the base class.
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
      (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    Q_EMIT opened();
    return;
  }
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier &&
      (key == Qt::Key_Up || key == Qt::Key_Down)) {
    Q_EMIT moveAsked(key == Qt::Key_Up ? -1 : 1);
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- CardListPage ----------------------------------------------------------------------------

CardListPage::CardListPage(QWidget* parent) : QWidget(parent) {}

void CardListPage::showBody(QWidget* body) {
  // The cards go with their column, so both are forgotten here and the next showCards builds a new
  // column.
  if (body_ && body_ == cardsBody_) {
    cardsBody_ = nullptr;
    shown_.clear();
  }
  if (body_) {
    body_->hide();
    // Deletion waits for the event loop, because a signal from a widget inside the old body may
    // have led here; hide() takes it off the screen meanwhile.
    body_->deleteLater();
  }
  body_ = body;
  body_->setParent(frame_.content);
  frame_.column->addWidget(body_, 1);
  body_->show();
}

void CardListPage::setFloatingButton(QPushButton* fab) {
  fab_ = fab;
  fab_->setMinimumHeight(kFabHeight);
  fab_->hide();
}

void CardListPage::placeFloatingButton() {
  if (!fab_) return;
  // The width comes from the hint and the height is at least 56. In a page 400 px wide a 120 px
  // button gets x = 400 - 120 - 16 = 264, or 16 when right-to-left.
  const QSize s = fab_->sizeHint().expandedTo(QSize(0, kFabHeight));
  // The trailing corner, as the shell places its compose button.
  const int x =
      layoutDirection() == Qt::RightToLeft ? kFabMargin : width() - s.width() - kFabMargin;
  fab_->setGeometry(x, height() - s.height() - kFabMargin, s.width(), s.height());
  fab_->raise();
}

void CardListPage::showCards(const QString& intro, const QList<ReorderCard*>& cards) {
  if (!cardsBody_) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    // The button and its margin take 56 + 16 = 72 px, so the last card can scroll 24 px clear of
    // it.
    column->setContentsMargins(0, 0, 0, 96);  // room for the floating button
    column->setSpacing(8);
    intro_ = makeText(intro, u"small"_s, box, true);
    column->addWidget(intro_);
    list_ = new QWidget(box);
    reorder_ = new CardReorder(list_);
    connect(reorder_, &CardReorder::dropped, this, &CardListPage::dropped);
    keeper_ = new ui::FocusKeeper(list_);
    cards_ = new QVBoxLayout(list_);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(8);
    column->addWidget(list_);
    column->addStretch(1);
    showBody(box);
    cardsBody_ = box;
  }
  intro_->setText(intro);
  keeper_->hold();

  // CardReorder reports positions in its own list, so it is refilled in the same order as the
  // layout.
  reorder_->clear();
  for (int i = 0; i < cards.size(); ++i) {
    ReorderCard* card = cards[i];
    // setParent hides a widget and costs it the focus, so cards already in the list are left where
    // they are.
    if (card->parentWidget() != list_) card->setParent(list_);
    // Taking the card out first avoids a second entry in the layout; cards that are leaving get
    // pushed behind the new ones.
    cards_->removeWidget(card);
    cards_->insertWidget(i, card);
    reorder_->add(card, card->handle());
    // A card given again is already connected; without UniqueConnection one Alt+Down would run
    // moveCard twice.
    connect(card, &ReorderCard::moveAsked, this, &CardListPage::moveCard, Qt::UniqueConnection);
    card->show();
  }
  const QList<QPointer<ReorderCard>> old = std::exchange(shown_, {});
  for (ReorderCard* card : cards) shown_.append(card);
  ui::orderTabsByLayout(list_);
  tabAfter(list_, fab_);
  // With A, B, C shown and A, D, C given, this holds just B.
  QList<QWidget*> leaving;
  for (const QPointer<ReorderCard>& card : old)
    if (card && !cards.contains(card.data())) leaving << card;
  keeper_->replace(leaving);
  // A dropped card may stand where the pointer left it.
  cards_->invalidate();
  cards_->activate();
}

void CardListPage::focusCard(const QString& key, const QString& name) {
  if (!list_ || !isVisible()) return;
  QWidget* now = window()->focusWidget();
  // Focus on nothing, on the window itself or within the list means the user has not gone
  // elsewhere; focus in another control is left there.
  if (now && now != window() && now != list_ && !list_->isAncestorOf(now)) return;
  ReorderCard* card = shownCard<ReorderCard>(key);
  QWidget* control = card ? card->findChild<QWidget*>(name) : nullptr;
  if (control && control->isVisible() && control->isEnabled()) keeper_->focus(control);
}

void CardListPage::move(int from, int to) {
  // The answer may come after the page is gone, so the handler holds a guarded pointer.
  QPointer<CardListPage> self(this);
  sendOrder(from, to)
      .onError([self](std::exception_ptr e) {
        // The controller reloads the server's order by itself.
        if (self && self->isVisible()) showErrorSnack(self, e);
      })
      .detach();
}

void CardListPage::moveCard(int by) {
  // The card is known only through sender(), so this has to run as a slot of moveAsked.
  auto* card = qobject_cast<ReorderCard*>(sender());
  const int from = int(shown_.indexOf(card));
  if (from < 0 || dragging()) return;
  // At the ends the clamp gives the same place: of four cards, index 3 moved by +1 stays 3 and
  // nothing is sent.
  const int to = std::clamp(from + by, 0, int(shown_.size()) - 1);
  if (to == from) return;
  // The new order shows at once; the card, or the one made anew for its key, keeps the focus.
  move(from, to);
  render();
}

void CardListPage::dropped(int from, int to) {
  // render runs even when the card returns to its place, since the drag moved the widgets by hand
  // and the layout must set them back.
  if (to != from) move(from, to);
  render();
}

void CardListPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton();
}

void CardListPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The button stands in no layout, so a change of direction has to move it to the other corner
  // here.
  if (event->type() == QEvent::LayoutDirectionChange) placeFloatingButton();
}

}  // namespace qp
