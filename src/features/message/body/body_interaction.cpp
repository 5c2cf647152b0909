/*
 * Gives a drawn mail body selectable text and links that can be hovered, focused and opened. An
 * event filter on the canvas turns widget points into document points and feeds two models,
 * selection_ for the text and focus_ for the links, which setRuns fills; paint() draws the
 * highlight and the focus ring from them. Two numbers name a link and must not be mixed: its
 * position among the focusable links, used for focus and by screen readers, and the link value
 * held by the runs, used for hovering, addresses and opening.
 */
#include "features/message/body/body_interaction.h"

#include "features/message/body/body_accessible.h"
#include "features/message/body/link_address_line.h"
#include "platform/ui/color/scheme.h"
#include "platform/ui/focus_ring.h"
#include "platform/ui/icons.h"
#include "platform/ui/selectable_text.h"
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
#include <QScrollBar>
#include <QStyleHints>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

// The selection drawn over the text: it stays readable on any background the mail drew.
constexpr double kHighlightOpacity = 0.3;

constexpr auto kCopyIcon = static_cast<ui::Icon>(0xe14d);
constexpr auto kLinkIcon = static_cast<ui::Icon>(0xe157);

QIcon bodyMenuIcon(ui::Icon icon) {
  return ui::Icons::icon(icon, 20, &ui::ColorScheme::onSurfaceVariant);
}

}  // namespace

// Builds the menu without showing it, so showing and deleting it are the caller's part. The
// address entry is left out when there is no address, while Copy and Select all stay in place,
// disabled, when their callback is empty.
QMenu* bodyContextMenu(QWidget* parent, BodyMenuEntries entries) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(u"bodyContextMenu"_s);
  if (!entries.linkAddress.isEmpty()) {
    // The address is worked out now and captured by value, so picking the entry does not need the
    // body any more.
    menu->addAction(bodyMenuIcon(kLinkIcon), u"Copy link address"_s, menu,
                    [address = copiedLinkAddress(entries.linkAddress)] {
                      QGuiApplication::clipboard()->setText(address);
                    });
    menu->addSeparator();
  }
  QAction* copy = menu->addAction(bodyMenuIcon(kCopyIcon), u"Copy"_s);
  copy->setEnabled(bool(entries.copy));
  if (entries.copy) QObject::connect(copy, &QAction::triggered, menu, entries.copy);
  QAction* all = menu->addAction(bodyMenuIcon(ui::Icon::SelectAll), u"Select all"_s);
  all->setEnabled(bool(entries.selectAll));
  if (entries.selectAll) QObject::connect(all, &QAction::triggered, menu, entries.selectAll);
  return menu;
}

// Turns reading keys into a scroll of the nearest enclosing area that holds the body in its
// viewport. True means that the key is used up, false that it goes on to others. Shift+Space pages
// up, and Ctrl+End goes to the bottom just as End does.
bool scrollReadingView(QWidget* body, const QKeyEvent& key) {
  // Keys of the number pad carry KeypadModifier; left in, its Page Down would not count as pressed
  // without modifiers.
  const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
  QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
  if (key.key() == Qt::Key_Space && held == Qt::NoModifier)
    action = QAbstractSlider::SliderPageStepAdd;
  else if (key.key() == Qt::Key_Space && held == Qt::ShiftModifier)
    action = QAbstractSlider::SliderPageStepSub;
  else if (key.key() == Qt::Key_PageDown && held == Qt::NoModifier)
    action = QAbstractSlider::SliderPageStepAdd;
  else if (key.key() == Qt::Key_PageUp && held == Qt::NoModifier)
    action = QAbstractSlider::SliderPageStepSub;
  else if (key.key() == Qt::Key_Home && (held == Qt::NoModifier || held == Qt::ControlModifier))
    action = QAbstractSlider::SliderToMinimum;
  else if (key.key() == Qt::Key_End && (held == Qt::NoModifier || held == Qt::ControlModifier))
    action = QAbstractSlider::SliderToMaximum;
  if (action == QAbstractSlider::SliderNoAction || !body) return false;
  // The view the body scrolls with (a body is as tall as its text).
  for (QWidget* w = body->parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    // An ancestor whose viewport does not hold the body would scroll something else, so the search
    // goes on outward.
    if (!area || !area->viewport()->isAncestorOf(body)) continue;
    area->verticalScrollBar()->triggerAction(action);
    return true;
  }
  return true;  // nothing to scroll: the key is still the body's
}

