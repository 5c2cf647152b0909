/*
 * Builds the navigation column as a scrolling list of self-painted rows from the counts, tags,
 * accounts and outbox providers. A change or failure in one of them requests a render, and
 * render() deletes the whole list and builds it again, so a pointer to a row is good only until
 * then. Each entry keeps the path segments its row stands for; a new location is compared with
 * these and marks the rows in place, without a rebuild. Hover is worked out by the sidebar as well
 * as by the rows, because scrolling moves rows under a pointer that stands still.
 */
#include "app/shell/sidebar.h"

#include "core/models/account.h"
#include "core/models/counts.h"
#include "core/models/tag.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/counts_controller.h"
#include "core/providers/derived_providers.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "core/router/routes.h"
#include "core/theme/colors.h"
#include "core/widgets/shortcuts_help.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// The values of ui::Icon are code points of the icon font, so a cast yields a glyph without an
// enumerator of its own.
constexpr ui::Icon glyph(char16_t codepoint) {
  return static_cast<ui::Icon>(codepoint);
}

// The one icon font has an outlined form of only a few glyphs; the others are drawn.
namespace icons {
constexpr ui::Icon inbox = glyph(0xe156);
constexpr ui::Icon inboxOutline = ui::Icon::InboxOutline;
constexpr ui::Icon pushPin = glyph(0xf10d);
constexpr ui::Icon pushPinOutline = ui::Icon::PushPinOutline;
constexpr ui::Icon flag = glyph(0xe153);
constexpr ui::Icon flagOutlined = glyph(0xe16e);
constexpr ui::Icon unread = glyph(0xe159);
constexpr ui::Icon unreadOutlined = glyph(0xe0e1);
// Already the outline of a clock, as Material's outlined snooze is: one form for both.
constexpr ui::Icon snooze = glyph(0xe046);
constexpr ui::Icon drafts = glyph(0xe151);
constexpr ui::Icon draftsOutline = ui::Icon::DraftsOutline;
constexpr ui::Icon send = glyph(0xe163);
constexpr ui::Icon sendOutline = ui::Icon::SendOutline;
constexpr ui::Icon archive = glyph(0xe149);
constexpr ui::Icon archiveOutline = ui::Icon::ArchiveOutline;
constexpr ui::Icon allInboxes = glyph(0xe97f);
constexpr ui::Icon allInboxesOutline = ui::Icon::AllInboxesOutline;
constexpr ui::Icon report = glyph(0xe160);
constexpr ui::Icon reportOutlined = glyph(0xf052);
constexpr ui::Icon trash = glyph(0xe872);
constexpr ui::Icon trashOutlined = glyph(0xe92e);
constexpr ui::Icon outbox = glyph(0xef5f);
constexpr ui::Icon tune = glyph(0xe429);
constexpr ui::Icon add = glyph(0xe145);
constexpr ui::Icon settings = glyph(0xe8b8);
constexpr ui::Icon keyboard = glyph(0xe312);
constexpr ui::Icon edit = glyph(0xe3c9);
constexpr ui::Icon mail = glyph(0xe158);
constexpr ui::Icon error = glyph(0xe000);
constexpr ui::Icon keyOff = glyph(0xeb84);
constexpr ui::Icon pause = glyph(0xe034);
}  // namespace icons

constexpr int kIconSize = 22;
constexpr int kDotSize = 12;
// The dot is centred in this box with (24 - 12) / 2 = 6 pixels free on each side. Its label starts
// at 16 + 24 + 12 = 52, that of a row with an icon at 16 + 22 + 12 = 50.
constexpr int kDotBox = 24;
constexpr int kGap = 12;
constexpr int kTrailingGap = 8;
constexpr int kPadding = 16;  // inside the row, at both ends
constexpr int kInset = 12;    // between the column's edges and a row
constexpr int kMarkerSize = 18;

