/*
 * Measures and paints the rows of the message list on behalf of its view. Message heights are kept
 * in cache_, one per message id, while painting lays each message out anew and adds live state
 * such as hover, selection and swipe offset. Section titles and skeleton rows are drawn here
 * directly; banners, placeholder and footer only get a height, which the view supplies. After a
 * change of theme resetTheme must run, since the painter and the cached heights belong to the old
 * one.
 */
#include "features/mailbox/list_row_delegate.h"

#include "core/providers/local_state.h"
#include "features/mailbox/list_swipe.h"
#include "features/mailbox/list_view.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

using Kind = MessageListModel::Kind;

constexpr int kSectionHeight = 36;
// The three bars that paint draws end 60 pixels below the row's top, so they fit into this height.
constexpr int kSkeletonHeight = 76;

}  // namespace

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
  o.open = view_->isCurrent(m.id);
  const auto restore = view_->restoreStateOf(m.id);
  o.restoreHovered = restore.hovered;
  o.restorePressed = restore.pressed;
  return o;
}

MailRowLayout MessageRowDelegate::measure(const MessageRow& message, int width, bool snoozed) const {
  // Only which lines exist and the tag names matter for the layout: no time texts here.
  MailRowContent content;
  content.snippet = message->snippet.trimmed();
  // A blank is enough to make the snooze line exist; the real text comes from rowContent at
  // painting. Both must agree on which lines a message has, or the painted row would not fit its
  // measured height.
  if (snoozed) content.snoozeText = u" "_s;
  for (const Tag& tag : view_->lookups().tagsOf(*message)) content.tags << MailRowTag{tag.name, {}};
  if (message->location == Location::trash) content.trashText = QString();
  // Hover, check marks and the restore button's state keep their defaults here, so heights do not
  // depend on them.
  MailRowOptions options;
  options.compact = view_->compact();
  options.selectionMode = view_->selectionMode();
  return painter_->layout(content, width, options);
}

// Applies the same rule as snoozeTextOf in list_row.cpp, so that the measured line and the painted
// text go together.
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
  // A snooze that runs out changes the snoozed flag and so forces a new measurement, even if the
  // record stays the same. The entry shares ownership of its record, so an equal pointer cannot be
  // a new record at a reused address.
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

// Goes by the model's current rows, so it has to run after the model took its new content.
// Dropping an entry also releases the record it holds.
void MessageRowDelegate::prune(const MessageListModel& model) {
  for (auto it = cache_.begin(); it != cache_.end();)
    it = model.rowOf(it.key()) < 0 ? cache_.erase(it) : std::next(it);
}

bool MessageRowDelegate::heightChanges(const MessageRow& message, int width) const {
  auto it = cache_.constFind(message->id);
  if (it == cache_.constEnd()) return true;
  // Copied out first, because heightOf may replace the entry behind the iterator. That call also
  // leaves the new height in the cache.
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
    // A positive offset is a row moved to the right: the swipeRight preference applies, and icon
    // and label stand at the left edge that comes free. A negative one mirrors this. Without an
    // action for the message no background is drawn, but the row still moves.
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
      // Centres the 22 pixel icon: in a row 76 high it starts 27 below the top. The label's inset
      // of 56 is 24 margin, 22 icon and 10 gap.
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
  // Comes last, so that the row lies over the swipe background.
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
      // Must match the title that entriesOf sets in list_model.cpp; new wording there alone would
      // lose the pin icon here. The text then moves by 20: 14 for the icon and 6 for the gap.
      if (e.title == u"Pinned") {
        p->drawPixmap(x, r.top() + (r.height() - 14) / 2,
                      ui::Icons::pixmap(ui::Icon::PushPinOutline, 14, muted,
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
      // Alternates two patterns by row. In a row 400 wide the inner width is 368, and the first
      // bar of an even row is 165.6 wide.
      const double* widths = e.index % 2 == 0 ? even : odd;
      const int inner = r.width() - 32;
      for (int i = 0; i < 3; ++i) {
        const QRectF bar(r.left() + 16, r.top() + 14 + i * 18, inner * widths[i], 10);
        p->drawRoundedRect(bar, 5, 5);
      }
      // bottom() is the last pixel line inside the rectangle, so the divider stays within its own
      // row.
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

}  // namespace qp
