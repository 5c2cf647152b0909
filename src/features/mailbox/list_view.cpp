/*
 * Shows one message query as a scrolling list and sends taps, paging and refreshes back to the
 * providers. Listeners set up in the constructor either refresh cached values (selection, density,
 * lookups) or call render(), which reads the list provider afresh, gives the model one complete
 * content and restores the scroll position. Banners, the placeholder and the footer's widgets are
 * real children of the viewport, which placeWidgets() lays over the entries the model holds for
 * them after each scroll or geometry change. Layout changes and scrolling lead to maybeLoadMore(),
 * mostly through a queued check that settles the layout first.
 */
#include "features/mailbox/list_view.h"

#include "core/format/time_texts.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/counts_controller.h"
#include "core/providers/local_state.h"
#include "core/providers/message_list_controller.h"
#include "core/providers/settings_controller.h"
#include "core/providers/tags_controller.h"
#include "core/theme/breakpoints.h"
#include "core/widgets/components.h"
#include "core/providers/kept_message.h"
#include "features/mailbox/list_accessible.h"
#include "features/mailbox/mail_actions.h"
#include "platform/os/clock_settings.h"
#include "core/format/describe_error.h"
#include "platform/async/run_later.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/messenger.h"
#include "platform/ui/text_label.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp {

namespace {

using Kind = MessageListModel::Kind;

}  // namespace

// ---------------------------------------------------------------------------------------------
// View

