#pragma once

// Keeps what the reader sees at the top of a scroll area's view there while its content is laid
// out anew (a new width, a body whose height settles later): the line of text at the top of a
// body, else the widget there. It holds from a change of width until the reader scrolls.
//
//   area->setWidget(page);
//   new qp::ScrollAnchor(area);

#include <QList>
#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

namespace qp {

class ScrollAnchor final : public QObject {
 public:
  // Follows the area and the widget it shows now; goes with the area.
  explicit ScrollAnchor(QScrollArea* area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void capture();
  void restore();
  // Once the layouts of this turn are done: a body lays itself out in its own resize.
  void restoreLater();

  QScrollArea* area_;
  QPointer<QWidget> page_;
  QPointer<QWidget> target_;  // the widget at the top of the view
  QList<QPointer<QWidget>> chain_;  // it and its parents below the page: a move of any moves it
  int place_ = -1;            // the reading place in it, when it is a body
  int offset_ = 0;            // from the top of that place (or widget) to the top of the view
  bool held_ = false;         // taken, and the reader has not scrolled since
  bool adjusting_ = false;    // the scroll position moves for the anchor, not for the reader
  bool restoreQueued_ = false;
};

}  // namespace qp