// The filled icon marks the row of the current location, the outlined one is for the rest.
struct ViewRow {
  MailView view;
  QString label;
  ui::Icon filled;
  ui::Icon outlined;
};

// Drafts come before sent here, unlike the order of the views themselves.
const QList<ViewRow>& viewRows() {
  // Built on the first call and kept for later renders. render() walks it in this order and puts
  // the outbox row in just before sent.
  static const QList<ViewRow> rows{
      {MailView::inbox, u"Inbox"_s, icons::inbox, icons::inboxOutline},
      {MailView::pinned, u"Pinned"_s, icons::pushPin, icons::pushPinOutline},
      {MailView::flagged, u"Flagged"_s, icons::flag, icons::flagOutlined},
      {MailView::unread, u"Unread"_s, icons::unread, icons::unreadOutlined},
      {MailView::snoozed, u"Snoozed"_s, icons::snooze, icons::snooze},
      {MailView::drafts, u"Drafts"_s, icons::drafts, icons::draftsOutline},
      {MailView::sent, u"Sent"_s, icons::send, icons::sendOutline},
      {MailView::archive, u"Archive"_s, icons::archive, icons::archiveOutline},
      {MailView::all, u"All mail"_s, icons::allInboxes, icons::allInboxesOutline},
      {MailView::junk, u"Spam"_s, icons::report, icons::reportOutlined},
      {MailView::trash, u"Recently deleted"_s, icons::trash, icons::trashOutlined},
  };
  return rows;
}

// The held value, or the one held before a reload or failure; none before any.
template <class T, class P>
T currentOr(state::Scope& scope, const P& provider) {
  const auto held = scope.read(provider);
  const T* value = held.current();
  // A missing value becomes empty counts or an empty list, so render() needs no null checks;
  // whether the counts are known at all it asks separately.
  return value ? *value : T{};
}

// The name is what a screen reader says, the tip what the pointer shows; for a failed account the
// tip carries the error text. Qt would show a tooltip that looks like HTML as rich text, hence
// plainToolTip().
ui::IconView* markerIcon(ui::Icon icon, ui::ThemeColor color, const QString& name,
                         const QString& tip, QWidget* parent) {
  auto* view = new ui::IconView(icon, kMarkerSize, std::move(color), parent);
  view->setAccessibleName(name);
  view->setToolTip(ui::plainToolTip(tip));
  return view;
}

// The side margins add up to 28, the inset of a row plus its padding, so the title lines up with
// the icons and dots of the rows below it.
QWidget* sectionHeader(const QString& title, QWidget* parent) {
  const ui::Theme& theme = ui::activeTheme();
  auto* label = new ui::TextLabel(title, theme.text.titleSmall, parent);
  label->setSingleLine(true);
  label->setColor(&ui::ColorScheme::onSurfaceVariant);
  label->setContentsMargins(kInset + kPadding, 8, kInset + kPadding, 8);
  label->setAccessibleName(title);
  ui::setAccessibleRole(label, QAccessible::Heading);
  return label;
}

QWidget* sectionDivider(QWidget* parent) {
  auto* box = new QWidget(parent);
  // The line of 1 pixel with 8 above and 8 below makes 17.
  box->setFixedHeight(17);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(28, 8, 28, 8);
  auto* line = new ui::Surface(&ui::ColorScheme::outlineVariant, 0, box);
  line->setFixedHeight(1);
  row->addWidget(line);
  return box;
}

}  // namespace

QString notSentText(int failed) {
  return QString::number(failed) + u" not sent"_s;
}