MessageListView::MessageListView(state::Scope& scope, MessageQuery query, EmptyListText emptyText,
                                 QList<QWidget*> banners, QWidget* emptyAction, QWidget* parent)
    : QListView(parent),
      scope_(scope),
      query_(std::move(query)),
      emptyText_(std::move(emptyText)),
      emptyAction_(emptyAction),
      model_(new MessageListModel(this)),
      delegate_(new MessageRowDelegate(this)) {
  installMessageListAccessibility();
  setObjectName(u"messageList"_s);
  // Paging distances and the restored scroll position are computed in pixels, so the scroll bar
  // must count pixels and not items.
  setVerticalScrollMode(ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLayoutMode(SinglePass);
  setUniformItemSizes(false);
  setResizeMode(Adjust);
  // The selection lives in selectionProvider and is painted from selectedSet_; Qt's own selection
  // would be a second, conflicting one.
  setSelectionMode(NoSelection);
  setEditTriggers(NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setItemDelegate(delegate_);
  setModel(model_);
  // Connected after setModel(), so the view's own slots for these signals run before the
  // accessibility notices. Removal is announced while the rows still exist, since afterwards their
  // indexes would point at other rows.
  connect(model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) {
            notifyAccessibleRowsInserted(this, first, last);
          });
  connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            notifyAccessibleRowsRemoving(this, first, last);
          });
  connect(model_, &QAbstractItemModel::rowsMoved, this, [this] { notifyAccessibleReorder(this); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { notifyAccessibleReorder(this); });
  // The viewport becomes the parent so that a banner's geometry can be set straight from
  // visualRect(), which uses viewport coordinates. The position in banners_ is the index that the
  // model's banner entries carry.
  for (QWidget* banner : banners) {
    banner->setParent(viewport());
    banner->show();
    banner->installEventFilter(this);
    banners_ << banner;
  }
  // Owned from here on, so it goes with the view even if no empty list ever showed it.
  if (emptyAction_) {
    emptyAction_->setParent(this);
    emptyAction_->hide();
  }

  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    maybeLoadMore();
    // Scrolling moves the rows under a resting pointer without a mouse event, so the hovered row
    // has to be looked up again.
    if (hovered_) updateHover(viewport()->mapFromGlobal(QCursor::pos()));
  });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scheduleFillCheck(); });

  subs_ += scope_.listen(messageListProvider(query_), [this](const auto&) { render(); });
  subs_ += scope_.listen(keptMessageProvider, [this](const auto&) { render(); });
  subs_ += scope_.listen(selectionProvider, [this](const QStringList& ids) {
    // Going from no selection to one id, or back, switches the mode and needs a new layout with no
    // swipes or hover bar. Going from one id to two needs just the repaint.
    const bool modeChanged = ids.isEmpty() != selection_.isEmpty();
    QSet<QString> next(ids.cbegin(), ids.cend());
    if (QAccessible::isActive()) {
      QStringList changed;
      for (const QString& id : std::as_const(selectedSet_))
        if (!next.contains(id)) changed << id;
      for (const QString& id : ids)
        if (!selectedSet_.contains(id)) changed << id;
      // Set before the notice, because accessibility code that asks isSelected() during it must
      // get the new answer. The set is copied here since it is still needed below.
      selectedSet_ = next;
      notifyAccessibleSelection(this, changed);
    }
    selection_ = ids;
    selectedSet_ = std::move(next);
    if (modeChanged) {
      hideHoverBar();
      swipes_.clear();
      relayout();
    }
    viewport()->update();
  });
  subs_ += scope_.listen(selectedMessageIdProvider,
                         [this](const std::optional<QString>* previous,
                                const std::optional<QString>& next) {
                           onSelectedChanged(previous ? *previous : std::nullopt, next);
                         });
  subs_ += scope_.listen(prefsProvider, [this](const AppPrefs& prefs) {
    const bool compact = prefs.density == ListDensity::compact;
    // Density changes the row heights, so it needs a layout; for other preferences a repaint is
    // enough.
    if (compact != compact_) {
      compact_ = compact;
      relayout();
    }
    viewport()->update();
  });
  // One handler serves three providers and builds the lookups anew from what each holds now; a
  // provider without a value leaves its part at the default. The delegate's cache goes before the
  // layout, or rows would be measured from the old accounts and tags.
  const auto lookupsChanged = [this](const auto&) {
    RowLookups next;
    // The values are held: current() points into them.
    const auto accounts = scope_.read(accountsProvider);
    const auto tags = scope_.read(tagsProvider);
    const auto settings = scope_.read(settingsProvider);
    if (accounts.current())
      for (const Account& a : *accounts.current()) next.accounts.insert(a.id, a);
    if (tags.current())
      for (const Tag& t : *tags.current()) next.tags.insert(t.id, t);
    if (settings.current()) next.trashRetentionDays = settings.current()->trashRetentionDays;
    lookups_ = std::move(next);
    delegate_->clearCache();
    relayout();
  };
  subs_ += scope_.listen(accountsProvider, lookupsChanged);
  subs_ += scope_.listen(tagsProvider, lookupsChanged);
  subs_ += scope_.listen(settingsProvider, lookupsChanged);

  {
    // Read directly, so the first render() has these values whether or not a listener has run by
    // then. The 0 given to lookupsChanged is a dummy for its ignored parameter.
    const auto selection = scope_.read(selectionProvider);
    selection_ = selection;
    selectedSet_ = QSet<QString>(selection.cbegin(), selection.cend());
    selected_ = scope_.read(selectedMessageIdProvider);
    compact_ = scope_.read(prefsProvider).density == ListDensity::compact;
    lookupsChanged(0);
  }
  // rowContext() takes the current time at each call, so a repaint a minute is enough to move the
  // remaining days on.
  if (query_.view == MailView::trash)
    trashCountdown_ = scope_.timers().periodic(60s, this, [this] { viewport()->update(); });
  render();
}

// Ends the listeners before the members go, so none can call render() on a view that is being
// taken apart.
MessageListView::~MessageListView() {
  subs_.clear();
}

bool MessageListView::touchLayout() const {
  return usesTouchInteraction(this);
}

bool MessageListView::isCurrent(const QString& id) const {
  // In every width: in a narrow one it is still the row j, k and E act on.
  return selected_ == id;
}

