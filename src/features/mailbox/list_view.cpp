#include "features/mailbox/list_view.h"

#include "core/format/time_texts.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/counts_controller.h"
#include "core/providers/local_state.h"
#include "core/providers/message_list_controller.h"
#include "core/providers/settings_controller.h"
#include "core/providers/tags_controller.h"
#include "core/theme/breakpoints.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "core/providers/kept_message.h"
#include "features/mailbox/list_accessible.h"
#include "features/mailbox/list_swipe.h"
#include "features/mailbox/mail_actions.h"
#include "features/mailbox/pickers.h"
#include "platform/os/clock_settings.h"
#include "core/format/describe_error.h"
#include "platform/async/run_later.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/messenger.h"
#include "platform/ui/text_label.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QToolButton>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp {

namespace {

using Kind = MessageListModel::Kind;

constexpr int kSectionHeight = 36;
constexpr int kSkeletonHeight = 76;
constexpr int kFrame = 16;  // ms per animation step
constexpr int kBackgroundMs = 200;
constexpr int kRevealMs = 120;
constexpr int kSpringMs = 200;
constexpr int kPullTrigger = 80;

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
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ui::activeTheme().colors.outlineVariant, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
};

QColor lerp(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Delegate

MessageRowDelegate::MessageRowDelegate(MessageListView* view)
    : QStyledItemDelegate(view), view_(view), painter_(new MailRowPainter(ui::activeTheme())) {}

void MessageRowDelegate::resetTheme() {
  painter_ = std::make_unique<MailRowPainter>(ui::activeTheme());
  cache_.clear();
}

MailRowOptions MessageRowDelegate::optionsFor(const MessageSummary& m) const {
  MailRowOptions o;
  o.compact = view_->compact();
  o.selectionMode = view_->selectionMode();
  o.checked = view_->isSelected(m.id);
  o.hoverShown = view_->hoverShownFor(m.id);
  const auto restore = view_->restoreStateOf(m.id);
  o.restoreHovered = restore.hovered;
  o.restorePressed = restore.pressed;
  return o;
}

MailRowLayout MessageRowDelegate::measure(const MessageRow& message, int width, bool snoozed) const {
  // Only which lines exist and the tag names matter for the layout: no time texts here.
  MailRowContent content;
  content.snippet = message->snippet.trimmed();
  if (snoozed) content.snoozeText = u" "_s;
  for (const Tag& tag : view_->lookups().tagsOf(*message)) content.tags << MailRowTag{tag.name, {}};
  if (message->location == Location::trash) content.trashText = QString();
  MailRowOptions options;
  options.compact = view_->compact();
  options.selectionMode = view_->selectionMode();
  return painter_->layout(content, width, options);
}

bool MessageRowDelegate::snoozedNow(const MessageSummary& message) {
  // Asked for every row at each layout: the clock only for snoozed messages.
  return message.snoozedUntil && message.location != Location::trash &&
         message.isSnoozedAt(Timestamp::now());
}

MailRowLayout MessageRowDelegate::layoutOf(const MessageRow& message, int width) const {
  return measure(message, width, snoozedNow(*message));
}

int MessageRowDelegate::heightOf(const MessageRow& message, int width) const {
  const bool compact = view_->compact();
  const bool selectionMode = view_->selectionMode();
  const bool snoozed = snoozedNow(*message);
  auto it = cache_.find(message->id);
  if (it != cache_.end() && it->message == message && it->width == width &&
      it->compact == compact && it->selectionMode == selectionMode && it->snoozed == snoozed)
    return it->height;
  ++measuredRows_;
  Cached cached{message, width, compact, selectionMode, snoozed,
                measure(message, width, snoozed).height};
  return cache_.insert(message->id, std::move(cached))->height;
}

int MessageRowDelegate::rowHeight(const MessageListModel::Entry& e, int width) const {
  switch (e.kind) {
    case Kind::message:
      return heightOf(e.message, width);
    case Kind::section:
      return kSectionHeight;
    case Kind::skeleton:
      return kSkeletonHeight;
    case Kind::banner:
      return view_->bannerHeight(e.index);
    case Kind::placeholder:
      return view_->placeholderHeight();
    case Kind::footer:
      return view_->footerHeight();
  }
  return 0;
}

void MessageRowDelegate::prune(const MessageListModel& model) {
  for (auto it = cache_.begin(); it != cache_.end();)
    it = model.rowOf(it.key()) < 0 ? cache_.erase(it) : std::next(it);
}

bool MessageRowDelegate::heightChanges(const MessageRow& message, int width) const {
  auto it = cache_.constFind(message->id);
  if (it == cache_.constEnd()) return true;
  const int before = it->height;
  return heightOf(message, width) != before;
}

QSize MessageRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const int width = view_->viewport()->width();
  return {width, rowHeight(view_->listModel()->entry(index.row()), width)};
}