// The marker belongs to `parent`. Null means that the status needs none, and setMarker() takes
// that as it is.
QWidget* accountStatusMarker(const Account& account, QWidget* parent) {
  switch (account.status) {
    case AccountStatus::initialSync: {
      auto* progress = new ui::CircularProgress(14, 2, parent);
      QString text = u"Syncing"_s;
      // Without a known total there is no fraction to show, and this check also prevents a
      // division by zero. With 30 of 120 done the ring stands at 0.25 and the text reads "Syncing,
      // 25 %"; a count beyond the total is held at 100 %.
      if (account.syncProgress && account.syncProgress->total > 0) {
        const double fraction = std::clamp(
            double(account.syncProgress->done) / double(account.syncProgress->total), 0.0, 1.0);
        progress->setValue(fraction);
        text = u"Syncing, "_s + QString::number(std::lround(fraction * 100)) + u" %"_s;
      }
      progress->setAccessibleName(text);
      progress->setToolTip(ui::plainToolTip(text));
      return progress;
    }
    case AccountStatus::error: {
      // Trimmed only to decide whether there is a text: an error of mere spaces counts as none. A
      // text that is left proves that lastError has a value, so it can be dereferenced below.
      const QString error = account.lastError.value_or(QString()).trimmed();
      return markerIcon(icons::error, &ui::ColorScheme::error, u"Sync error"_s,
                        error.isEmpty() ? u"Sync error"_s : *account.lastError, parent);
    }
    case AccountStatus::reauthRequired:
      return markerIcon(icons::keyOff, &ui::ColorScheme::error, u"Needs sign-in"_s,
                        u"Sign in again"_s, parent);
    case AccountStatus::paused:
      return markerIcon(icons::pause, &ui::ColorScheme::onSurfaceVariant, u"Paused"_s, u"Paused"_s,
                        parent);
    case AccountStatus::ok:
    case AccountStatus::syncing:
    case AccountStatus::unknown:
      break;
  }
  return nullptr;
}

SidebarTile::SidebarTile(Spec spec, bool wide, QWidget* parent)
    : QAbstractButton(parent), spec_(std::move(spec)), wide_(wide) {
  // QAbstractButton makes a shortcut of the letter after an ampersand, so a tag named R&D would
  // claim Alt+D. The text therefore goes through literalMnemonic(), while paintEvent() draws
  // spec_.label itself.
  setText(ui::literalMnemonic(spec_.label));
  setAccessibleName(spec_.label);
  if (const auto badge = shownBadge()) setAccessibleDescription(QString::number(*badge));
  installTileNodes();
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Zero counts as no badge. The painting, the measured width and the accessible description all ask
// here, so they agree on whether there is one.
std::optional<int> SidebarTile::shownBadge() const {
  if (spec_.badge && *spec_.badge > 0) return spec_.badge;
  return std::nullopt;
}

// Icon::None keeps the present icon. Any other icon is stored and repainted even if the selection
// stays as it was, but assistive technology hears only of a real change, since markSelection()
// goes over all the rows each time.
void SidebarTile::setSelected(bool selected, ui::Icon icon) {
  if (icon != ui::Icon::None) spec_.icon = icon;
  if (selected == selected_ && icon == ui::Icon::None) return;
  const bool changed = selected != selected_;
  selected_ = selected;
  update();
  if (changed) {
    QAccessible::State state;
    // In this event a set flag says which state changed, not its new value, so it is true for a
    // row that loses the selection too. The value itself comes from TileNode::state().
    state.selected = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
  }
}

// Takes ownership of the marker and deletes the one before it, so the marker already set must not
// be passed again. Null removes it.
void SidebarTile::setMarker(QWidget* marker) {
  delete marker_;
  marker_ = marker;
  if (marker_) {
    marker_->setParent(this);
    // Its tooltip needs the pointer; a click on it still reaches the row.
    marker_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    marker_->show();
  }
  placeMarker();
}

QSize SidebarTile::markerSize() const {
  if (!marker_) return {};
  // A widget with a fixed size can give a smaller hint, so the larger of hint and minimum counts
  // in each direction.
  return marker_->sizeHint().expandedTo(marker_->minimumSize());
}

namespace {

// A row is one button for screen readers that says whether it is the current place; Qt's own
// node of a checkable button would make it a check box instead.
class TileNode final : public QAccessibleWidget {
 public:
  explicit TileNode(SidebarTile* tile) : QAccessibleWidget(tile, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = tile()->isSelected();
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return tile()->accessibleName();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    // The base node offers no press, so without this a screen reader could focus the row but not
    // activate it. doAction() answers it with click(), which takes the same path as the mouse.
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == pressAction())
      tile()->click();
    else
      QAccessibleWidget::doAction(name);
  }

 private:
  SidebarTile* tile() const { return static_cast<SidebarTile*>(widget()); }
};

QAccessibleInterface* tileNodeFactory(const QString& key, QObject* object) {
  // Qt asks the installed factories about objects of other classes too; null leaves those to the
  // next factory. Taking the name from the meta object keeps the namespace in it.
  if (key != QLatin1StringView(SidebarTile::staticMetaObject.className())) return nullptr;
  auto* tile = qobject_cast<SidebarTile*>(object);
  return tile ? new TileNode(tile) : nullptr;
}

}  // namespace