bool MessageListView::hoverShownFor(const QString& id) const {
  return hovered_ == id && hoverBar_ && hoverBar_->isVisible();
}

// Built anew for each call, so the time, the locale and the 24-hour setting are those of the
// moment and nothing has to be invalidated when they change.
RowContext MessageListView::rowContext() const {
  RowContext c;
  c.view = query_.view;
  c.compact = compact_;
  c.now = Timestamp::now();
  c.locale = dateLocale();
  c.use24Hour = clockSettings().use24Hour();
  c.restore = true;
  return c;
}

// Rounds to the nearest pixel with the sign kept: an offset of -41.6 gives -42. A row without a
// swipe gives 0.
int MessageListView::swipeOffsetOf(const QString& id) const {
  auto it = swipes_.constFind(id);
  return it == swipes_.constEnd() ? 0 : int(std::lround(it->offset));
}

MessageListView::RestoreState MessageListView::restoreStateOf(const QString& id) const {
  return {restoreHovered_ == id, restorePressed_ == id};
}

// The pointer is borrowed from the model's entry and may dangle once the content is replaced, so
// it must not be kept across render() or a suspended coroutine.
const MessageSummary* MessageListView::messageOf(const QString& id) const {
  const int row = model_->rowOf(id);
  return row < 0 ? nullptr : model_->entry(row).message.get();
}

// An empty string stands for a position without a message, be it empty space, a banner, a section
// or the footer.
QString MessageListView::idAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return {};
  const auto& e = model_->entry(index.row());
  return e.kind == Kind::message ? e.message->id : QString();
}

QRect MessageListView::rowRect(const QString& id) const {
  const int row = model_->rowOf(id);
  return row < 0 ? QRect() : visualRect(model_->index(row));
}

// Null means that the entry is purely painted or that its widget does not exist at present, such
// as a footer without an error.
QWidget* MessageListView::entryWidget(int row) const {
  if (row < 0 || row >= model_->rowCount()) return nullptr;
  const auto& e = model_->entry(row);
  switch (e.kind) {
    case Kind::banner:
      return e.index < banners_.size() ? banners_[e.index].data() : nullptr;
    case Kind::placeholder:
      return placeholder_;
    case Kind::footer:
      return footerError_;
    default:
      return nullptr;
  }
}

QWidget* MessageListView::hoverBar() const {
  return hoverBar_;
}

// What the holders say, as entries.
void MessageListView::setEmptyText(EmptyListText text, QWidget* emptyAction) {
  if (text == emptyText_ && emptyAction == emptyAction_) return;
  emptyText_ = std::move(text);
  // The empty view is made with its texts: a shown one goes and render() makes it anew.
  if (placeholder_ && !placeholder_->inherits("qp::ErrorView")) {
    // The button is moved out before the delete, as a child widget dies with its parent.
    // placeholder_ is a QPointer and turns null by itself, which is what makes render() build a
    // new empty view. An error view stays, since it does not show these texts.
    if (emptyAction_) {
      emptyAction_->hide();
      emptyAction_->setParent(this);
    }
    delete placeholder_;
  }
  // deleteLater() keeps the old button alive until control is back in the event loop, so this may
  // be called from the button's own click.
  if (emptyAction_ && emptyAction_ != emptyAction) emptyAction_->deleteLater();
  emptyAction_ = emptyAction;
  if (emptyAction_) {
    emptyAction_->setParent(this);
    emptyAction_->hide();
  }
  render();
}

