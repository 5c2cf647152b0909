#pragma once

// The links of a laid-out body in document order and the one the keyboard is on: Tab and
// Shift+Tab step through them and, past the last or before the first, leave the body.

#include "features/message/body/html_layout.h"  // TextRun

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace qp {

struct FocusableLink {
  int link = -1;         // the body's index of the link
  QList<QRectF> rects;   // its boxes, one per line it spans, in document coordinates
  QString text;          // what it shows
};

// Every link that has text, in the order of its first run; the boxes of its runs on one line
// are one box.
QList<FocusableLink> focusableLinks(const QList<TextRun>& runs);

class LinkFocus {
 public:
  // Keeps the focused link where it is still there.
  void setLinks(QList<FocusableLink> links);
  const QList<FocusableLink>& links() const { return links_; }

  // Entering the body: Tab lands on the first link, Shift+Tab on the last. False without links.
  bool enter(bool forward);
  // The next or previous link; false when there is none that way (the focus leaves the body,
  // and no link stays focused).
  bool step(bool forward);
  void focusAt(int position);
  void clear() { current_ = -1; }

  // The place in links() of the focused link, or -1.
  int current() const { return current_; }
  const FocusableLink* focused() const {
    return current_ >= 0 ? &links_[current_] : nullptr;
  }

 private:
  QList<FocusableLink> links_;
  int current_ = -1;
};

// The app's focus ring around a link's boxes: one rounded outline round all of them.
void paintLinkRing(QPainter& painter, const QList<QRectF>& rects, const QColor& color);

}  // namespace qp
