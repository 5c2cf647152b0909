/*
 * Ties the scroll position to content rather than to a number of pixels. capture() notes a target
 * widget, a reading place inside it if it has one, and the distance from there to the top of the
 * view; restore() works the scroll value out again from where those stand now. The event filter
 * captures when the area's width changes and restores as the page, the target or its parents
 * resize or move. A scroll by the reader ends the hold.
 */
#include "features/message/scroll_anchor.h"

#include "features/message/body/reading_places.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace qp {

namespace {

const ReadingPlaces* placesOf(const QWidget* widget) {
  return dynamic_cast<const ReadingPlaces*>(widget);
}

}  // namespace

ScrollAnchor::ScrollAnchor(QScrollArea* area)
    : QObject(area), area_(area), page_(area->widget()) {
  area_->installEventFilter(this);
  if (page_) page_->installEventFilter(this);
  QScrollBar* bar = area_->verticalScrollBar();
  // A value change outside restore() counts as the reader's and lets go of the anchor; restore()
  // sets adjusting_ so that its own does not.
  connect(bar, &QScrollBar::valueChanged, this, [this] {
    if (!adjusting_) held_ = false;
  });
  // A new range comes before the position is bounded by it.
  connect(bar, &QScrollBar::rangeChanged, this, [this] { restore(); });
}

bool ScrollAnchor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == area_) {
      // Before the area lays out its view: the content still stands where the reader saw it.
      const auto* resize = static_cast<QResizeEvent*>(event);
      // While an anchor is held, further resizes keep it: a new capture could measure content that
      // is still being laid out.
      if (resize->oldSize().isValid() && resize->oldSize().width() != resize->size().width() &&
          !held_)
        capture();
    } else if (watched == page_) {
      restore();
      restoreLater();
    } else if (watched == target_) {
      restoreLater();
    }
  } else if (event->type() == QEvent::Move && watched != area_ && watched != page_) {
    restoreLater();
  }
  return QObject::eventFilter(watched, event);
}

void ScrollAnchor::restoreLater() {
  // The exchange marks a restore as queued, so many moves in one turn cost a single pass.
  if (!held_ || std::exchange(restoreQueued_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        restoreQueued_ = false;
        restore();
      },
      Qt::QueuedConnection);
}

void ScrollAnchor::capture() {
  for (const QPointer<QWidget>& w : std::as_const(chain_))
    if (w) w->removeEventFilter(this);
  chain_.clear();
  target_ = nullptr;
  if (!page_ || !page_->isVisible()) return;
  const int top = area_->verticalScrollBar()->value();
  const int bottom = top + area_->viewport()->height();
  const int x = page_->width() / 2;
  // The first widget at or below the top of the view, down the middle of the content.
  QWidget* hit = nullptr;
  for (int y = top; y < bottom && !hit; y += 4) hit = page_->childAt(x, y);
  if (!hit) return;
  for (QWidget* w = hit; w && w != page_; w = w->parentWidget()) {
    if (placesOf(w)) {
      hit = w;
      break;
    }
  }
  const int hitTop = hit->mapTo(page_.data(), QPoint(0, 0)).y();
  place_ = -1;
  offset_ = top - hitTop;
  if (const ReadingPlaces* places = placesOf(hit)) {
    const int place = places->readingPlaceAt(std::max(0, top - hitTop));
    if (const std::optional<int> placeTop = places->readingPlaceTop(place)) {
      place_ = place;
      offset_ = top - hitTop - *placeTop;
    }
  }
  target_ = hit;
  for (QWidget* w = hit; w && w != page_; w = w->parentWidget()) {
    w->installEventFilter(this);
    chain_.append(w);
  }
  held_ = true;
}

void ScrollAnchor::restore() {
  if (!held_ || adjusting_) return;
  if (!target_ || !page_ || !target_->isVisibleTo(page_)) {
    held_ = false;
    return;
  }
  // With the view at 500, the widget at 420 and its line at 60, offset_ is 20; if they move to 450
  // and 90, the view goes to 450 + 90 + 20 = 560.
  int top = target_->mapTo(page_.data(), QPoint(0, 0)).y() + offset_;
  if (place_ >= 0) {
    const std::optional<int> placeTop = placesOf(target_)->readingPlaceTop(place_);
    if (!placeTop) {
      held_ = false;
      return;
    }
    top += *placeTop;
  }
  const bool wasAdjusting = std::exchange(adjusting_, true);
  area_->verticalScrollBar()->setValue(top);
  adjusting_ = wasAdjusting;
}

}  // namespace qp