BodyInteraction::BodyInteraction(QWidget* canvas, OpenLink openLink)
    : QObject(canvas), canvas_(canvas), openLink_(std::move(openLink)) {
  // of() finds the interaction by this name among the canvas's direct children, so the name and
  // the parent are both part of the lookup.
  setObjectName(u"qpBodyInteraction"_s);
  canvas->installEventFilter(this);
  // Without tracking, moves arrive only while a button is down, and the hovered link and the
  // cursor shape would not follow the pointer.
  canvas->setMouseTracking(true);
  canvas->setFocusPolicy(Qt::ClickFocus);
  canvas->setCursor(Qt::IBeamCursor);
  // The ring goes round the focused link, not round the whole body.
  canvas->setProperty(ui::FocusRing::kDrawsOwnFocus, true);
  ui::markSelectableText(canvas);
  installBodyAccessible(canvas);
}

BodyInteraction* BodyInteraction::of(const QWidget* canvas) {
  return canvas ? canvas->findChild<BodyInteraction*>(u"qpBodyInteraction"_s,
                                                      Qt::FindDirectChildrenOnly)
                : nullptr;
}

void BodyInteraction::setRuns(QList<TextRun> runs) {
  // Worked out first, since the next line moves the runs away.
  QList<FocusableLink> links = focusableLinks(runs);
  setRuns(std::move(runs), std::move(links));
}

// Takes in a new text or layout. A press under way, a drag and the hovered link refer to the old
// runs, so they are reset before anyone is told. The raised generation is what makes the document
// node drop its old link nodes.
void BodyInteraction::setRuns(QList<TextRun> runs, QList<FocusableLink> links) {
  focus_.setLinks(std::move(links));
  selection_.setRuns(std::move(runs));
  ++generation_;
  pressedLink_ = -1;
  dragging_ = false;
  hovered_ = -1;
  showAddress();
  // Tab stops at a body only for its links.
  if (canvas_) {
    canvas_->setFocusPolicy(focus_.links().isEmpty() ? Qt::ClickFocus : Qt::StrongFocus);
    if (QAccessible::isActive()) {
      // A running screen reader has to ask for the children again, as links may have come, gone or
      // moved.
      QAccessibleEvent reorder(canvas_.data(), QAccessible::ObjectReorder);
      QAccessible::updateAccessibility(&reorder);
    }
  }
  changed();
}

QString BodyInteraction::linkAddress(int link) const {
  // Takes the runs' link value, not a position. -1 or a missing address source gives an empty
  // string, which showAddress() takes as nothing to show.
  return link >= 0 && addressOf_ ? addressOf_(link) : QString();
}

// A linkAt_ function, when set, answers alone; otherwise the run under the point tells its link.
// -1 means none.
int BodyInteraction::linkAt(QPointF document) const {
  if (linkAt_) return linkAt_(document);
  const int run = selection_.runAt(document);
  return run >= 0 ? selection_.runs()[run].link : -1;
}

// The origin is where the document's top left corner stands in the canvas: with an origin of (0,
// 20), the document point (5, 5) is drawn at (5, 25).
void BodyInteraction::setOrigin(QPointF origin) {
  if (origin_ == origin) return;
  origin_ = origin;
  if (canvas_) canvas_->update();
}

void BodyInteraction::copy() const {
  // With nothing selected the clipboard keeps what it has.
  if (selection_.hasSelection()) QGuiApplication::clipboard()->setText(selection_.selectedText());
}

void BodyInteraction::selectAll() {
  selection_.selectAll();
  changed();
}

// Takes a position among the focusable links and hands on the link value found there. A position
// out of range, or no opener, does nothing.
void BodyInteraction::activate(int position) {
  const QList<FocusableLink>& links = focus_.links();
  if (position < 0 || position >= links.size() || !openLink_) return;
  openLink_(links[position].link);
}