// The order matters: the anchor is measured while the model still holds the old rows, then the
// content is replaced, then per-row state is dropped and the scroll value corrected. Timers,
// widgets and the fill check come last because they depend on the new rows.
void MessageListView::render() {
  const auto value = scope_.read(messageListProvider(query_));
  MessageListModel::Content content;
  content.banners = int(banners_.size());
  state_.reset();
  firstError_ = nullptr;
  // Loaded rows are tested before the error, so a value that carries both goes on showing its
  // rows. The skeleton is left for the case with neither.
  if (const MessageListState* current = value.current()) {
    state_ = *current;
    QList<MessageRow> rows = current->items.rows();
    // The kept message where this list would show it if it were still unread.
    if (const KeptMessagePtr kept = scope_.read(keptMessageProvider);
        kept && kept->queries.contains(query_)) {
      const MessageSummary& message = kept->message;
      const bool shown = std::any_of(rows.cbegin(), rows.cend(),
                                     [&](const MessageRow& r) { return r->id == message.id; });
      if (!shown && query_.matches(message.copyWith({.isRead = false}), Timestamp::now())) {
        // Looks for the first row the kept message sorts before. If it belongs between rows 1 and
        // 2 it is inserted at 2; if it sorts before none, it goes to the end.
        qsizetype at = rows.size();
        for (qsizetype i = 0; i < rows.size(); ++i)
          if (query_.compare(message, *rows[i]) < 0) {
            at = i;
            break;
          }
        rows.insert(at, std::make_shared<const MessageSummary>(message));
      }
    }
    // No rows but a next cursor is not an empty list: the footer stays, and the fill check goes on
    // to load the next page.
    if (rows.isEmpty() && !current->nextCursor) {
      content.placeholder = true;
    } else {
      content.rows = std::move(rows);
      content.sections = query_.view == MailView::inbox && !query_.isSearch();
      content.footer = true;
    }
  } else if (value.hasError()) {
    firstError_ = value.error;
    content.placeholder = true;
  } else {
    content.skeleton = true;
  }

  // The placeholder widget: the error view or the empty state.
  const bool wantsError = content.placeholder && firstError_;
  const bool wantsEmpty = content.placeholder && !firstError_;
  const bool isError = placeholder_ && placeholder_->inherits("qp::ErrorView");
  // A placeholder that still fits is reused; it goes when rows arrive or when error and empty
  // state change places. The action button is taken out first so that it survives for the next
  // empty state.
  if (placeholder_ && (!content.placeholder || (wantsError != isError))) {
    if (emptyAction_ && emptyAction_->parentWidget() != viewport()) {
      emptyAction_->hide();
      emptyAction_->setParent(this);
    }
    delete placeholder_;
  }
  if (!placeholder_ && wantsError) {
    placeholder_ = new ErrorView(firstError_, [this] {
      scope_.invalidate(messageListProvider(query_));
    }, viewport());
    placeholder_->show();
  } else if (!placeholder_ && wantsEmpty) {
    if (emptyAction_) emptyAction_->show();
    placeholder_ = new EmptyState(emptyText_.icon, emptyText_.title, emptyText_.message,
                                  emptyAction_, viewport());
    placeholder_->show();
  }

  // Keeps the first visible message where it was when the rows are replaced.
  std::optional<QString> anchorId;
  int anchorOffset = 0;
  int anchorRow = -1;
  QStringList below;
  // The anchor is the first message at or below the top edge, past banners and sections. Up to 200
  // messages after it are noted as substitutes in case the anchor itself is gone from the new
  // rows.
  if (const QModelIndex top = indexAt(QPoint(1, 1)); top.isValid()) {
    for (int r = top.row(); r < model_->rowCount(); ++r) {
      const auto& e = model_->entry(r);
      if (e.kind != Kind::message) continue;
      if (!anchorId) {
        anchorId = e.message->id;
        anchorRow = r;
        anchorOffset = visualRect(model_->index(r)).top();
      } else {
        below << e.message->id;
        if (below.size() >= 200) break;
      }
    }
  }
  // Taken before the model changes, because removing or adding rows can move the scroll bar.
  const int scrolled = verticalScrollBar()->value();
  const MessageListModel::Applied applied = model_->setContent(content);

  // Per-id state of rows that left.
  for (auto it = lastTarget_.begin(); it != lastTarget_.end();)
    it = model_->rowOf(it.key()) < 0 ? (animations_.remove(it.key()), delegate_->forget(it.key()),
                                        lastTarget_.erase(it))
                                     : std::next(it);
  // A row that is sliding out keeps its swipe record even when the model has dropped it; other
  // swipes end with their row.
  for (auto it = swipes_.begin(); it != swipes_.end();)
    it = model_->rowOf(it.key()) < 0 && !it->leaving ? swipes_.erase(it) : std::next(it);
  if (hovered_ && model_->rowOf(*hovered_) < 0) hideHoverBar();

  // At the very top a new message shows; further down the rows in view stay where they are.
  // A change that left the same rows above it moves nothing in view.
  if (anchorId && (applied == MessageListModel::Applied::reset ||
                   (applied == MessageListModel::Applied::granular && scrolled > 0 &&
                    model_->rowOf(*anchorId) != anchorRow))) {
    // Forces the layout now. A delayed one would leave rowRect() and the scroll range describing
    // the old rows.
    doItemsLayout();
    std::optional<QString> found;
    if (model_->rowOf(*anchorId) >= 0) found = anchorId;
    for (const QString& id : below) {
      if (found) break;
      if (model_->rowOf(id) >= 0) found = id;
    }
    if (found) {
      const QRect rect = rowRect(*found);
      // Scrolls by the distance the row has moved. With the anchor at -12 before and 60 now, a
      // value of 500 becomes 572, which puts the row back at -12.
      verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top() - anchorOffset);
    }
  }
  if (applied == MessageListModel::Applied::reset) delegate_->prune(*model_);
  if (applied != MessageListModel::Applied::inPlace) pruneAccessibleRows(this);
  // The view asks for a height only when told it changed. On a narrow layout the footer goes from
  // 144 to 56 when loading starts, and footerShown_ keeps that from being announced twice.
  if (const int row = model_->footerRow(); row >= 0 && footerHeight() != footerShown_) {
    footerShown_ = footerHeight();
    Q_EMIT delegate_->sizeHintChanged(model_->index(row));
  }
  armSnoozeTimer();
  placeWidgets();
  scheduleFillCheck();
  viewport()->update();
}