void SidebarTile::installTileNodes() {
  // The factory serves the whole process, so the static lets only the first row install it.
  static const bool installed = [] {
    QAccessible::installFactory(tileNodeFactory);
    return true;
  }();
  Q_UNUSED(installed)
}

QSize SidebarTile::sizeHint() const {
  // The width is 32 + 24 + 12 + 80 = 148, the last part being room for some of the label; the
  // expanding policy then stretches the row over the column. Rows are 40 high in the wide layout
  // and 48 otherwise.
  return {kPadding * 2 + kDotBox + kGap + 80, wide_ ? 40 : 48};
}

void SidebarTile::setHovered(bool hovered) {
  // followPointer() calls this for all rows on every scroll step, so a row whose state stays the
  // same must not repaint.
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  update();
}

void SidebarTile::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  setHovered(true);
}

void SidebarTile::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovered(false);
}

QSize SidebarTile::minimumSizeHint() const {
  // Leaves no room for the label, which is elided instead, so that a long name cannot force the
  // column wider.
  return {kPadding * 2 + kDotBox, wide_ ? 40 : 48};
}

// Measured in bold even when the badge is drawn in medium weight, so one width serves both. Zero
// means no badge, which placeMarker() tests for.
int SidebarTile::badgeWidth() const {
  const auto badge = shownBadge();
  if (!badge) return 0;
  const QFontMetrics metrics(ui::activeTheme().text.labelLarge.withWeight(QFont::Bold).font);
  return metrics.horizontalAdvance(QString::number(*badge)) + 1;
}

// From the end of the row inwards come the badge and then the marker. In a row 240 wide with a
// badge of 18 and a marker of 18, right goes from 224 to 198 and the marker starts at 180.
// paintEvent() keeps the same space free of the label, so the two must change together.
void SidebarTile::placeMarker() {
  if (!marker_) return;
  const QSize size = markerSize();
  int right = width() - kPadding;
  if (const int badge = badgeWidth()) right -= badge + kTrailingGap;
  marker_->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(),
                       size.height());
}

void SidebarTile::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  placeMarker();
}