void MessageRowDelegate::paintMessage(QPainter* p, const QRect& rect,
                                      const MessageRow& message) const {
  const MailRowLayout layout = layoutOf(message, rect.width());
  const MailRowContent content = rowContent(*message, view_->lookups(), view_->rowContext());
  const MailRowOptions options = optionsFor(*message);
  const int offset = view_->swipeOffsetOf(message->id);
  if (offset != 0) {
    // The action's background under the moving row.
    const AppPrefs prefs = view_->scope().read(prefsProvider);
    const bool fromStart = offset > 0;
    if (const auto action =
            swipeActionFor(fromStart ? prefs.swipeRight : prefs.swipeLeft, *message)) {
      const SwipeLook look = swipeLook(*action);
      const ui::Theme& theme = painter_->theme();
      p->fillRect(rect, swipeBackgroundColor(look, theme));
      const QColor ink = QColor::fromRgba(0xE6000000);
      QFont font = theme.text.labelLarge.font;
      font.setWeight(QFont::DemiBold);
      p->setFont(font);
      p->setPen(ink);
      const QPixmap icon =
          ui::Icons::pixmap(look.icon, 22, ink, p->device()->devicePixelRatioF());
      const int labelWidth = QFontMetrics(font).horizontalAdvance(look.label);
      const int y = rect.top() + (rect.height() - 22) / 2;
      if (fromStart) {
        p->drawPixmap(rect.left() + 24, y, icon);
        p->drawText(QRect(rect.left() + 56, rect.top(), labelWidth, rect.height()),
                    Qt::AlignVCenter, look.label);
      } else {
        p->drawPixmap(rect.right() - 24 - 22, y, icon);
        p->drawText(QRect(rect.right() - 56 - labelWidth, rect.top(), labelWidth, rect.height()),
                    Qt::AlignVCenter, look.label);
      }
    }
  }
  painter_->paint(p, rect, content, layout, options, view_->backgroundOf(*message), offset);
}

void MessageRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const auto& e = view_->listModel()->entry(index.row());
  const ui::Theme& theme = painter_->theme();
  const QRect r = option.rect;
  switch (e.kind) {
    case Kind::message:
      paintMessage(p, r, e.message);
      return;
    case Kind::section: {
      p->save();
      const QColor muted = theme.colors.onSurfaceVariant;
      int x = r.left() + 16;
      if (e.title == u"Pinned") {
        p->drawPixmap(x, r.top() + (r.height() - 14) / 2,
                      ui::Icons::pixmap(static_cast<ui::Icon>(0xf10d), 14, muted,
                                        p->device()->devicePixelRatioF()));
        x += 20;
      }
      QFont font = theme.text.labelMedium.font;
      font.setWeight(QFont::DemiBold);
      font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
      p->setFont(font);
      p->setPen(muted);
      p->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter, e.title);
      p->restore();
      return;
    }
    case Kind::skeleton: {
      p->save();
      p->setRenderHint(QPainter::Antialiasing);
      p->setPen(Qt::NoPen);
      p->setBrush(ui::withAlpha(theme.colors.onSurface, 0.08));
      static constexpr double even[] = {0.45, 0.8, 0.6};
      static constexpr double odd[] = {0.35, 0.7, 0.9};
      const double* widths = e.index % 2 == 0 ? even : odd;
      const int inner = r.width() - 32;
      for (int i = 0; i < 3; ++i) {
        const QRectF bar(r.left() + 16, r.top() + 14 + i * 18, inner * widths[i], 10);
        p->drawRoundedRect(bar, 5, 5);
      }
      p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme.colors.outlineVariant);
      p->restore();
      return;
    }
    case Kind::footer:
    case Kind::banner:
    case Kind::placeholder:
      return;  // real widgets stand over these
  }
}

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
  setVerticalScrollMode(ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLayoutMode(SinglePass);
  setUniformItemSizes(false);
  setResizeMode(Adjust);
  setSelectionMode(NoSelection);
  setEditTriggers(NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setItemDelegate(delegate_);
  setModel(model_);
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
    if (hovered_) updateHover(viewport()->mapFromGlobal(QCursor::pos()));
  });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scheduleFillCheck(); });

  subs_ += scope_.listen(messageListProvider(query_), [this](const auto&) { render(); });
  subs_ += scope_.listen(keptMessageProvider, [this](const auto&) { render(); });
  subs_ += scope_.listen(selectionProvider, [this](const QStringList& ids) {
    const bool modeChanged = ids.isEmpty() != selection_.isEmpty();
    QSet<QString> next(ids.cbegin(), ids.cend());
    if (QAccessible::isActive()) {
      QStringList changed;
      for (const QString& id : std::as_const(selectedSet_))
        if (!next.contains(id)) changed << id;
      for (const QString& id : ids)
        if (!selectedSet_.contains(id)) changed << id;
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
    if (compact != compact_) {
      compact_ = compact;
      relayout();
    }
    viewport()->update();
  });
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
    const auto selection = scope_.read(selectionProvider);
    selection_ = selection;
    selectedSet_ = QSet<QString>(selection.cbegin(), selection.cend());
    selected_ = scope_.read(selectedMessageIdProvider);
    compact_ = scope_.read(prefsProvider).density == ListDensity::compact;
    lookupsChanged(0);
  }
  if (query_.view == MailView::trash)
    trashCountdown_ = scope_.timers().periodic(60s, this, [this] { viewport()->update(); });
  render();
}

