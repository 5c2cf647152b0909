// What the pointer and the keys do on the list: the hover bar, presses, long presses, drags
// that become a swipe, a pull or a scroll, releases that tap, and the keyboard's menu key.

#include "features/mailbox/list_view.h"

#include "core/providers/local_state.h"
#include "features/mailbox/list_swipe.h"
#include "features/mailbox/mail_actions.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <QStyleHints>
#include <QToolButton>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// Holds the action buttons side by side and paints a pill behind them. The list sets `fill` to the
// row's tint before it shows the bar, so the pill matches the row it lies on.
class HoverBar final : public QWidget {
 public:
  explicit HoverBar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
  }
  QColor fill;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the outline inside the
    // widget. A bar 36 px high gives a path 35 px high and corners of radius 17.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ui::activeTheme().colors.outlineVariant, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hover

void MessageListView::updateHover(const QPoint& pos) {
  // Touch layout, selection mode and a press under way all rule out the hover bar, so one still on
  // screen goes too.
  if (touchLayout() || selectionMode() || drag_ != Drag::none) {
    hideHoverBar();
    return;
  }
  // A point outside the viewport counts as no row, like the empty space in the list.
  const QString id = viewport()->rect().contains(pos) ? idAt(pos) : QString();
  // The Restore button's hover state.
  std::optional<QString> restore;
  if (!id.isEmpty()) {
    const MessageSummary* m = messageOf(id);
    const QRect row = rowRect(id);
    const MailRowContent content = rowContent(*m, lookups_, rowContext());
    const QRect button = delegate_->painter().restoreRect(
        row, content, delegate_->layoutOf(model_->entry(model_->rowOf(id)).message, row.width()),
        delegate_->optionsFor(*m));
    if (button.contains(pos)) restore = id;
  }
  // Repaints the row that loses the button's hover and the one that gains it, and only when the
  // button under the pointer has changed.
  if (restore != restoreHovered_) {
    if (restoreHovered_) viewport()->update(rowRect(*restoreHovered_));
    restoreHovered_ = restore;
    if (restore) viewport()->update(rowRect(*restore));
  }
  // The bar is a child of the viewport, so its geometry and `pos` share coordinates. With no row
  // under the pointer, the bar stays as long as the pointer is inside it.
  if (id.isEmpty()) {
    if (!(hoverBar_ && hoverBar_->isVisible() && hoverBar_->geometry().contains(pos)))
      hideHoverBar();
    return;
  }
  // Moves within one row end here, but a hidden bar is shown again even for the same row.
  if (hovered_ == id && hoverBar_ && hoverBar_->isVisible()) return;
  if (hovered_) viewport()->update(rowRect(*hovered_));
  hovered_ = id;
  showHoverBar();
}

void MessageListView::showHoverBar() {
  if (!hovered_) return;
  const MessageSummary* message = messageOf(*hovered_);
  if (!message) return;
  if (!hoverBar_) {
    hoverBar_ = new HoverBar(viewport());
    hoverBar_->setObjectName(u"hoverActions"_s);
  }
  auto* bar = static_cast<HoverBar*>(hoverBar_.data());
  // Built afresh: the actions follow the message's flags.
  if (bar->property("qpFor").toString() != *hovered_ || bar->property("qpRecord").toULongLong() !=
                                                           quintptr(message)) {
    // Deleting a button also takes it out of the layout, so the size hint below counts the new
    // buttons alone.
    qDeleteAll(bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly));
    const QColor muted = ui::activeTheme().colors.onSurfaceVariant;
    // Copied, because a click first hides the bar, which resets hovered_, and the action still
    // needs the id.
    const QString id = *hovered_;
    for (const RowAction& action : rowActionsFor(*message)) {
      auto* button = new QToolButton(bar);
      button->setAutoRaise(true);
      button->setFixedSize(32, 32);
      button->setIconSize({18, 18});
      button->setIcon(ui::Icons::icon(action.icon, 18, muted));
      // Tooltips can be read as rich text, so the label is escaped here; the accessible name takes
      // it plain.
      button->setToolTip(action.label.toHtmlEscaped());
      button->setAccessibleName(action.label);
      // A click on a button leaves the keyboard focus where it was.
      button->setFocusPolicy(Qt::NoFocus);
      connect(button, &QToolButton::clicked, this, [this, id, action] {
        hideHoverBar();
        runRowAction(id, action);
      });
      bar->layout()->addWidget(button);
      // A child added to a bar on screen stays hidden until shown, and the bar would be sized
      // without it.
      button->show();
    }
    bar->setProperty("qpFor", id);
    // The record's address is kept beside the id: a record at another address under the same id
    // gets new buttons, while the same one reuses them.
    bar->setProperty("qpRecord", quint64(quintptr(message)));
  }
  // Set on each showing, also when the buttons are kept, because the row's tint may have changed
  // since.
  bar->fill = backgroundOf(*message);
  const QRect row = rowRect(*hovered_);
  const QSize size = bar->sizeHint();
  // QRect::right() is the last pixel inside, hence the + 1. On a row from 0 to 399, a bar 104 px
  // wide starts at 399 - 8 - 104 + 1 = 288 and ends at 391, leaving 8 px free.
  bar->setGeometry(row.right() - 8 - size.width() + 1, row.top() + 6, size.width(), size.height());
  bar->show();
  bar->raise();
  viewport()->update(row);
}