void BodyInteraction::reveal(const QRectF& box) const {
  if (!canvas_) return;
  if (revealInside_) revealInside_(box);
  // toCanvas() is worked out after revealInside_ has run, so an origin that it changes is taken
  // into account.
  revealInViews(canvas_, QRectF(toCanvas(box.topLeft()), box.size()).toAlignedRect());
}

void revealInViews(QWidget* body, const QRect& box) {
  if (!body) return;
  // Eight pixels of room on each side keep the box off the edge of the view.
  const QRect shown = box.adjusted(-8, -8, 8, 8);
  // The inner scroll area first: the outer ones then see where it put the box.
  for (QWidget* w = body->parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(body)) continue;
    // Mapped anew for each area, since scrolling an inner one moves the body within the outer
    // ones. ensureVisible() wants a center and margins: a box 100 wide becomes 116 with its room,
    // so 58 on either side.
    const QPoint center = body->mapTo(area->widget(), shown.center());
    area->ensureVisible(center.x(), center.y(), shown.width() / 2, shown.height() / 2);
  }
}

QMenu* BodyInteraction::contextMenu(QWidget* parent, int link) {
  // The menu's parent can be any widget, so the menu may outlive this object; the guarded pointer
  // turns a late choice into nothing.
  QPointer<BodyInteraction> self(this);
  BodyMenuEntries entries;
  if (selection_.hasSelection())
    entries.copy = [self] {
      if (self) self->copy();
    };
  if (!selection_.runs().isEmpty())
    entries.selectAll = [self] {
      if (self) self->selectAll();
    };
  entries.linkAddress = linkAddress(link);
  return bodyContextMenu(parent, std::move(entries));
}

std::pair<int, int> BodyInteraction::bodySelection() const {
  return selection_.hasSelection() ? selection_.selectedOffsets() : std::pair(0, 0);
}

void BodyInteraction::selectBodyText(int start, int end) {
  if (start == end) selection_.clear();
  else selection_.selectOffsets(start, end);
  if (canvas_) canvas_->update();
}

QRect BodyInteraction::bodyCharacterRect(int offset) const {
  const QRectF box = selection_.characterRect(offset);
  // Rounds outward so that the whole character is inside: a box from x 10.4 to 18.2 becomes 10 to
  // 19.
  return box.isEmpty() ? QRect() : QRectF(toCanvas(box.topLeft()), box.size()).toAlignedRect();
}

int BodyInteraction::bodyOffsetAt(QPoint point) const {
  // The point goes from canvas to document coordinates, then to a place in the runs, then to an
  // offset in the whole text.
  return selection_.offsetOf(selection_.positionAt(toDocument(QPointF(point))));
}

void BodyInteraction::revealBodyOffset(int offset) { reveal(selection_.characterRect(offset)); }

QString BodyInteraction::bodyLinkText(int position) const {
  const QList<FocusableLink>& links = focus_.links();
  return position >= 0 && position < links.size() ? links[position].text : QString();
}

QString BodyInteraction::bodyLinkAddress(int position) const {
  const QList<FocusableLink>& links = focus_.links();
  return position >= 0 && position < links.size() ? linkAddress(links[position].link) : QString();
}

QRect BodyInteraction::bodyLinkRect(int position) const {
  const QList<FocusableLink>& links = focus_.links();
  if (position < 0 || position >= links.size()) return {};
  QRectF box;
  // A wrapped link has several rects, and this is the one box round them: 20 by 10 at (80, 0) and
  // 30 by 10 at (0, 12) give 100 by 22 at (0, 0).
  for (const QRectF& r : links[position].rects) box |= r;
  return QRectF(toCanvas(box.topLeft()), box.size()).toAlignedRect();
}

std::pair<int, int> BodyInteraction::bodyLinkRange(int position) const {
  const QList<FocusableLink>& links = focus_.links();
  if (position < 0 || position >= links.size()) return {-1, -1};
  const int link = links[position].link;
  const QList<TextRun>& runs = selection_.runs();
  int start = -1;
  int end = -1;
  // A link can be split over several runs. The start comes from its first run and the end from its
  // last: pieces at 3 to 5 and 5 to 8 give 3 to 8. A link that no run carries leaves both at -1.
  for (int i = 0; i < runs.size(); ++i) {
    if (runs[i].link != link) continue;
    if (start < 0) start = selection_.offsetOf({i, 0});
    end = selection_.offsetOf({i, int(runs[i].text.size())});
  }
  return {start, end};
}

