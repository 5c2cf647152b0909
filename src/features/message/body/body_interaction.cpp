#include "features/message/body/body_interaction.h"

#include "features/message/body/body_accessible.h"
#include "platform/ui/color/scheme.h"
#include "platform/ui/focus_ring.h"
#include "platform/ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

// The selection drawn over the text: it stays readable on any background the mail drew.
constexpr double kHighlightOpacity = 0.3;

}  // namespace

BodyInteraction::BodyInteraction(QWidget* canvas, OpenLink openLink)
    : QObject(canvas), canvas_(canvas), openLink_(std::move(openLink)) {
  setObjectName(u"qpBodyInteraction"_s);
  canvas->installEventFilter(this);
  canvas->setMouseTracking(true);
  canvas->setFocusPolicy(Qt::ClickFocus);
  canvas->setCursor(Qt::IBeamCursor);
  // The ring goes round the focused link, not round the whole body.
  canvas->setProperty(ui::FocusRing::kDrawsOwnFocus, true);
  installBodyAccessible(canvas);
}

BodyInteraction* BodyInteraction::of(const QWidget* canvas) {
  return canvas ? canvas->findChild<BodyInteraction*>(u"qpBodyInteraction"_s,
                                                      Qt::FindDirectChildrenOnly)
                : nullptr;
}

void BodyInteraction::setRuns(QList<TextRun> runs) {
  QList<FocusableLink> links = focusableLinks(runs);
  setRuns(std::move(runs), std::move(links));
}

void BodyInteraction::setRuns(QList<TextRun> runs, QList<FocusableLink> links) {
  focus_.setLinks(std::move(links));
  selection_.setRuns(std::move(runs));
  ++generation_;
  pressedLink_ = -1;
  dragging_ = false;
  // Tab stops at a body only for its links.
  if (canvas_) {
    canvas_->setFocusPolicy(focus_.links().isEmpty() ? Qt::ClickFocus : Qt::StrongFocus);
    if (QAccessible::isActive()) {
      QAccessibleEvent reorder(canvas_.data(), QAccessible::ObjectReorder);
      QAccessible::updateAccessibility(&reorder);
    }
  }
  changed();
}

int BodyInteraction::linkAt(QPointF document) const {
  if (linkAt_) return linkAt_(document);
  const int run = selection_.runAt(document);
  return run >= 0 ? selection_.runs()[run].link : -1;
}

void BodyInteraction::setOrigin(QPointF origin) {
  if (origin_ == origin) return;
  origin_ = origin;
  if (canvas_) canvas_->update();
}

void BodyInteraction::copy() const {
  if (selection_.hasSelection()) QGuiApplication::clipboard()->setText(selection_.selectedText());
}

void BodyInteraction::selectAll() {
  selection_.selectAll();
  changed();
}

void BodyInteraction::activate(int position) {
  const QList<FocusableLink>& links = focus_.links();
  if (position < 0 || position >= links.size() || !openLink_) return;
  openLink_(links[position].link);
}

void BodyInteraction::reveal(const QRectF& box) const {
  if (!canvas_) return;
  if (revealInside_) revealInside_(box);
  const QRect shown = QRectF(toCanvas(box.topLeft()), box.size()).toAlignedRect().adjusted(-8, -8, 8, 8);
  // The inner scroll area first: the outer ones then see where it put the box.
  for (QWidget* w = canvas_->parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(canvas_)) continue;
    const QPoint center = canvas_->mapTo(area->widget(), shown.center());
    area->ensureVisible(center.x(), center.y(), shown.width() / 2, shown.height() / 2);
  }
}