MessageListView::~MessageListView() {
  subs_.clear();
}

bool MessageListView::touchLayout() const {
  return usesTouchInteraction(this);
}

bool MessageListView::isCurrent(const QString& id) const {
  return selected_ == id && isWideLayout(this);
}

bool MessageListView::hoverShownFor(const QString& id) const {
  return hovered_ == id && hoverBar_ && hoverBar_->isVisible();
}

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

QColor MessageListView::backgroundOf(const MessageSummary& m) const {
  const ui::Theme& theme = ui::activeTheme();
  QColor target;
  if (isSelected(m.id))
    target = ui::blend(ui::withAlpha(theme.colors.primary, 0.24), theme.colors.surface);
  else if (isCurrent(m.id))
    target = ui::blend(ui::withAlpha(theme.colors.primary, 0.2), theme.colors.surface);
  else {
    const auto account = lookups_.account(m.accountId);
    const QColor accent =
        account ? parseHexColor(account->color) : QColor::fromRgba(kSlateGrey);
    target = accountRowTint(accent, theme.isDark() ? Brightness::Dark : Brightness::Light,
                            theme.colors.surface, !m.isRead);
  }
  auto& self = const_cast<MessageListView&>(*this);
  auto last = self.lastTarget_.find(m.id);
  if (last == self.lastTarget_.end()) {
    self.lastTarget_.insert(m.id, target);
    return target;
  }
  if (*last != target) {
    // Starts from what is on screen now, also in the middle of another change.
    QColor from = *last;
    if (auto running = animations_.find(m.id); running != animations_.end())
      from = lerp(running->from, running->to, std::min(1.0, running->elapsed / double(kBackgroundMs)));
    animations_.insert(m.id, Animation{from, target, 0});
    *last = target;
    self.ensureTicking();
  }
  auto running = animations_.constFind(m.id);
  if (running == animations_.constEnd()) return target;
  return lerp(running->from, running->to, std::min(1.0, running->elapsed / double(kBackgroundMs)));
}

int MessageListView::swipeOffsetOf(const QString& id) const {
  auto it = swipes_.constFind(id);
  return it == swipes_.constEnd() ? 0 : int(std::lround(it->offset));
}

MessageListView::RestoreState MessageListView::restoreStateOf(const QString& id) const {
  return {restoreHovered_ == id, restorePressed_ == id};
}

const MessageSummary* MessageListView::messageOf(const QString& id) const {
  const int row = model_->rowOf(id);
  return row < 0 ? nullptr : model_->entry(row).message.get();
}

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
    if (emptyAction_) {
      emptyAction_->hide();
      emptyAction_->setParent(this);
    }
    delete placeholder_;
  }
  if (emptyAction_ && emptyAction_ != emptyAction) emptyAction_->deleteLater();
  emptyAction_ = emptyAction;
  if (emptyAction_) {
    emptyAction_->setParent(this);
    emptyAction_->hide();
  }
  render();
}