void BodyInteraction::paint(QPainter& painter, const QRectF& exposed,
                            const ui::ColorScheme& colors) const {
  // The exposed area is in canvas coordinates and the rects are in document ones, so it is shifted
  // back to ask for them and each result is shifted forward to be drawn.
  const QRectF visible = exposed.translated(-origin_);
  const QList<QRectF> rects = selection_.highlightRects(visible);
  if (!rects.isEmpty()) {
    const QColor fill = ui::withAlpha(colors.primary, kHighlightOpacity);
    for (const QRectF& r : rects) painter.fillRect(r.translated(origin_), fill);
  }
  const FocusableLink* link = focus_.focused();
  // focus_ can keep its link while the window is inactive or a menu is open, so the ring also asks
  // whether the canvas has the focus.
  if (link && canvas_ && canvas_->hasFocus()) {
    QList<QRectF> boxes;
    for (const QRectF& r : link->rects) boxes.append(r.translated(origin_));
    paintLinkRing(painter, boxes, colors.secondary);
  }
}

// True ends the event here, false lets the canvas have it too. Leaving, hiding and focus changes
// are only watched, so they go on to the canvas.
bool BodyInteraction::eventFilter(QObject* watched, QEvent* event) {
  if (watched != canvas_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      return mousePress(event);
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      // Qt sends this in place of the second press, so the word is selected here and a drag can go
      // on from it. The time and place are kept for mousePress() to recognize a third press.
      selection_.selectWordAt(toDocument(mouse->position()));
      // Forgotten so that the release after a double click does not open the link under it.
      pressedLink_ = -1;
      dragging_ = true;
      doubleClicked_ = true;
      doubleClickedAt_ = mouse->timestamp();
      doubleClickPoint_ = mouse->position();
      changed();
      return true;
    }
    case QEvent::Leave:
      hover(-1);
      return false;
    case QEvent::Hide:
      hovered_ = -1;
      // Takes the address down only if this body had put it up, and the cleared flag keeps that
      // from happening twice.
      if (std::exchange(addressShown_, false)) showLinkAddress(canvas_, {});
      return false;
    case QEvent::MouseMove:
      return mouseMove(event);
    case QEvent::MouseButtonRelease:
      return mouseRelease(event);
    case QEvent::ShortcutOverride: {
      // Ahead of the window's shortcuts on the same keys, as a text field is.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
        // An accepted override makes Qt deliver the keys as an ordinary key press, which
        // keyPress() then handles.
        event->accept();
        return true;
      }
      return false;
    }
    case QEvent::KeyPress:
      return keyPress(event);
    case QEvent::FocusIn: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Only arriving by Tab or Shift+Tab picks a link; focus from a click leaves the links
      // without one.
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
      showAddress();
      if (canvas_) canvas_->update();
      return false;
    }
    case QEvent::ContextMenu: {
      auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      // The link under the pointer, or the focused one for the menu key.
      int link = -1;
      if (menuEvent->reason() == QContextMenuEvent::Mouse) link = linkAt(toDocument(menuEvent->pos()));
      else if (const FocusableLink* focused = focus_.focused()) link = focused->link;
      QMenu* menu = contextMenu(canvas_, link);
      menu->setAttribute(Qt::WA_DeleteOnClose);
      // popup() returns at once, so the menu has to delete itself when it closes.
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
  // A third press soon after a double click, where it was: the paragraph.
  const bool triple =
      std::exchange(doubleClicked_, false) &&
      mouse->timestamp() - doubleClickedAt_ <
          ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
      (mouse->position() - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
  // The check has already used up the double click flag, so a fourth press counts as an ordinary
  // one.
  if (triple) {
    selection_.selectParagraphAt(at);
    pressedLink_ = -1;
    dragging_ = false;
    changed();
    return true;
  }
  // Shift moves the end of the present selection to the point; a plain press begins a new one
  // there.
  if (mouse->modifiers() & Qt::ShiftModifier) selection_.dragTo(at);
  else selection_.press(at);
  // Only noted here: the link opens on release, unless the press has become a drag by then.
  pressedLink_ = linkAt(at);
  pressedAt_ = mouse->position();
  dragging_ = true;
  if (focus_.focused()) {
    focus_.clear();  // the keyboard's place in the links goes with a click
    showAddress();
  }
  changed();
  return true;
}

bool BodyInteraction::mouseMove(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF at = toDocument(mouse->position());
  updateCursor(at);
  // The cursor and the hovered link follow each move, but the selection follows only while a drag
  // is on and the left button is still down.
  if (!dragging_ || !(mouse->buttons() & Qt::LeftButton)) return false;
  // A press on a link that moves a little is still a click.
  if (pressedLink_ >= 0 &&
      (mouse->position() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
    return true;
  // Once past the drag distance the press stays a drag, even if the pointer comes back. With a
  // distance of 10, a move of 3 across and 4 down has length 7 and is still a click.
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
    // Where the platform has a separate mouse selection, as X11 does, the selected text goes there
    // for pasting with the middle button.
    if (clipboard->supportsSelection())
      clipboard->setText(selection_.selectedText(), QClipboard::Selection);
  }
  if (link >= 0 && !selection_.hasSelection() && openLink_) {
    // Set only for the length of the callback: code that runs inside it can read where the click
    // was, while opening by keyboard leaves it unset.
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
    // Shift+Tab can arrive as Backtab or as Tab with Shift held, and both go backward. Tab with
    // Ctrl or Alt does not come here.
    return tab(key->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
  }
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
      modifiers == Qt::NoModifier && focus_.focused()) {
    activate(focus_.current());
    return true;
  }
  // Last, so that copying, selecting and the links have first call on a key; what does not scroll
  // either goes on to the canvas.
  return scrollReadingView(canvas_, *key);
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

// Focuses the link at a position, brings all its lines into view, then tells the screen reader and
// shows the address. The focus is set first because the later steps read it back from focus_.
void BodyInteraction::focusLink(int position) {
  focus_.focusAt(position);
  if (const FocusableLink* link = focus_.focused()) {
    QRectF box;
    for (const QRectF& r : link->rects) box |= r;
    reveal(box);
    if (QAccessible::isActive() && canvas_) {
      QAccessibleEvent focused(canvas_.data(), QAccessible::Focus);
      // The child number is the link's position, the same index BodyNode::child() takes, so the
      // reader lands on the link and not on the document.
      focused.setChild(position);
      QAccessible::updateAccessibility(&focused);
    }
  }
  showAddress();
  if (canvas_) canvas_->update();
}

// The common end of a change to the runs or the selection: repaint, tell a running screen reader,
// then emit the signal, which goes out even without a canvas.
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

void BodyInteraction::hover(int link) {
  if (hovered_ == link) return;
  hovered_ = link;
  showAddress();
}

void BodyInteraction::showAddress() {
  if (!canvas_) return;
  int link = hovered_;
  // A hovered link goes before the focused one, and the focused one counts only while the canvas
  // has the focus.
  if (link < 0 && canvas_->hasFocus() && focus_.focused()) link = focus_.focused()->link;
  const QString address = linkAddress(link);
  // With nothing to show and nothing shown by this body, the address line is left alone.
  if (address.isEmpty() && !addressShown_) return;
  addressShown_ = !address.isEmpty();
  showLinkAddress(canvas_, address);
}

void BodyInteraction::updateCursor(QPointF document) {
  if (!canvas_) return;
  const int link = linkAt(document);
  // Hovering is updated here too, so one lookup of the link serves both the address and the
  // cursor.
  hover(link);
  const Qt::CursorShape shape = link >= 0                       ? Qt::PointingHandCursor
                                : selection_.runAt(document) >= 0 ? Qt::IBeamCursor
                                                                  : Qt::ArrowCursor;
  // Moves come in quickly, so the cursor is set only when its shape changes.
  if (canvas_->cursor().shape() != shape) canvas_->setCursor(shape);
}

}  // namespace qp