// The error is tested first, so it wins if both flags are set. Before a first load there is no
// state and the footer is a gap.
MessageListView::FooterKind MessageListView::footerKind() const {
  if (state_ && state_->loadMoreError) return FooterKind::error;
  if (state_ && state_->isLoadingMore) return FooterKind::loading;
  return FooterKind::gap;
}

int MessageListView::footerHeight() const {
  switch (footerKind()) {
    case FooterKind::error:
      return 64;
    case FooterKind::loading:
      return 56;
    case FooterKind::gap:
      // A narrow layout with more pages gives 88 + 56 = 144, a wide one at the end of the list 24.
      return (isWideLayout(this) ? 24 : 88) + (state_ && state_->nextCursor ? 56 : 0);
  }
  return 0;
}

int MessageListView::bannerHeight(int index) const {
  if (index >= banners_.size() || !banners_[index]) return 0;
  QWidget* banner = banners_[index];
  const int w = viewport()->width();
  // isHidden() is true for a banner that was itself hidden, not for one whose view has yet to be
  // shown, so heights are right before the first show.
  if (banner->isHidden()) return 0;
  // As a layout would size it: its hint within its own bounds.
  const int hint = banner->hasHeightForWidth() ? banner->heightForWidth(w) : banner->sizeHint().height();
  // With a hint of 40, a minimum hint of 48 and a maximum height of 44, the banner gets 44: the
  // maximum has the last word over the hints.
  return std::clamp(std::max(hint, banner->minimumSizeHint().height()), banner->minimumHeight(),
                    banner->maximumHeight());
}

