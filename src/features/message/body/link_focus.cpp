/*
 * Gathers text runs into links, tracks which one has the keyboard and draws the ring around it.
 * focusableLinks() makes the list that setLinks() takes, and the focused entry's rects are in the
 * form paintLinkRing() expects. Throughout, current_ is -1 or a valid place in links_, and
 * focused() indexes by it without a further check.
 */
#include "features/message/body/link_focus.h"

#include "platform/ui/focus_ring.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qp {
namespace {

// The ring stands just outside the text, as it stands just inside a control's edge.
constexpr qreal kRingGap = 2;
constexpr qreal kRingRadius = 4;

}  // namespace

QList<FocusableLink> focusableLinks(const QList<TextRun>& runs) {
  QList<FocusableLink> links;
  QHash<int, qsizetype> place;  // link index to its place in `links`
  for (const TextRun& run : runs) {
    if (run.link < 0) continue;
    auto found = place.constFind(run.link);
    // A new link is given the place just past the end; the next line recognises that and appends
    // its entry.
    if (found == place.cend()) found = place.insert(run.link, links.size());
    if (*found == links.size()) links.append({run.link, {}, {}});
    FocusableLink& link = links[*found];
    link.text += run.text;
    QList<QRectF>& rects = link.rects;
    // For a run 20 high, a centre 4 px from the last box's joins it, while one 24 px away starts a
    // new box. So does a run that begins left of the last box.
    const bool onLine = !rects.isEmpty() &&
                          std::abs(rects.last().center().y() - run.rect.center().y()) <
                              run.rect.height() / 2 &&
                          run.rect.left() >= rects.last().left();
    if (onLine) rects.last() |= run.rect;
    else rects.append(run.rect);
  }
  for (FocusableLink& link : links) link.text = link.text.simplified();
  return links;
}

void LinkFocus::setLinks(QList<FocusableLink> links) {
  // Remembers the link's index, not its place, which may shift in the new list; it must be read
  // before links_ is replaced.
  const int was = current_ >= 0 ? links_[current_].link : -1;
  links_ = std::move(links);
  current_ = -1;
  for (int i = 0; was >= 0 && i < links_.size(); ++i) {
    if (links_[i].link == was) current_ = i;
  }
}

bool LinkFocus::enter(bool forward) {
  current_ = links_.isEmpty() ? -1 : forward ? 0 : int(links_.size()) - 1;
  return current_ >= 0;
}

bool LinkFocus::step(bool forward) {
  if (current_ < 0) return enter(forward);
  const int next = current_ + (forward ? 1 : -1);
  // Of three links, stepping forward from place 2 gives 3, which is outside, so the focus is
  // cleared; a further step would enter again.
  current_ = next >= 0 && next < links_.size() ? next : -1;
  return current_ >= 0;
}

void LinkFocus::focusAt(int position) {
  current_ = position >= 0 && position < links_.size() ? position : -1;
}

void paintLinkRing(QPainter& painter, const QList<QRectF>& rects, const QColor& color) {
  if (rects.isEmpty()) return;
  QPainterPath outline;
  // Half the pen's width is added because a stroke straddles its path: its inner edge then stands
  // kRingGap from the text.
  const qreal out = kRingGap + ui::FocusRing::kWidth / 2.0;
  for (const QRectF& r : rects) {
    QPainterPath box;
    box.addRoundedRect(r.adjusted(-out, -out, out, out), kRingRadius, kRingRadius);
    outline = outline.united(box);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, ui::FocusRing::kWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline.simplified());
  painter.restore();
}

}  // namespace qp
