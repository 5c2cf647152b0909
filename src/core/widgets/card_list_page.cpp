#include "core/widgets/card_list_page.h"

#include "core/widgets/feedback.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

constexpr auto kDragGlyph = static_cast<ui::Icon>(0xe945);
constexpr int kFabHeight = 56;
constexpr int kFabMargin = 16;

}  // namespace

// ---- ReorderCard -----------------------------------------------------------------------------

ReorderCard::ReorderCard(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  // A card may be the only way to what it opens: reached with Tab, opened with Enter or Space.
  setFocusPolicy(Qt::StrongFocus);
  setProperty("qpFocusRadius", 16);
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

QWidget* CardListPage::startCards(QWidget* parent) {
  auto* list = new QWidget(parent);
  reorder_ = new CardReorder(list);
  connect(reorder_, &CardReorder::dropped, this, &CardListPage::dropped);
  cards_ = new QVBoxLayout(list);
  cards_->setContentsMargins(0, 0, 0, 0);
  cards_->setSpacing(8);
  return list;
}

void CardListPage::addCard(ReorderCard* card) {
  reorder_->add(card, card->handle());
  cards_->addWidget(card);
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