// Fills what the banners leave: 600 less a banner of 48 is 552. When that is less than the
// placeholder's minimum, the minimum is used and the list scrolls; the result is at least 1.
int MessageListView::placeholderHeight() const {
  int rest = viewport()->height();
  for (int i = 0; i < banners_.size(); ++i) rest -= bannerHeight(i);
  const int least = placeholder_ ? placeholder_->minimumSizeHint().height() : 0;
  return std::max({rest, least, 1});
}

void MessageListView::relayout() {
  scheduleDelayedItemsLayout();
  scheduleFillCheck();
}

void MessageListView::placeWidgets() {
  // Relies on the banners being the model's first entries. Stopping at the first other kind spares
  // a walk through the messages on each scroll step.
  for (int r = 0; r < model_->rowCount(); ++r) {
    const auto& e = model_->entry(r);
    if (e.kind == Kind::banner) {
      if (e.index < banners_.size() && banners_[e.index])
        banners_[e.index]->setGeometry(visualRect(model_->index(r)));
      continue;
    }
    break;
  }
  if (placeholder_) {
    const int row = model_->placeholderRow();
    if (row >= 0) placeholder_->setGeometry(visualRect(model_->index(row)));
  }
  const int footer = model_->footerRow();
  const FooterKind kind = footerKind();
  const QRect rect = footer >= 0 ? visualRect(model_->index(footer)) : QRect();
  if (footer >= 0 && kind == FooterKind::error) {
    if (!footerError_) {
      footerError_ = new QWidget(viewport());
      auto* line = new QHBoxLayout(footerError_);
      line->setContentsMargins(16, 8, 16, 8);
      line->addStretch(1);
      auto* text = new ui::TextLabel(u"Couldn\u2019t load more messages."_s,
                                     ui::activeTheme().text.bodyMedium, footerError_);
      text->setColor(&ui::ColorScheme::onSurfaceVariant);
      line->addWidget(text);
      retry_ = new QPushButton(u"Retry"_s, footerError_);
      retry_->setProperty("qpVariant", u"text"_s);
      // Calls loadMore() itself, because maybeLoadMore() does nothing as long as the error is set.
      connect(retry_, &QPushButton::clicked, this,
              [this] { scope_.notifier(messageListProvider(query_))->loadMore().detach(); });
      line->addWidget(retry_);
      line->addStretch(1);
      footerError_->show();
    }
    footerError_->setGeometry(rect);
  } else if (footerError_) {
    // Takes the retry button along as its child; both QPointers turn null, so the next error
    // builds the row again.
    delete footerError_;
  }
  if (footer >= 0 && kind == FooterKind::loading) {
    if (!footerSpinner_) {
      footerSpinner_ = new ui::CircularProgress(24, 3, viewport());
      footerSpinner_->show();
    }
    footerSpinner_->setGeometry(QRect(rect.center().x() - 12, rect.center().y() - 12, 24, 24));
  } else if (footerSpinner_) {
    delete footerSpinner_;
  }
  // The bar is a widget of its own and has to be set again whenever its row may have moved.
  if (hoverBar_ && hoverBar_->isVisible()) showHoverBar();
}

void MessageListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
  // QListView lays every row out again on any change; a record whose height stayed needs only
  // its rect repainted.
  const int width = viewport()->width();
  bool sameHeights = true;
  // Stops at the first message whose height changes, since one is enough to need the full layout.
  // Other kinds of entry do not count.
  for (int r = topLeft.row(); r <= bottomRight.row() && sameHeights; ++r) {
    const auto& e = model_->entry(r);
    if (e.kind == Kind::message) sameHeights = !delegate_->heightChanges(e.message, width);
  }
  if (sameHeights)
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
  else
    QListView::dataChanged(topLeft, bottomRight, roles);
  if (hovered_ && hoverBar_ && hoverBar_->isVisible()) showHoverBar();
}

