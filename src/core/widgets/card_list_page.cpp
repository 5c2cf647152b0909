#include "core/widgets/card_list_page.h"

#include "core/widgets/feedback.h"
#include "platform/ui/accessibility.h"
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

// The control of that name in `card` while it can take the focus, else the card.
QWidget* controlOf(QWidget* card, const QString& name) {
  QWidget* control = name.isEmpty() ? nullptr : card->findChild<QWidget*>(name);
  const bool focusable = control && control->isEnabled() && control->isVisibleTo(card) &&
                         control->focusPolicy() != Qt::NoFocus;
  return focusable ? control : card;
}

}  // namespace

// ---- ReorderCard -----------------------------------------------------------------------------

ReorderCard::ReorderCard(QString key, QWidget* parent) : QWidget(parent), key_(std::move(key)) {
  setCursor(Qt::PointingHandCursor);
  // A card may be the only way to what it opens: reached with Tab, opened with Enter or Space.
  setFocusPolicy(Qt::StrongFocus);
  setProperty("qpFocusRadius", 16);
  ui::setAccessibleRole(this, QAccessible::Button);
}

void ReorderCard::addHandle(QBoxLayout* row, const QString& name) {
  handle_ = new ui::IconView(kDragGlyph, 24, &ui::ColorScheme::onSurfaceVariant, this);
  handle_->setObjectName(u"dragHandle"_s);
  handle_->setFixedSize(48, 48);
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
  p.setBrush(cardColor());
  p.drawRoundedRect(QRectF(rect()), 16, 16);
}

void ReorderCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Q_EMIT opened();
  QWidget::mouseReleaseEvent(event);
}

void ReorderCard::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
      (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    Q_EMIT opened();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- CardListPage ----------------------------------------------------------------------------

CardListPage::CardListPage(QWidget* parent) : QWidget(parent) {}

void CardListPage::showBody(QWidget* body) {
  if (body_ && body_ == cardsBody_) {
    cardsBody_ = nullptr;
    shown_.clear();
  }
  if (body_) {
    body_->hide();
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
    column->setContentsMargins(0, 0, 0, 96);  // room for the floating button
    column->setSpacing(8);
    intro_ = makeText(intro, u"small"_s, box, true);
    column->addWidget(intro_);
    list_ = new QWidget(box);
    reorder_ = new CardReorder(list_);
    connect(reorder_, &CardReorder::dropped, this, &CardListPage::dropped);
    cards_ = new QVBoxLayout(list_);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(8);
    column->addWidget(list_);
    column->addStretch(1);
    showBody(box);
    cardsBody_ = box;
  }
  intro_->setText(intro);
  // The window's focus, also while another window is active.
  QWidget* focus = window()->focusWidget();
  int focusedAt = -1;
  for (int i = 0; i < shown_.size() && focus; ++i)
    if (shown_[i] && (shown_[i] == focus || shown_[i]->isAncestorOf(focus))) focusedAt = i;
  const QPointer<ReorderCard> focused = focusedAt >= 0 ? shown_[focusedAt] : nullptr;
  const QString focusedControl = focus && focus != focused ? focus->objectName() : QString();

  reorder_->clear();
  for (int i = 0; i < cards.size(); ++i) {
    ReorderCard* card = cards[i];
    if (card->parentWidget() != list_) card->setParent(list_);
    cards_->removeWidget(card);
    cards_->insertWidget(i, card);
    reorder_->add(card, card->handle());
    card->show();
  }
  const QList<QPointer<ReorderCard>> old = std::exchange(shown_, {});
  for (ReorderCard* card : cards) shown_.append(card);
  keepTabOrder();
  if (focused && !cards.contains(focused.data())) {
    ReorderCard* heir = nullptr;
    for (ReorderCard* card : cards)
      if (card->key() == focused->key()) heir = card;
    if (!heir && !cards.isEmpty()) heir = cards[std::min<qsizetype>(focusedAt, cards.size() - 1)];
    // Before the old card hides: a focused widget that hides hands the focus on down the chain.
    if (heir) controlOf(heir, focusedControl)->setFocus(Qt::OtherFocusReason);
  }
  for (const QPointer<ReorderCard>& card : old)
    if (card && !cards.contains(card.data())) {
      card->hide();
      card->deleteLater();
    }
  // A dropped card may stand where the pointer left it.
  cards_->invalidate();
  cards_->activate();
}

// A new widget joins the end of the window's Tab order: the cards' controls are put back in
// the column's order, after the control that comes before the column.
void CardListPage::keepTabOrder() {
  QWidget* before = list_->previousInFocusChain();
  while (before != list_ && (list_->isAncestorOf(before) || before->focusPolicy() == Qt::NoFocus))
    before = before->previousInFocusChain();
  if (before == list_) return;
  for (ReorderCard* card : std::as_const(shown_)) {
    QList<QWidget*> controls{card};
    for (QWidget* w : card->findChildren<QWidget*>())
      if (w->focusPolicy() != Qt::NoFocus) controls.append(w);
    for (QWidget* w : controls) {
      QWidget::setTabOrder(before, w);
      before = w;
    }
  }
}

void CardListPage::move(int from, int to) {
  QPointer<CardListPage> self(this);
  sendOrder(from, to)
      .onError([self](std::exception_ptr e) {
        // The controller reloads the server's order by itself.
        if (self && self->isVisible()) showErrorSnack(self, e);
      })
      .detach();
}

void CardListPage::dropped(int from, int to) {
  if (to != from) move(from, to);
  render();
}

void CardListPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton();
}

void CardListPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) placeFloatingButton();
}

}  // namespace qp