void MessageListView::hideHoverBar() {
  // The repaint is asked for before the reset, which loses the id that finds the row.
  if (hovered_) viewport()->update(rowRect(*hovered_));
  hovered_.reset();
  if (hoverBar_) hoverBar_->hide();
}

// ---------------------------------------------------------------------------------------------
// Input

void MessageListView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
      QScrollBar* bar = verticalScrollBar();
      const int page = bar->pageStep();
      // The scroll bar holds its value within its range, so a page past either end stops at that
      // end.
      if (event->key() == Qt::Key_PageUp) bar->setValue(bar->value() - page);
      if (event->key() == Qt::Key_PageDown) bar->setValue(bar->value() + page);
      if (event->key() == Qt::Key_Home) bar->setValue(0);
      if (event->key() == Qt::Key_End) bar->setValue(bar->maximum());
      event->accept();
      return;
    }
    default:
      // The mailbox's shortcuts own the other keys.
      event->ignore();
  }
}

bool MessageListView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Leave:
      // Leaving the viewport for the bar itself must not hide it, or its buttons could not be
      // reached.
      if (!(hoverBar_ && hoverBar_->underMouse())) hideHoverBar();
      if (restoreHovered_) {
        viewport()->update(rowRect(*restoreHovered_));
        restoreHovered_.reset();
      }
      break;
    case QEvent::ToolTip:
      return true;  // rows have no tooltips; the hover bar's buttons have their own
    default:
      break;
  }
  return QListView::viewportEvent(event);
}

void MessageListView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // The move, long-press and release handlers read these fields. A press on no row leaves pressId_
  // empty, which rules out a swipe, a long press and a tap but still lets a drag pull or scroll.
  pressId_ = idAt(pos);
  pressPos_ = pos;
  longPressFired_ = false;
  pressOnCheckbox_ = false;
  if (event->button() == Qt::RightButton) {
    // With drag_ at none, a long press still pending from the left button does nothing when its
    // timer fires.
    drag_ = Drag::none;
    if (const MessageSummary* m = messageOf(pressId_))
      Q_EMIT contextMenuRequested(*m, event->globalPosition().toPoint());
    pressId_.clear();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  // Stays undecided until a move passes the drag distance; a release before that can count as a
  // tap.
  drag_ = Drag::undecided;
  // A finger put down on a flicking list stops it, and that is all it does.
  pressStoppedFlick_ = isFlicking();
  // Comes after the flag is read: a stopped list no longer reports a flick, and the release would
  // then tap the row.
  stopFlick();
  // A finger on a touch screen can pull and scroll by dragging even outside the touch layout,
  // where a mouse drag does not.
  touchPress_ = event->pointingDevice() &&
                event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
  dragVelocity_ = 0;
  lastMoveAt_ = event->timestamp();
  if (!pressId_.isEmpty()) {
    const QRect row = rowRect(pressId_);
    const MessageSummary* m = messageOf(pressId_);
    MailRowOptions options = delegate_->optionsFor(*m);
    // The area that answers reaches 8 px past the box on each side, so a box 20 px wide takes
    // presses over 36 px.
    pressOnCheckbox_ =
        delegate_->painter().checkboxRect(row, options).adjusted(-8, -8, 8, 8).contains(pos);
    const MailRowContent content = rowContent(*m, lookups_, rowContext());
    const QRect restore = delegate_->painter().restoreRect(
        row, content, delegate_->layoutOf(model_->entry(model_->rowOf(pressId_)).message,
                                          row.width()),
        options);
    if (restore.contains(pos)) {
      restorePressed_ = pressId_;
      viewport()->update(row);
    }
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    // A release, or a move past the drag distance, cancels this timer through the handle kept
    // here.
    longPress_ = scope_.timers().singleShot(std::chrono::milliseconds(hold), this,
                                            [this] { longPressed(); });
  }
}