bool MessageListView::eventFilter(QObject* watched, QEvent* event) {
  // A banner that shows, hides or changes its size moves the rows below it.
  const auto type = event->type();
  // The ToParent events report the banner's own show or hide, even while the whole view is not on
  // screen. The event is just observed and still goes on to the base class.
  if ((type == QEvent::LayoutRequest || type == QEvent::ShowToParent ||
       type == QEvent::HideToParent) &&
      std::any_of(banners_.cbegin(), banners_.cend(),
                  [watched](const QPointer<QWidget>& b) { return b == watched; }))
    scheduleDelayedItemsLayout();
  return QListView::eventFilter(watched, event);
}

void MessageListView::updateGeometries() {
  // The base goes first, so that visualRect() already has the new offsets when the widgets are
  // placed.
  QListView::updateGeometries();
  placeWidgets();
}

void MessageListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  placeWidgets();
}

// A new theme reaches every widget as a palette change; the rows' painter holds the theme it
// was made with, and the measured heights depend on its fonts. The rows' tints take the new
// theme at once rather than fading from the old one.
void MessageListView::changeEvent(QEvent* event) {
  QListView::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  // A palette change that leaves the dark setting as it was keeps the painter and the measured
  // heights.
  if (delegate_->painter().theme().isDark() == ui::activeTheme().isDark()) return;
  delegate_->resetTheme();
  lastTarget_.clear();
  animations_.clear();
  relayout();
  viewport()->update();
}

void MessageListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // lastWidth_ starts at -1, so the first resize counts as a change of width. A change of height
  // alone leaves the hover bar in place.
  if (viewport()->width() != lastWidth_) {
    lastWidth_ = viewport()->width();
    hideHoverBar();
  }
  // The placeholder and the banners follow the height; rows follow the width by their cache.
  scheduleDelayedItemsLayout();
  scheduleFillCheck();
}

void MessageListView::paintEvent(QPaintEvent* event) {
  // The viewport does not fill its own background, so it is done here. The temporary painter ends
  // with this statement, before the base class opens its own on the same viewport.
  QPainter(viewport()).fillRect(event->rect(), ui::activeTheme().colors.surface);
  QListView::paintEvent(event);
  if (model_->messageCount() > 0) scheduleFillCheck();
}

// ---------------------------------------------------------------------------------------------
// Paging

void MessageListView::maybeLoadMore() {
  QScrollBar* bar = verticalScrollBar();
  // With a maximum of 2000, a value of 1400 leaves 600 pixels and waits, while 1401 loads. A list
  // that fits the viewport has a maximum of 0 and so loads at once.
  if (bar->maximum() - bar->value() >= kLoadAhead) return;
  const auto value = scope_.read(messageListProvider(query_));
  const MessageListState* current = value.current();
  // Scroll signals come in bursts, and isLoadingMore keeps them from starting a page twice. After
  // an error nothing loads by itself until the error is cleared.
  if (!current || !current->nextCursor || current->isLoadingMore || current->loadMoreError) return;
  scope_.notifier(messageListProvider(query_))->loadMore().detach();
}

void MessageListView::scheduleFillCheck() {
  if (fillCheckQueued_) return;
  fillCheckQueued_ = true;
  // Requests made before the callback runs merge into one. The flag is cleared ahead of the early
  // returns, or a check on a hidden view would block later ones; the QPointer covers a view
  // deleted in between.
  runLater([self = QPointer<MessageListView>(this)] {
    if (!self) return;
    self->fillCheckQueued_ = false;
    // A list whose loaded rows all left but that has more still loads on.
    if (!self->isVisible() || !self->state_) return;
    // Without this the scroll range could still be that of the old rows, and a page would be
    // loaded or missed by mistake.
    self->executeDelayedItemsLayout();
    self->maybeLoadMore();
  });
}