QMenu* BodyInteraction::contextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  QAction* copyAction = menu->addAction(u"&Copy"_s, this, [this] { copy(); });
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(selection_.hasSelection());
  QAction* all = menu->addAction(u"Select All"_s, this, [this] { selectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(!selection_.runs().isEmpty());
  return menu;
}

void BodyInteraction::paint(QPainter& painter, const QRectF& exposed,
                            const ui::ColorScheme& colors) const {
  const QRectF visible = exposed.translated(-origin_);
  const QList<QRectF> rects = selection_.highlightRects(visible);
  if (!rects.isEmpty()) {
    const QColor fill = ui::withAlpha(colors.primary, kHighlightOpacity);
    for (const QRectF& r : rects) painter.fillRect(r.translated(origin_), fill);
  }
  const FocusableLink* link = focus_.focused();
  if (link && canvas_ && canvas_->hasFocus()) {
    QList<QRectF> boxes;
    for (const QRectF& r : link->rects) boxes.append(r.translated(origin_));
    paintLinkRing(painter, boxes, colors.secondary);
  }
}

bool BodyInteraction::eventFilter(QObject* watched, QEvent* event) {
  if (watched != canvas_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      return mousePress(event);
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      selection_.selectWordAt(toDocument(mouse->position()));
      pressedLink_ = -1;
      dragging_ = true;
      changed();
      return true;
    }
    case QEvent::MouseMove:
      return mouseMove(event);
    case QEvent::MouseButtonRelease:
      return mouseRelease(event);
    case QEvent::ShortcutOverride: {
      // Ahead of the window's shortcuts on the same keys, as a text field is.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
        event->accept();
        return true;
      }
      return false;
    }
    case QEvent::KeyPress:
      return keyPress(event);
    case QEvent::FocusIn: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
        if (focus_.enter(reason == Qt::TabFocusReason)) focusLink(focus_.current());
      }
      if (canvas_) canvas_->update();
      return false;
    }
    case QEvent::FocusOut: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // The window or a menu took the focus for a moment: the link stays focused.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) focus_.clear();
      if (canvas_) canvas_->update();
      return false;
    }
    case QEvent::ContextMenu: {
      auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      QMenu* menu = contextMenu(canvas_);
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(menuEvent->globalPos());
      return true;
    }
    default:
      return false;
  }
}

bool BodyInteraction::mousePress(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const QPointF at = toDocument(mouse->position());
  if (mouse->modifiers() & Qt::ShiftModifier) selection_.dragTo(at);
  else selection_.press(at);
  pressedLink_ = linkAt(at);
  pressedAt_ = mouse->position();
  dragging_ = true;
  if (focus_.focused()) {
    focus_.clear();  // the keyboard's place in the links goes with a click
  }
  changed();
  return true;
}

bool BodyInteraction::mouseMove(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF at = toDocument(mouse->position());
  updateCursor(at);
  if (!dragging_ || !(mouse->buttons() & Qt::LeftButton)) return false;
  // A press on a link that moves a little is still a click.
  if (pressedLink_ >= 0 &&
      (mouse->position() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
    return true;
  pressedLink_ = -1;
  selection_.dragTo(at);
  changed();
  return true;
}

bool BodyInteraction::mouseRelease(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton || !dragging_) return false;
  dragging_ = false;
  const int link = std::exchange(pressedLink_, -1);
  if (selection_.hasSelection()) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection())
      clipboard->setText(selection_.selectedText(), QClipboard::Selection);
  }
  if (link >= 0 && !selection_.hasSelection() && openLink_) {
    clickedAt_ = toDocument(mouse->position());
    openLink_(link);
    clickedAt_.reset();
  }
  return true;
}

bool BodyInteraction::keyPress(QEvent* event) {
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->matches(QKeySequence::Copy)) {
    copy();
    return true;
  }
  if (key->matches(QKeySequence::SelectAll)) {
    selectAll();
    return true;
  }
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
      !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
    return tab(key->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
  }
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
      modifiers == Qt::NoModifier && focus_.focused()) {
    activate(focus_.current());
    return true;
  }
  return false;
}

bool BodyInteraction::tab(bool forward) {
  if (focus_.step(forward)) {
    focusLink(focus_.current());
    return true;
  }
  // Past the last link (or before the first): Qt moves on to the window's next control.
  if (canvas_) canvas_->update();
  return false;
}

void BodyInteraction::focusLink(int position) {
  focus_.focusAt(position);
  if (const FocusableLink* link = focus_.focused()) {
    QRectF box;
    for (const QRectF& r : link->rects) box |= r;
    reveal(box);
    if (QAccessible::isActive() && canvas_) {
      QAccessibleEvent focused(canvas_.data(), QAccessible::Focus);
      focused.setChild(position);
      QAccessible::updateAccessibility(&focused);
    }
  }
  if (canvas_) canvas_->update();
}

void BodyInteraction::changed() {
  if (canvas_) {
    canvas_->update();
    if (QAccessible::isActive()) {
      const auto [start, end] = selection_.selectedOffsets();
      QAccessibleTextSelectionEvent selected(canvas_.data(), start, end);
      QAccessible::updateAccessibility(&selected);
    }
  }
  Q_EMIT selectionChanged();
}

void BodyInteraction::updateCursor(QPointF document) {
  if (!canvas_) return;
  const Qt::CursorShape shape = linkAt(document) >= 0           ? Qt::PointingHandCursor
                                : selection_.runAt(document) >= 0 ? Qt::IBeamCursor
                                                                  : Qt::ArrowCursor;
  if (canvas_->cursor().shape() != shape) canvas_->setCursor(shape);
}

}  // namespace qp