void MessageListView::longPressed() {
  if (drag_ != Drag::undecided || pressId_.isEmpty()) return;
  // Set before the message is looked up, so the coming release does not tap even if the message
  // has gone.
  longPressFired_ = true;
  const MessageSummary* m = messageOf(pressId_);
  if (!m) return;
  // In the touch layout a long press selects the row; elsewhere it opens the context menu at the
  // row's centre, or at the window's corner if the row has no rectangle.
  if (touchLayout()) {
    toggle(pressId_);
  } else {
    const QRect row = rowRect(pressId_);
    const QPoint at = row.isEmpty() ? window()->mapToGlobal(QPoint(0, 0))
                                    : viewport()->mapToGlobal(row.center());
    Q_EMIT contextMenuRequested(*m, at);
  }
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (!(event->buttons() & Qt::LeftButton) || drag_ == Drag::none) {
    updateHover(pos);
    return;
  }
  const QPoint delta = pos - pressPos_;
  if (drag_ == Drag::undecided) {
    // With a drag distance of 10, a move of 6 across and 3 down adds up to 9 and is still a press,
    // while 7 and 3 reach 10 and become a horizontal drag.
    if (delta.manhattanLength() < QApplication::startDragDistance()) return;
    longPress_.cancel();
    if (restorePressed_) {
      viewport()->update(rowRect(*restorePressed_));
      restorePressed_.reset();
    }
    const bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
    // A horizontal drag that fails one of these tests becomes a scroll, and startSwipe can choose
    // a scroll as well when the row has no action to offer.
    if (horizontal && touchLayout() && !selectionMode() && !pressId_.isEmpty() &&
        !longPressFired_) {
      startSwipe(pressId_);
    } else if (!horizontal && delta.y() > 0 && (touchLayout() || touchPress_) &&
               verticalScrollBar()->value() == 0 && !refreshing_) {
      drag_ = Drag::pull;
      // Counts the pixels pulled from 0 up; releasePull puts it back to -1.
      pull_ = 0;
    } else {
      // A mouse drag outside the touch layout lands here too: it scrolls nothing, but its release
      // no longer taps.
      drag_ = Drag::scroll;
    }
    hideHoverBar();
  }
  if (drag_ == Drag::swipe) {
    auto it = swipes_.find(pressId_);
    if (it == swipes_.end()) return;
    const AppPrefs prefs = scope_.read(prefsProvider);
    const MessageSummary* m = messageOf(pressId_);
    const bool startOk = m && swipeActionFor(prefs.swipeRight, *m).has_value();
    const bool endOk = m && swipeActionFor(prefs.swipeLeft, *m).has_value();
    double dx = delta.x();
    // A direction without an action holds the row at 0 instead of following the finger.
    if (dx > 0 && !startOk) dx = 0;
    if (dx < 0 && !endOk) dx = 0;
    // With offset and target equal, the row follows the finger at once and the ticker finds
    // nothing to animate.
    it->offset = it->target = dx;
    viewport()->update(rowRect(pressId_));
  } else if (drag_ == Drag::pull) {
    pull_ = std::max(0, delta.y());
    if (!pullIndicator_) {
      pullIndicator_ = new ui::CircularProgress(28, 3, viewport());
      pullIndicator_->setObjectName(u"pullIndicator"_s);
    }
    pullIndicator_->setValue(std::min(1.0, pull_ / kPullTrigger));
    // The indicator moves half as far as the finger, less its own height. A pull of 40 gives 20 -
    // 28 = -8, which the next line raises to 4.
    const int y = std::min(int(pull_ / 2), kPullTrigger) - 28;
    pullIndicator_->setGeometry(viewport()->width() / 2 - 14, std::max(4, y), 28, 28);
    pullIndicator_->show();
    pullIndicator_->raise();
  } else if (drag_ == Drag::scroll && (touchLayout() || touchPress_)) {
    const int dy = pos.y() - pressPos_.y();
    verticalScrollBar()->setValue(verticalScrollBar()->value() - dy);
    // The start point travels along, so each dy is the step since the last move rather than since
    // the press.
    pressPos_ = pos;
    // The speed leans on the latest moves: a finger that slows before leaving flicks less.
    const ulong at = event->timestamp();
    // Two moves can carry the same timestamp; the second is skipped here, which avoids a division
    // by zero.
    if (at > lastMoveAt_) {
      const double now = -dy / double(at - lastMoveAt_);
      // In pixels per millisecond, positive towards the end of the list. Two moves of 16 px up in
      // 8 ms each run at 2: the first makes 0.7 * 2 = 1.4, the second 1.4 + 0.3 * 1.4 = 1.82.
      dragVelocity_ = 0.7 * now + 0.3 * dragVelocity_;
      lastMoveAt_ = at;
    }
  }
}