void MessageListView::armSnoozeTimer() {
  const Timestamp now = Timestamp::now();
  std::optional<Timestamp> next;
  if (state_)
    for (const MessageRow& row : state_->items.rows())
      if (row->isSnoozedAt(now) && (!next || *row->snoozedUntil < *next)) next = row->snoozedUntil;
  if (!next) {
    snoozeExpiry_.cancel();
    return;
  }
  // The cast drops parts of a millisecond, and the extra one makes up for it: 1500.7 ms waits
  // 1501, so the snooze is over when the timer fires. Arming again then finds the next soonest
  // snooze, or cancels when there is none.
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now) + 1ms;
  snoozeExpiry_ = scope_.timers().singleShot(wait, this, [this] {
    relayout();
    armSnoozeTimer();
  });
}

// ---------------------------------------------------------------------------------------------
// Taps and selection

void MessageListView::tap(const QString& id) {
  const MessageSummary* message = messageOf(id);
  if (!message) return;
  // One call asks the window system for the keys held now, the other gives the state of the last
  // event; a key seen by either counts.
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers() |
                                     QGuiApplication::keyboardModifiers();
  // A range starts at the last tapped row, else at the open message. With neither, a Shift tap is
  // handled like a plain one.
  const std::optional<QString> start = anchor_ ? anchor_ : selected_;
  if (mods & Qt::ShiftModifier && start) {
    selectRange(*start, id);
    return;
  }
  // Once something is selected, a plain tap toggles the row instead of opening it.
  if (selection_.isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
    anchor_ = id;
    openMessage(MailContext(scope_, this), *message);
    return;
  }
  toggle(id);
}

void MessageListView::toggle(const QString& id) {
  scope_.notifier(selectionProvider)->toggle(id);
  // Moves the anchor even when the tap deselected the row, so a following Shift tap counts from
  // here.
  anchor_ = id;
}

void MessageListView::selectRange(const QString& from, const QString& to) {
  const QList<MessageSummary> rows = visibleMessages(scope_, query_);
  qsizetype a = -1, b = -1;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i].id == from) a = i;
    if (rows[i].id == to) b = i;
  }
  // If either end is no longer among the visible messages there is no range, and the tapped row
  // alone is toggled.
  if (a < 0 || b < 0) {
    toggle(to);
    return;
  }
  QStringList ids;
  // Works in both directions: from row 5 to row 2 takes rows 2 to 5. The anchor stays, so another
  // Shift tap measures from the same start.
  for (qsizetype i = std::min(a, b); i <= std::max(a, b); ++i) ids << rows[i].id;
  scope_.notifier(selectionProvider)->selectAll(ids);
}

void MessageListView::runRowAction(const QString& id, const RowAction& action) {
  const MessageSummary* message = messageOf(id);
  if (!message) return;
  // A row action without a command stands for selecting the row.
  if (!action.command) {
    toggle(id);
    return;
  }
  // The message is copied into the list, since the command runs on detached and the model may
  // replace its entry meanwhile.
  executeCommand(MailContext(scope_, this), *action.command, {*message}, query_).detach();
}

Future<void> MessageListView::refresh() {
  scope_.notifier(keptMessageProvider)->release();
  auto controller = scope_.notifier(messageListProvider(query_));
  auto refreshing = controller->refresh();
  // The view may be deleted during the wait, so the code after it uses this guarded pointer and a
  // plain pointer to the scope, not members. The scope itself has to outlive the refresh.
  QPointer<MessageListView> self(this);
  state::Scope* scope = &scope_;
  try {
    co_await refreshing;
    scope->notifier(countsProvider)->scheduleRefresh();
  } catch (...) {
    // The counts are refreshed after a failure as well. The error ends here: it becomes a short
    // message if the view is still on screen, and whoever awaits the refresh sees it complete
    // normally.
    const auto error = std::current_exception();
    scope->notifier(countsProvider)->scheduleRefresh();
    if (self && self->isVisible())
      if (auto* messenger = ui::Messenger::of(self))
        messenger->showSnack(ui::SnackSpec{.text = describeError(error)});
  }
}

}  // namespace qp