// Paints from back to front: the selection, the tint for press, hover or focus, the dot or icon,
// the badge, and last the label in what is left.
void SidebarTile::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::activeTheme();
  const ui::ColorScheme& c = theme.colors;
  const bool selected = selected_;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  // Half the height as radius gives the row fully round ends.
  const qreal radius = box.height() / 2;
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.secondaryContainer);
    p.drawRoundedRect(box, radius, radius);
  }
  // Focus uses the tint of hover, and the style draws no frame here, so this is what shows a
  // keyboard user the current row. A press is stronger, 0.12 against 0.08.
  if (isDown() || hovered_ || hasFocus()) {
    p.setPen(Qt::NoPen);
    p.setBrush(
        ui::withAlpha(selected ? c.onSecondaryContainer : c.onSurface, isDown() ? 0.12 : 0.08));
    p.drawRoundedRect(box, radius, radius);
  }

  const QColor foreground = selected      ? c.onSecondaryContainer
                            : spec_.muted ? c.onSurfaceVariant
                                          : c.onSurface;
  int x = kPadding;
  const int middle = height() / 2;
  if (spec_.dot) {
    p.setPen(Qt::NoPen);
    p.setBrush(*spec_.dot);
    p.drawEllipse(
        QRectF(x + (kDotBox - kDotSize) / 2.0, middle - kDotSize / 2.0, kDotSize, kDotSize));
    x += kDotBox;
  } else {
    const QColor iconColor = selected ? c.onSecondaryContainer : c.onSurfaceVariant;
    const QPixmap pixmap = ui::Icons::pixmap(spec_.icon, kIconSize, iconColor, devicePixelRatioF());
    p.drawPixmap(QPoint(x, middle - kIconSize / 2), pixmap);
    x += kIconSize;
  }
  x += kGap;

  int right = width() - kPadding;
  if (const auto badge = shownBadge()) {
    const bool strong = spec_.emphasisedBadge;
    const ui::TextStyle style =
        theme.text.labelLarge.withWeight(strong ? QFont::Bold : QFont::Medium);
    const QColor color = !strong    ? c.onSurfaceVariant
                         : selected ? c.onSecondaryContainer
                                    : c.primary;
    const int w = badgeWidth();
    p.setFont(style.font);
    p.setPen(color);
    p.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight,
               QString::number(*badge));
    right -= w + kTrailingGap;
  }
  // The marker is a child widget and paints itself; only its space is taken off here.
  if (marker_) right -= markerSize().width() + kTrailingGap;

  const ui::TextStyle labelStyle =
      theme.text.labelLarge.withWeight(selected ? QFont::Bold : QFont::Medium);
  p.setFont(labelStyle.font);
  p.setPen(foreground);
  // The label gets the rest: for an account row 240 wide with a badge and a marker of 18 each, it
  // runs from 52 to 172, which is 120 pixels. In a very narrow row the difference would turn
  // negative, so it stops at 0.
  const QRect labelBox(x, 0, std::max(0, right - x), height());
  p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(spec_.label, Qt::ElideRight, labelBox.width()));
}

Sidebar::Sidebar(state::Scope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  setObjectName(u"sidebar"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The scroll area stays out of the Tab order, so the focus goes straight to the rows.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_);
  // Scrolling moves the rows without a move of the pointer, so the highlight has to be worked out
  // anew.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &Sidebar::followPointer);

  const auto later = [this](const auto&) { render_.request(); };
  // A failed provider changes what can be shown as well, so it asks for a render just like a new
  // value.
  const auto failed = [this](std::exception_ptr) { render_.request(); };
  subs_ += scope_.listen(countsProvider, later, false, failed);
  subs_ += scope_.listen(tagsProvider, later, false, failed);
  subs_ += scope_.listen(accountsProvider, later, false, failed);
  subs_ += scope_.listen(outboxCountsProvider, later, false, failed);
  // The first list is built directly, so the rows are there as soon as the sidebar is.
  render();
}

// The highlight moves to the row now under the pointer, as it would on the next move.
void Sidebar::followPointer() {
  const QPoint pointer = QCursor::pos();
  const QWidget* viewport = scroll_->viewport();
  // A row scrolled out of view still has a geometry that can lie under the pointer, so the pointer
  // must be within the viewport first.
  const bool inside = viewport->rect().contains(viewport->mapFromGlobal(pointer));
  for (SidebarTile* t : tiles())
    t->setHovered(inside && t->isVisible() && t->rect().contains(t->mapFromGlobal(pointer)));
}

void Sidebar::dropHighlight() {
  for (SidebarTile* t : tiles()) t->setHovered(false);
}