void MessageListView::render() {
  const auto value = scope_.read(messageListProvider(query_));
  MessageListModel::Content content;
  content.banners = int(banners_.size());
  state_.reset();
  firstError_ = nullptr;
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
        qsizetype at = rows.size();
        for (qsizetype i = 0; i < rows.size(); ++i)
          if (query_.compare(message, *rows[i]) < 0) {
            at = i;
            break;
          }
        rows.insert(at, std::make_shared<const MessageSummary>(message));
      }
    }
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
  const int scrolled = verticalScrollBar()->value();
  const MessageListModel::Applied applied = model_->setContent(content);

  // Per-id state of rows that left.
  for (auto it = lastTarget_.begin(); it != lastTarget_.end();)
    it = model_->rowOf(it.key()) < 0 ? (animations_.remove(it.key()), delegate_->forget(it.key()),
                                        lastTarget_.erase(it))
                                     : std::next(it);
  for (auto it = swipes_.begin(); it != swipes_.end();)
    it = model_->rowOf(it.key()) < 0 && !it->leaving ? swipes_.erase(it) : std::next(it);
  if (hovered_ && model_->rowOf(*hovered_) < 0) hideHoverBar();

  // At the very top a new message shows; further down the rows in view stay where they are.
  // A change that left the same rows above it moves nothing in view.
  if (anchorId && (applied == MessageListModel::Applied::reset ||
                   (applied == MessageListModel::Applied::granular && scrolled > 0 &&
                    model_->rowOf(*anchorId) != anchorRow))) {
    doItemsLayout();
    std::optional<QString> found;
    if (model_->rowOf(*anchorId) >= 0) found = anchorId;
    for (const QString& id : below) {
      if (found) break;
      if (model_->rowOf(id) >= 0) found = id;
    }
    if (found) {
      const QRect rect = rowRect(*found);
      verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top() - anchorOffset);
    }
  }
  if (applied == MessageListModel::Applied::reset) delegate_->prune(*model_);
  if (applied != MessageListModel::Applied::inPlace) pruneAccessibleRows(this);
  if (const int row = model_->footerRow(); row >= 0 && footerHeight() != footerShown_) {
    footerShown_ = footerHeight();
    Q_EMIT delegate_->sizeHintChanged(model_->index(row));
  }
  armSnoozeTimer();
  placeWidgets();
  scheduleFillCheck();
  viewport()->update();
}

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
      return (isWideLayout(this) ? 24 : 88) + (state_ && state_->nextCursor ? 56 : 0);
  }
  return 0;
}

int MessageListView::bannerHeight(int index) const {
  if (index >= banners_.size() || !banners_[index]) return 0;
  QWidget* banner = banners_[index];
  const int w = viewport()->width();
  if (banner->isHidden()) return 0;
  // As a layout would size it: its hint within its own bounds.
  const int hint = banner->hasHeightForWidth() ? banner->heightForWidth(w) : banner->sizeHint().height();
  return std::clamp(std::max(hint, banner->minimumSizeHint().height()), banner->minimumHeight(),
                    banner->maximumHeight());
}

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
      connect(retry_, &QPushButton::clicked, this,
              [this] { scope_.notifier(messageListProvider(query_))->loadMore().detach(); });
      line->addWidget(retry_);
      line->addStretch(1);
      footerError_->show();
    }
    footerError_->setGeometry(rect);
  } else if (footerError_) {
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
  if (hoverBar_ && hoverBar_->isVisible()) showHoverBar();
}

void MessageListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
  // QListView lays every row out again on any change; a record whose height stayed needs only
  // its rect repainted.
  const int width = viewport()->width();
  bool sameHeights = true;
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
  if ((type == QEvent::LayoutRequest || type == QEvent::ShowToParent ||
       type == QEvent::HideToParent) &&
      std::any_of(banners_.cbegin(), banners_.cend(),
                  [watched](const QPointer<QWidget>& b) { return b == watched; }))
    scheduleDelayedItemsLayout();
  return QListView::eventFilter(watched, event);
}

void MessageListView::updateGeometries() {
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
  if (delegate_->painter().theme().isDark() == ui::activeTheme().isDark()) return;
  delegate_->resetTheme();
  lastTarget_.clear();
  animations_.clear();
  relayout();
  viewport()->update();
}

void MessageListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  if (viewport()->width() != lastWidth_) {
    lastWidth_ = viewport()->width();
    hideHoverBar();
  }
  // The placeholder and the banners follow the height; rows follow the width by their cache.
  scheduleDelayedItemsLayout();
  scheduleFillCheck();
}

void MessageListView::paintEvent(QPaintEvent* event) {
  QPainter(viewport()).fillRect(event->rect(), ui::activeTheme().colors.surface);
  QListView::paintEvent(event);
  if (model_->messageCount() > 0) scheduleFillCheck();
}

// ---------------------------------------------------------------------------------------------
// Paging

void MessageListView::maybeLoadMore() {
  QScrollBar* bar = verticalScrollBar();
  if (bar->maximum() - bar->value() >= kLoadAhead) return;
  const auto value = scope_.read(messageListProvider(query_));
  const MessageListState* current = value.current();
  if (!current || !current->nextCursor || current->isLoadingMore || current->loadMoreError) return;
  scope_.notifier(messageListProvider(query_))->loadMore().detach();
}

void MessageListView::scheduleFillCheck() {
  if (fillCheckQueued_) return;
  fillCheckQueued_ = true;
  runLater([self = QPointer<MessageListView>(this)] {
    if (!self) return;
    self->fillCheckQueued_ = false;
    if (!self->isVisible() || self->model_->messageCount() == 0) return;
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
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers() |
                                     QGuiApplication::keyboardModifiers();
  const std::optional<QString> start = anchor_ ? anchor_ : selected_;
  if (mods & Qt::ShiftModifier && start) {
    selectRange(*start, id);
    return;
  }
  if (selection_.isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
    anchor_ = id;
    openMessage(MailContext(scope_, this), *message);
    return;
  }
  toggle(id);
}

void MessageListView::toggle(const QString& id) {
  scope_.notifier(selectionProvider)->toggle(id);
  anchor_ = id;
}

void MessageListView::selectRange(const QString& from, const QString& to) {
  const QList<MessageSummary> rows = visibleMessages(scope_, query_);
  qsizetype a = -1, b = -1;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i].id == from) a = i;
    if (rows[i].id == to) b = i;
  }
  if (a < 0 || b < 0) {
    toggle(to);
    return;
  }
  QStringList ids;
  for (qsizetype i = std::min(a, b); i <= std::max(a, b); ++i) ids << rows[i].id;
  scope_.notifier(selectionProvider)->selectAll(ids);
}

void MessageListView::runRowAction(const QString& id, const RowAction& action) {
  const MessageSummary* message = messageOf(id);
  if (!message) return;
  if (!action.command) {
    toggle(id);
    return;
  }
  executeCommand(MailContext(scope_, this), *action.command, {*message}, query_).detach();
}

Future<void> MessageListView::refresh() {
  scope_.notifier(keptMessageProvider)->release();
  auto controller = scope_.notifier(messageListProvider(query_));
  auto refreshing = controller->refresh();
  QPointer<MessageListView> self(this);
  state::Scope* scope = &scope_;
  try {
    co_await refreshing;
    scope->notifier(countsProvider)->scheduleRefresh();
  } catch (...) {
    const auto error = std::current_exception();
    scope->notifier(countsProvider)->scheduleRefresh();
    if (self && self->isVisible())
      if (auto* messenger = ui::Messenger::of(self))
        messenger->showSnack(ui::SnackSpec{.text = describeError(error)});
  }
}

// ---------------------------------------------------------------------------------------------
// Revealing the open message

void MessageListView::onSelectedChanged(const std::optional<QString>& previous,
                                        const std::optional<QString>& next) {
  const auto old = selected_;
  selected_ = next;
  viewport()->update();
  if (!next) return;
  notifyAccessibleFocus(this, *next);
  const int row = model_->rowOf(*next);
  if (row < 0) return;
  const QRect rect = visualRect(model_->index(row));
  const QRect reach = viewport()->rect().adjusted(0, -kRevealReach, 0, kRevealReach);
  if (!rect.intersects(reach)) return;  // not built: far outside the window
  const std::optional<QString> from = previous ? previous : old;
  const int before = from ? model_->rowOf(*from) : -1;
  const int value = verticalScrollBar()->value();
  if (before < row) {
    if (rect.bottom() >= viewport()->height())
      animateScrollTo(value + rect.bottom() + 1 - viewport()->height());
  } else if (rect.top() < 0) {
    animateScrollTo(value + rect.top());
  }
}

