// The list in motion, on one frame ticker: the rows' tints fading, the scroll that reveals the
// open message, swipes springing back or sliding out, flicks, and the pull to refresh.

#include "features/mailbox/list_view.h"

#include "core/providers/local_state.h"
#include "core/theme/colors.h"
#include "features/mailbox/list_accessible.h"
#include "features/mailbox/list_swipe.h"
#include "features/mailbox/mail_actions.h"
#include "features/mailbox/pickers.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/theme.h"

#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace qp {

namespace {

// A tick counts as this long whatever the clock says. A tint of 200 ms therefore ends on the 13th
// tick, at 208, and late ticks stretch it.
constexpr int kFrame = 16;  // ms per animation step
constexpr int kBackgroundMs = 200;
constexpr int kRevealMs = 120;
// The time to cross the whole width of the viewport; shorter ways take less.
constexpr int kSpringMs = 200;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Row tints

QColor MessageListView::backgroundOf(const MessageSummary& m) const {
  const ui::Theme& theme = ui::activeTheme();
  QColor target;
  // A selected row looks selected even when it is also the open one, and both hide the account's
  // tint. Blending over the surface gives one plain colour to fade from and to.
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
  // Asking for the colour is also what notices a change, so this const method writes to
  // lastTarget_ and animations_ and may start the ticker.
  auto& self = const_cast<MessageListView&>(*this);
  auto last = self.lastTarget_.find(m.id);
  if (last == self.lastTarget_.end()) {
    // A row asked about for the first time has nothing to fade from and gets its tint at once.
    self.lastTarget_.insert(m.id, target);
    return target;
  }
  if (*last != target) {
    // Starts from what is on screen now, also in the middle of another change.
    QColor from = *last;
    if (auto running = animations_.find(m.id); running != animations_.end())
      from = ui::mix(running->from, running->to, std::min(1.0, running->elapsed / double(kBackgroundMs)));
    // Replaces a fade still running for this row, with its time back at 0.
    animations_.insert(m.id, Animation{from, target, 0});
    *last = target;
    self.ensureTicking();
  }
  auto running = animations_.constFind(m.id);
  if (running == animations_.constEnd()) return target;
  // After 96 ms the mix stands at 0.48 between the two tints. A fade inserted just above is at 0,
  // so the first frame still shows the old colour.
  return ui::mix(running->from, running->to, std::min(1.0, running->elapsed / double(kBackgroundMs)));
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
  // Without a previous selection from the caller, the one this view held decides the direction of
  // travel.
  const std::optional<QString> from = previous ? previous : old;
  // -1 stands for no earlier row, or one not in the model. It counts as above the new row, so only
  // an overhang at the bottom is scrolled in.
  const int before = from ? model_->rowOf(*from) : -1;
  const int value = verticalScrollBar()->value();
  if (before < row) {
    // bottom() is the last pixel inside the row. In a viewport 600 px high, a row ending at 649
    // scrolls by 649 + 1 - 600 = 50 and then ends at 599.
    if (rect.bottom() >= viewport()->height())
      animateScrollTo(value + rect.bottom() + 1 - viewport()->height());
  } else if (rect.top() < 0) {
    animateScrollTo(value + rect.top());
  }
}

void MessageListView::animateScrollTo(int value) {
  // A flick also writes to the scroll bar on each tick and would fight the reveal.
  stopFlick();
  scrollFrom_ = verticalScrollBar()->value();
  scrollTo_ = std::clamp(value, 0, verticalScrollBar()->maximum());
  // 0 starts the reveal; -1 means that none is running.
  scrollElapsed_ = 0;
  ensureTicking();
}

void MessageListView::ensureTicking() {
  // The motions share one ticker, so a new one joins the frames already running.
  if (ticker_.isActive()) return;
  ticker_ = scope_.timers().periodic(std::chrono::milliseconds(kFrame), this, [this] { tick(); });
}

// Moves the tints, the reveal, the flick and the swipes on by one frame. A part with more to do
// sets `busy`; when none does, the ticker stops until ensureTicking starts it again.
void MessageListView::tick() {
  bool busy = false;
  for (auto it = animations_.begin(); it != animations_.end();) {
    it->elapsed += kFrame;
    const QRect rect = rowRect(it.key());
    // The repaint happens after this tick, so once the fade is erased below, the row is drawn in
    // its final tint. A row without a rectangle is not repainted, but its fade still runs out.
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
    // Fast at first, then slowing: at half the time 1 - 0.5 * 0.5 = 0.75 of the way is done, so a
    // scroll from 100 to 200 stands at 175.
    const double eased = 1 - (1 - t) * (1 - t);
    verticalScrollBar()->setValue(int(std::lround(scrollFrom_ + (scrollTo_ - scrollFrom_) * eased)));
    if (t >= 1)
      scrollElapsed_ = -1;
    else
      busy = true;
  }
  if (flick_ != 0) {
    QScrollBar* bar = verticalScrollBar();
    // The position is kept with its fraction, because the bar holds whole pixels and would lose
    // the small steps of a slow flick.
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
  // Gathered here and finished after the loops, since finishSlideOut erases from swipes_ while an
  // iterator would still be walking it.
  QStringList slidOut;
  // At a width of 400 a frame covers 400 * 16 / 200 = 32 px, so a row let go at 100 goes through
  // 68, 36 and 4 and is back at 0 on the fourth.
  const double step = viewport()->width() * kFrame / double(kSpringMs);
  for (auto it = swipes_.begin(); it != swipes_.end(); ++it) {
    if (drag_ == Drag::swipe && it.key() == pressId_) continue;
    if (it->offset == it->target) continue;
    const double delta = it->target - it->offset;
    // The last step lands exactly on the target, which is what lets offset and target be compared
    // for equality.
    it->offset = std::abs(delta) <= step ? it->target : it->offset + std::copysign(step, delta);
    const QRect rect = rowRect(it.key());
    if (!rect.isEmpty()) viewport()->update(rect);
    if (it->offset != it->target)
      busy = true;
    else if (it->leaving)
      slidOut << it.key();
  }
  // A swipe at rest is dropped here, apart from the pressed row's, which the finger may still
  // move. Those sliding out are left to finishSlideOut.
  for (auto it = swipes_.begin(); it != swipes_.end();)
    it = !it->leaving && it->offset == 0 && it.key() != pressId_ ? swipes_.erase(it) : std::next(it);
  for (const QString& id : slidOut) finishSlideOut(id);
  if (!busy) ticker_.cancel();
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
  // A row already sliding out holds its pending action, which a new swipe would overwrite.
  if (swipes_.contains(id) && swipes_[id].leaving) {
    drag_ = Drag::scroll;
    return;
  }
  drag_ = Drag::swipe;
  // Replaces a swipe still springing back, so the row starts again from 0 under the finger.
  swipes_.insert(id, Swipe{});
}

void MessageListView::releaseSwipe() {
  const QString id = pressId_;
  auto it = swipes_.find(id);
  if (it == swipes_.end()) return;
  const double width = std::max(1, viewport()->width());
  // The offset must go past the threshold; exactly on it, the row still springs back.
  if (std::abs(it->offset) <= kSwipeThreshold * width) {
    it->target = 0;
    ensureTicking();
    return;
  }
  confirmSwipe(id, it->offset > 0).detach();
}

// Takes the id by value, because the caller clears pressId_ while this may still be waiting for
// the snooze picker. An action that takes the row out of the list is stored and sent after the
// slide; one that leaves it there is sent at once as the row springs back.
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
  // A copy, since the list may replace its record while the picker is open.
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
    // Either the picker was closed without a time or the message left the list meanwhile; both put
    // the row back.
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
    // A full width to the side of the swipe takes the row out of view.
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
  // Copied before the erase, which ends the iterator's life, because the action needs the pending
  // fields.
  const Swipe swipe = *it;
  // Forgotten before the action runs, so the row comes back fresh after an undo.
  swipes_.erase(it);
  // Looked up anew: the message may have left the list during the slide, and then nothing is sent.
  const MessageSummary* m = messageOf(id);
  if (!m || !swipe.pending) return;
  runMailAction(MailContext(scope_, this), *swipe.pending, {*m}, query_, swipe.snoozedUntil)
      .detach();
}

void MessageListView::startFlick(double velocity) {
  // Starting takes at least kMinFlick, while tick() lets a running flick slow to an eighth of it.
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
  // Keeps mouseMoveEvent from starting another pull until this refresh has ended.
  refreshing_ = true;
  if (pullIndicator_) {
    pullIndicator_->setValue(std::nullopt);
    pullIndicator_->move(pullIndicator_->x(), 12);
  }
  // finally runs after success and failure alike, so a failed refresh does not block later pulls.
  // The list may be gone by then, hence the guarded pointer.
  refresh().finally([self = QPointer<MessageListView>(this)] {
    if (!self) return;
    self->refreshing_ = false;
    if (self->pullIndicator_) self->pullIndicator_->hide();
  }).detach();
}

}  // namespace qp