// A row only hears the pointer move over it: a page shown over the sidebar, a moved window or a
// pointer that left the window tell it nothing.
void Sidebar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The sidebar can be shown in another window than before. The filter moves along, so that events
  // of the old window no longer touch the highlight.
  if (window_ != window()) {
    if (window_) window_->removeEventFilter(this);
    window_ = window();
    window_->installEventFilter(this);
  }
  followPointer();
}

void Sidebar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  dropHighlight();
}

// Watches the window and, through addTile(), the rows. It only observes: the events go on to their
// receivers.
bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == window_) {
    // A hidden sidebar follows the pointer again when it shows.
    if (type == QEvent::Move && isVisible()) followPointer();
    if (type == QEvent::Leave) dropHighlight();
  } else if (type == QEvent::Enter && qobject_cast<SidebarTile*>(watched)) {
    // Qt sends the leave to the row it last saw under the pointer, which after a scroll is not
    // the highlighted one.
    followPointer();
  }
  return QWidget::eventFilter(watched, event);
}

void Sidebar::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  dropHighlight();
}

void Sidebar::setLocation(const QUrl& location) {
  location_ = location;
  segments_ = nav::parseLocation(location.toString(QUrl::FullyEncoded)).segments;
  // Marked in place: the tap that moved the location may still be running in a row.
  markSelection();
}

void Sidebar::setWide(bool wide) {
  // The width decides on the compose button or the header, on the row height and on the shortcuts
  // row, so a change needs a full rebuild and an equal value none.
  if (wide == wide_) return;
  wide_ = wide;
  // At once: a drawer opening with this sidebar gives the focus to one of its rows.
  render();
}

// Null when the location has no row of its own, as with the settings pages.
SidebarTile* Sidebar::selectedTile() const {
  for (const Entry& entry : entries_)
    if (entry.tile && entry.tile->isSelected()) return entry.tile;
  return nullptr;
}

QList<SidebarTile*> Sidebar::tiles() const {
  QList<SidebarTile*> all;
  for (const Entry& entry : entries_)
    if (entry.tile) all.append(entry.tile);
  return all;
}

// The first match from the top wins, so for a tag named like a view this returns the view's row.
SidebarTile* Sidebar::tile(const QString& label) const {
  for (const Entry& entry : entries_)
    if (entry.tile && entry.tile->label() == label) return entry.tile;
  return nullptr;
}

void Sidebar::markSelection() {
  for (const Entry& entry : entries_) {
    if (!entry.tile) continue;
    // Rows that only open something, such as Settings, have no segments and are never marked;
    // without the first test a location with no segments would mark them all. A tag row holds
    // "tag" and its id, and both must match.
    const bool selected = !entry.segments.isEmpty() && entry.segments == segments_;
    entry.tile->setSelected(selected, selected ? entry.filled : entry.outlined);
  }
}

// For rows that are places in the list. actionTaken() goes out before the navigation, so its
// listeners run while the old location still stands; push() keeps the same order for pages opened
// on top.
void Sidebar::go(const QString& location) {
  Q_EMIT actionTaken();
  scope_.read(routerProvider)->go(location);
}

void Sidebar::push(const QString& location) {
  Q_EMIT actionTaken();
  scope_.read(routerProvider)->push(location).detach();
}

SidebarTile* Sidebar::addTile(QVBoxLayout* column, SidebarTile::Spec spec,
                              std::function<void()> action, QStringList segments, ui::Icon filled) {
  // Read before the spec is moved into the row, which leaves nothing to rely on in it.
  const ui::Icon outlined = spec.icon;
  auto* tile = new SidebarTile(std::move(spec), wide_, content_);
  // The filter sees the pointer enter the row, which is where a highlight left behind by scrolling
  // gets cleared.
  tile->installEventFilter(this);
  // A later turn: the navigation may rebuild this list, and the row must not go inside its
  // own click.
  connect(
      tile, &QAbstractButton::clicked, this, [this, action = std::move(action)] { action(); },
      Qt::QueuedConnection);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(kInset, 0, kInset, 0);
  row->addWidget(tile);
  column->addLayout(row);
  // The row belongs to content_; the entry only refers to it. A row given no filled icon keeps its
  // one icon when selected.
  entries_.append(
      Entry{tile, std::move(segments), outlined, filled == ui::Icon::None ? outlined : filled});
  return tile;
}