void MessageListView::animateScrollTo(int value) {
  stopFlick();
  scrollFrom_ = verticalScrollBar()->value();
  scrollTo_ = std::clamp(value, 0, verticalScrollBar()->maximum());
  scrollElapsed_ = 0;
  ensureTicking();
}

void MessageListView::ensureTicking() {
  if (ticker_.isActive()) return;
  ticker_ = scope_.timers().periodic(std::chrono::milliseconds(kFrame), this, [this] { tick(); });
}

void MessageListView::tick() {
  bool busy = false;
  for (auto it = animations_.begin(); it != animations_.end();) {
    it->elapsed += kFrame;
    const QRect rect = rowRect(it.key());
    if (!rect.isEmpty()) viewport()->update(rect);
    if (it->elapsed >= kBackgroundMs) {
      it = animations_.erase(it);
    } else {
      busy = true;
      ++it;
    }
  }
  if (scrollElapsed_ >= 0) {
    scrollElapsed_ += kFrame;
    const double t = std::min(1.0, scrollElapsed_ / double(kRevealMs));
    const double eased = 1 - (1 - t) * (1 - t);
    verticalScrollBar()->setValue(int(std::lround(scrollFrom_ + (scrollTo_ - scrollFrom_) * eased)));
    if (t >= 1)
      scrollElapsed_ = -1;
    else
      busy = true;
  }
  if (flick_ != 0) {
    QScrollBar* bar = verticalScrollBar();
    flickValue_ += flick_ * kFrame;
    bar->setValue(int(std::lround(flickValue_)));
    flick_ *= kFlickFriction;
    // It ends when it slows to a crawl or meets either end of the list.
    if (std::abs(flick_) < kMinFlick / 8 || bar->value() <= bar->minimum() ||
        bar->value() >= bar->maximum())
      flick_ = 0;
    else
      busy = true;
  }
  QStringList slidOut;
  const double step = viewport()->width() * kFrame / double(kSpringMs);
  for (auto it = swipes_.begin(); it != swipes_.end(); ++it) {
    if (drag_ == Drag::swipe && it.key() == pressId_) continue;
    if (it->offset == it->target) continue;
    const double delta = it->target - it->offset;
    it->offset = std::abs(delta) <= step ? it->target : it->offset + std::copysign(step, delta);
    const QRect rect = rowRect(it.key());
    if (!rect.isEmpty()) viewport()->update(rect);
    if (it->offset != it->target)
      busy = true;
    else if (it->leaving)
      slidOut << it.key();
  }
  for (auto it = swipes_.begin(); it != swipes_.end();)
    it = !it->leaving && it->offset == 0 && it.key() != pressId_ ? swipes_.erase(it) : std::next(it);
  for (const QString& id : slidOut) finishSlideOut(id);
  if (!busy) ticker_.cancel();
}

// ---------------------------------------------------------------------------------------------
// Hover

void MessageListView::updateHover(const QPoint& pos) {
  if (touchLayout() || selectionMode() || drag_ != Drag::none) {
    hideHoverBar();
    return;
  }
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
  if (restore != restoreHovered_) {
    if (restoreHovered_) viewport()->update(rowRect(*restoreHovered_));
    restoreHovered_ = restore;
    if (restore) viewport()->update(rowRect(*restore));
  }
  if (id.isEmpty()) {
    if (!(hoverBar_ && hoverBar_->isVisible() && hoverBar_->geometry().contains(pos)))
      hideHoverBar();
    return;
  }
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
    qDeleteAll(bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly));
    const QColor muted = ui::activeTheme().colors.onSurfaceVariant;
    const QString id = *hovered_;
    for (const RowAction& action : rowActionsFor(*message)) {
      auto* button = new QToolButton(bar);
      button->setAutoRaise(true);
      button->setFixedSize(32, 32);
      button->setIconSize({18, 18});
      button->setIcon(ui::Icons::icon(action.icon, 18, muted));
      button->setToolTip(action.label.toHtmlEscaped());
      button->setAccessibleName(action.label);
      button->setFocusPolicy(Qt::NoFocus);
      connect(button, &QToolButton::clicked, this, [this, id, action] {
        hideHoverBar();
        runRowAction(id, action);
      });
      bar->layout()->addWidget(button);
    }
    bar->setProperty("qpFor", id);
    bar->setProperty("qpRecord", quint64(quintptr(message)));
  }
  bar->fill = backgroundOf(*message);
  const QRect row = rowRect(*hovered_);
  const QSize size = bar->sizeHint();
  bar->setGeometry(row.right() - 8 - size.width() + 1, row.top() + 6, size.width(), size.height());
  bar->show();
  bar->raise();
  viewport()->update(row);
}