void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  longPress_.cancel();
  // The press is taken out and reset first, so each return below leaves no gesture behind.
  const Drag drag = std::exchange(drag_, Drag::none);
  const QString id = std::exchange(pressId_, QString());
  const bool restore = restorePressed_ == id && !id.isEmpty();
  if (restorePressed_) {
    viewport()->update(rowRect(*restorePressed_));
    restorePressed_.reset();
  }
  if (drag == Drag::swipe) {
    // releaseSwipe finds its row through pressId_. It is cleared again afterwards, since tick()
    // keeps the swipe of the pressed row even when it is back at 0.
    pressId_ = id;
    releaseSwipe();
    pressId_.clear();
    return;
  }
  if (drag == Drag::pull) {
    releasePull();
    return;
  }
  if (drag == Drag::scroll && (touchLayout() || touchPress_)) {
    // Held still before lifting: no flick.
    constexpr ulong kStillMs = 80;
    // With the last move at 1000 ms, lifting at 1050 flicks and lifting at 1080 does not.
    if (event->timestamp() - lastMoveAt_ < kStillMs) startFlick(dragVelocity_);
    return;
  }
  if (drag != Drag::undecided || longPressFired_ || id.isEmpty() || pressStoppedFlick_) return;
  // The release must fall on the row that was pressed, or nothing is tapped.
  if (idAt(event->position().toPoint()) != id) return;
  // The checkbox goes before the Restore button, and both go before opening the message.
  if (pressOnCheckbox_) {
    toggle(id);
  } else if (restore) {
    if (const MessageSummary* m = messageOf(id))
      runMailAction(MailContext(scope_, this), MessageAction::restore, {*m}, query_).detach();
  } else {
    tap(id);
  }
}

void MessageListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click arrives here and not in mousePressEvent, so drag_ stays
  // none and the release that follows taps nothing.
  event->accept();
}

// A right click has already asked for its menu in mousePressEvent; answering the mouse here as
// well would ask twice.
void MessageListView::contextMenuEvent(QContextMenuEvent* event) {
  // The keyboard's menu key: the open message's row, at its centre.
  if (event->reason() != QContextMenuEvent::Keyboard || !selected_) return;
  if (const MessageSummary* m = messageOf(*selected_)) {
    const QRect row = rowRect(*selected_);
    Q_EMIT contextMenuRequested(*m, viewport()->mapToGlobal(row.center()));
  }
}

}  // namespace qp