// Rebuilds the list from what the providers hold now. The scroll position and the focused row are
// noted first, the old list is deleted, the new one is filled from top to bottom, and then
// position, selection and focus are put back.
void Sidebar::render() {
  const Counts counts = currentOr<Counts>(scope_, countsProvider);
  const bool countsKnown = scope_.read(countsProvider).hasValue();
  const QList<Tag> tags = currentOr<QList<Tag>>(scope_, tagsProvider);
  const QList<Account> accounts = currentOr<QList<Account>>(scope_, accountsProvider);
  OutboxCounts outbox;
  // This provider is read directly, so a failure arrives as an exception; outbox then keeps its
  // default values and the rest of the list is still built.
  try {
    outbox = scope_.read(outboxCountsProvider);
  } catch (...) {
    // Signed out or not loaded: nothing waits in the outbox that can be shown.
  }

  const int keep = scroll_->verticalScrollBar()->value();
  // The row with the keyboard focus keeps it in the rebuilt list (found again by its label
  // and place), so a count refresh never drops the focus.
  std::optional<std::pair<QString, QStringList>> focused;
  for (const Entry& entry : entries_)
    if (entry.tile && entry.tile->hasFocus()) focused = std::pair(entry.tile->label(), entry.segments);
  // The entries go before the rows they point to: deleting the content can move the scroll bar,
  // and followPointer() would then walk over deleted rows.
  entries_.clear();
  delete content_;
  content_ = new QWidget;
  content_->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 8, 0, 16);  // the list ends with a free space
  column->setSpacing(0);
  const ui::Theme& theme = ui::activeTheme();

  // Either the compose button or the header exists, and the pointer to the other is cleared, since
  // the old one was deleted with the former list.
  if (wide_) {
    auto* compose = new QPushButton(u"Compose"_s, content_);
    compose->setObjectName(u"sidebarCompose"_s);
    compose->setProperty("qpVariant", u"tonal"_s);
    compose->setIcon(ui::Icons::icon(icons::edit, 24, &ui::ColorScheme::onSecondaryContainer));
    compose->setIconSize({24, 24});
    compose->setMinimumHeight(56);
    compose->setCursor(Qt::PointingHandCursor);
    // Queued as for the rows: the navigation may lead to a render, which would delete the button
    // inside its own click.
    connect(
        compose, &QPushButton::clicked, this, [this] { push(Routes::compose); },
        Qt::QueuedConnection);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(kInset, 4, kInset, 12);
    row->addWidget(compose, 0, Qt::AlignLeft);
    column->addLayout(row);
    compose_ = compose;
    drawerHeader_ = nullptr;
  } else {
    auto* header = new QWidget(content_);
    header->setObjectName(u"sidebarDrawerHeader"_s);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kInset + kPadding, 12, kInset + kPadding, 12);
    row->setSpacing(kGap);
    row->addWidget(new ui::IconView(icons::mail, 28, &ui::ColorScheme::primary, header));
    auto* title = new ui::TextLabel(u"Quillpost"_s, theme.text.titleLarge, header);
    title->setSingleLine(true);
    title->setColor(&ui::ColorScheme::primary);
    row->addWidget(title, 1);
    column->addWidget(header);
    drawerHeader_ = header;
    compose_ = nullptr;
  }

  const auto badge = [&](MailView view) -> std::optional<int> {
    return countsKnown ? counts.badgeFor(view) : std::nullopt;
  };
  for (const ViewRow& row : viewRows()) {
    if (row.view == MailView::sent) {
      // The badge counts what waits and what failed, the marker the failures alone: with one
      // failed and two pending the badge is 3 and the marker says "1 not sent". The row has no
      // segments, so it is never shown as the current place.
      auto* tile = addTile(
          column,
          {.icon = icons::outbox, .label = u"Outbox"_s, .badge = outbox.failed + outbox.pending},
          [this] { push(Routes::outbox); });
      tile->setObjectName(u"sidebarOutbox"_s);
      if (outbox.failed > 0) {
        const QString text = notSentText(outbox.failed);
        tile->setMarker(markerIcon(icons::error, &ui::ColorScheme::error, text, text, tile));
      }
    }
    // The target of the click and the segments for the selection come from the same path, so they
    // cannot drift apart.
    const QString path = Routes::view(row.view);
    addTile(
        column,
        {.icon = row.outlined,
         .label = row.label,
         .badge = badge(row.view),
         .emphasisedBadge = row.view == MailView::inbox},
        [this, path] { go(path); }, nav::parseLocation(path).segments, row.filled);
  }

  column->addWidget(sectionDivider(content_));
  column->addWidget(sectionHeader(u"Tags"_s, content_));
  for (const Tag& tag : tags) {
    // A tag that the counts do not mention stays without a badge.
    std::optional<int> unread;
    if (const auto found = counts.tags.constFind(tag.id); found != counts.tags.cend())
      unread = found->unread;
    // The path is made now and kept in the action, which outlives the local list of tags. The
    // segments are written out by hand and must match what Routes::tag() produces.
    addTile(column, {.dot = parseHexColor(tag.color), .label = tag.name, .badge = unread},
            [this, path = Routes::tag(tag.id)] { go(path); }, {u"tag"_s, tag.id});
  }
  // Tags that are not loaded yet read as an empty list, so the label is "Create tags" until they
  // are.
  addTile(column,
          {.icon = icons::tune,
           .label = tags.isEmpty() ? u"Create tags"_s : u"Manage tags"_s,
           .muted = true},
          [this] { push(u"/settings/tags"_s); });

  column->addWidget(sectionDivider(content_));
  column->addWidget(sectionHeader(u"Accounts"_s, content_));
  for (const Account& account : accounts) {
    std::optional<int> unread;
    if (const auto found = counts.accountInboxUnread.constFind(account.id);
        found != counts.accountInboxUnread.cend())
      unread = *found;
    auto* tile = addTile(
        column, {.dot = parseHexColor(account.color), .label = account.label, .badge = unread},
        [this, path = Routes::account(account.id)] { go(path); }, {u"account"_s, account.id});
    // An account with nothing to report gives null here, and the row then has no marker.
    tile->setMarker(accountStatusMarker(account, tile));
  }
  addTile(column, {.icon = icons::add, .label = u"Add account"_s, .muted = true},
          [this] { push(u"/settings/accounts/add"_s); });

  column->addWidget(sectionDivider(content_));
  addTile(column, {.icon = icons::settings, .label = u"Settings"_s},
          [this] { push(Routes::settings); });
  if (wide_) {
    // Opens a dialog and passes through neither go() nor push(), so it has to emit actionTaken()
    // itself.
    addTile(column, {.icon = icons::keyboard, .label = u"Keyboard shortcuts"_s}, [this] {
      Q_EMIT actionTaken();
      showShortcutsHelp(this).detach();
    });
  }
  // Takes up the spare height when the list is shorter than the viewport; the rows stay together
  // at the top.
  column->addStretch(1);

  scroll_->setWidget(content_);
  // The bar limits the value to its new range, so a list that has become shorter ends up at its
  // end.
  scroll_->verticalScrollBar()->setValue(keep);
  // New rows start unselected, so the current location has to be marked again after each rebuild.
  markSelection();
  if (focused) {
    for (const Entry& entry : entries_) {
      // Both must match, since a tag and an account can share a label. If the row is gone or
      // renamed, no row takes the focus.
      if (entry.tile && entry.tile->label() == focused->first &&
          entry.segments == focused->second) {
        entry.tile->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
}

}  // namespace qp