void MessageListView::hideHoverBar() {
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
  pressId_ = idAt(pos);
  pressPos_ = pos;
  longPressFired_ = false;
  pressOnCheckbox_ = false;
  if (event->button() == Qt::RightButton) {
    drag_ = Drag::none;
    if (const MessageSummary* m = messageOf(pressId_))
      Q_EMIT contextMenuRequested(*m, event->globalPosition().toPoint());
    pressId_.clear();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  drag_ = Drag::undecided;
  // A finger put down on a flicking list stops it, and that is all it does.
  pressStoppedFlick_ = isFlicking();
  stopFlick();
  touchPress_ = event->pointingDevice() &&
                event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
  dragVelocity_ = 0;
  lastMoveAt_ = event->timestamp();
  if (!pressId_.isEmpty()) {
    const QRect row = rowRect(pressId_);
    const MessageSummary* m = messageOf(pressId_);
    MailRowOptions options = delegate_->optionsFor(*m);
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
    longPress_ = scope_.timers().singleShot(std::chrono::milliseconds(hold), this,
                                            [this] { longPressed(); });
  }
}

void MessageListView::longPressed() {
  if (drag_ != Drag::undecided || pressId_.isEmpty()) return;
  longPressFired_ = true;
  const MessageSummary* m = messageOf(pressId_);
  if (!m) return;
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
    if (delta.manhattanLength() < QApplication::startDragDistance()) return;
    longPress_.cancel();
    if (restorePressed_) {
      viewport()->update(rowRect(*restorePressed_));
      restorePressed_.reset();
    }
    const bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
    if (horizontal && touchLayout() && !selectionMode() && !pressId_.isEmpty() &&
        !longPressFired_) {
      startSwipe(pressId_);
    } else if (!horizontal && delta.y() > 0 && touchLayout() && verticalScrollBar()->value() == 0 &&
               !refreshing_) {
      drag_ = Drag::pull;
      pull_ = 0;
    } else {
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
    if (dx > 0 && !startOk) dx = 0;
    if (dx < 0 && !endOk) dx = 0;
    it->offset = it->target = dx;
    viewport()->update(rowRect(pressId_));
  } else if (drag_ == Drag::pull) {
    pull_ = std::max(0, delta.y());
    if (!pullIndicator_) {
      pullIndicator_ = new ui::CircularProgress(28, 3, viewport());
      pullIndicator_->setObjectName(u"pullIndicator"_s);
    }
    pullIndicator_->setValue(std::min(1.0, pull_ / kPullTrigger));
    const int y = std::min(int(pull_ / 2), kPullTrigger) - 28;
    pullIndicator_->setGeometry(viewport()->width() / 2 - 14, std::max(4, y), 28, 28);
    pullIndicator_->show();
    pullIndicator_->raise();
  } else if (drag_ == Drag::scroll && (touchLayout() || touchPress_)) {
    const int dy = pos.y() - pressPos_.y();
    verticalScrollBar()->setValue(verticalScrollBar()->value() - dy);
    pressPos_ = pos;
    // The speed leans on the latest moves: a finger that slows before leaving flicks less.
    const ulong at = event->timestamp();
    if (at > lastMoveAt_) {
      const double now = -dy / double(at - lastMoveAt_);
      dragVelocity_ = 0.7 * now + 0.3 * dragVelocity_;
      lastMoveAt_ = at;
    }
  }
}

void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  longPress_.cancel();
  const Drag drag = std::exchange(drag_, Drag::none);
  const QString id = std::exchange(pressId_, QString());
  const bool restore = restorePressed_ == id && !id.isEmpty();
  if (restorePressed_) {
    viewport()->update(rowRect(*restorePressed_));
    restorePressed_.reset();
  }
  if (drag == Drag::swipe) {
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
    if (event->timestamp() - lastMoveAt_ < kStillMs) startFlick(dragVelocity_);
    return;
  }
  if (drag != Drag::undecided || longPressFired_ || id.isEmpty() || pressStoppedFlick_) return;
  if (idAt(event->position().toPoint()) != id) return;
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
  event->accept();
}

void MessageListView::contextMenuEvent(QContextMenuEvent* event) {
  // The keyboard's menu key: the open message's row, at its centre.
  if (event->reason() != QContextMenuEvent::Keyboard || !selected_) return;
  if (const MessageSummary* m = messageOf(*selected_)) {
    const QRect row = rowRect(*selected_);
    Q_EMIT contextMenuRequested(*m, viewport()->mapToGlobal(row.center()));
  }
}

// ---------------------------------------------------------------------------------------------
// Swipe

void MessageListView::startSwipe(const QString& id) {
  const AppPrefs prefs = scope_.read(prefsProvider);
  const MessageSummary* m = messageOf(id);
  if (!m || (!swipeActionFor(prefs.swipeRight, *m) && !swipeActionFor(prefs.swipeLeft, *m))) {
    drag_ = Drag::scroll;
    return;
  }
  if (swipes_.contains(id) && swipes_[id].leaving) {
    drag_ = Drag::scroll;
    return;
  }
  drag_ = Drag::swipe;
  swipes_.insert(id, Swipe{});
}

void MessageListView::releaseSwipe() {
  const QString id = pressId_;
  auto it = swipes_.find(id);
  if (it == swipes_.end()) return;
  const double width = std::max(1, viewport()->width());
  if (std::abs(it->offset) <= kSwipeThreshold * width) {
    it->target = 0;
    ensureTicking();
    return;
  }
  confirmSwipe(id, it->offset > 0).detach();
}

Future<void> MessageListView::confirmSwipe(QString id, bool fromStart) {
  QPointer<MessageListView> self(this);
  const auto springBack = [self, id] {
    if (!self) return;
    if (auto it = self->swipes_.find(id); it != self->swipes_.end()) {
      it->target = 0;
      it->leaving = false;
      self->ensureTicking();
    }
  };
  const MessageSummary* current = messageOf(id);
  if (!current) co_return;
  const MessageSummary message = *current;
  const AppPrefs prefs = scope_.read(prefsProvider);
  const auto action = swipeActionFor(fromStart ? prefs.swipeRight : prefs.swipeLeft, message);
  if (!action) {
    springBack();
    co_return;
  }
  std::optional<Timestamp> until;
  if (*action == MessageAction::snooze) {
    auto asking = scope_.read(snoozePickerProvider)(this);
    until = co_await qp::guarded(this, asking);
    if (!until || !messageOf(id)) {
      springBack();
      co_return;
    }
  }
  if (swipeRemovesRow(message, *action, query_, Timestamp::now(), until)) {
    auto it = swipes_.find(id);
    if (it == swipes_.end()) co_return;
    it->leaving = true;
    it->pending = action;
    it->snoozedUntil = until;
    it->target = fromStart ? viewport()->width() : -viewport()->width();
    ensureTicking();
    co_return;
  }
  runMailAction(MailContext(scope_, this), *action, {message}, query_, until).detach();
  springBack();
}

void MessageListView::finishSlideOut(const QString& id) {
  auto it = swipes_.find(id);
  if (it == swipes_.end()) return;
  const Swipe swipe = *it;
  // Forgotten before the action runs, so the row comes back fresh after an undo.
  swipes_.erase(it);
  const MessageSummary* m = messageOf(id);
  if (!m || !swipe.pending) return;
  runMailAction(MailContext(scope_, this), *swipe.pending, {*m}, query_, swipe.snoozedUntil)
      .detach();
}

void MessageListView::startFlick(double velocity) {
  if (std::abs(velocity) < kMinFlick) return;
  scrollElapsed_ = -1;  // a reveal under way gives in to the finger
  flick_ = std::clamp(velocity, -kMaxFlick, kMaxFlick);
  flickValue_ = verticalScrollBar()->value();
  ensureTicking();
}

// ---------------------------------------------------------------------------------------------
// Pull to refresh

void MessageListView::releasePull() {
  const bool trigger = pull_ >= kPullTrigger;
  pull_ = -1;
  if (!trigger) {
    if (pullIndicator_) pullIndicator_->hide();
    return;
  }
  refreshing_ = true;
  if (pullIndicator_) {
    pullIndicator_->setValue(std::nullopt);
    pullIndicator_->move(pullIndicator_->x(), 12);
  }
  refresh().finally([self = QPointer<MessageListView>(this)] {
    if (!self) return;
    self->refreshing_ = false;
    if (self->pullIndicator_) self->pullIndicator_->hide();
  }).detach();
}

}  // namespace qp
