#pragma once

// What a reader does with a drawn body besides reading it: select with the mouse (drag, double
// click, Shift+click), Ctrl+A and Ctrl+C, the context menu's Copy and Select All, Tab through
// its links with the focus ring, Enter or a click to open one. It watches the widget that draws
// the document and paints the highlight and the ring when asked.
//
//   interaction_ = new BodyInteraction(this, [this](int link) { openLink(link); });
//   interaction_->setRuns(layout.runs());
//   // at the end of paintEvent:
//   interaction_->paint(painter, event->rect(), bodyTheme().colors);

#include "features/message/body/link_focus.h"
#include "features/message/body/text_selection.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <optional>

class QMenu;
class QPainter;
class QWidget;

namespace qp {

namespace ui {
struct ColorScheme;
}

class BodyInteraction final : public QObject {
  Q_OBJECT
 public:
  using OpenLink = std::function<void(int link)>;
  BodyInteraction(QWidget* canvas, OpenLink openLink);

  // The interaction a widget has, if any.
  static BodyInteraction* of(const QWidget* canvas);

  // A new layout: the selection goes, a focused link stays focused. The links are those of
  // the runs unless given (with the boxes of their images too).
  void setRuns(QList<TextRun> runs);
  void setRuns(QList<TextRun> runs, QList<FocusableLink> links);
  // Scrolls the canvas's own sideways scroll to a box (document coordinates) before the scroll
  // areas around it are asked.
  void setRevealer(std::function<void(const QRectF&)> reveal) { revealInside_ = std::move(reveal); }
  // The link under a document point, where the layout knows more than the runs (its images).
  void setLinkFinder(std::function<int(QPointF)> linkAt) { linkAt_ = std::move(linkAt); }
  int linkAt(QPointF document) const;
  // While a click opens a link: where it was, in document coordinates (none for the keyboard).
  std::optional<QPointF> clickedAt() const { return clickedAt_; }
  // Where the document's origin lies in the canvas (its padding, a sideways scroll).
  void setOrigin(QPointF origin);
  QPointF toCanvas(QPointF document) const { return document + origin_; }
  QPointF toDocument(QPointF canvas) const { return canvas - origin_; }

  QWidget* canvas() const { return canvas_; }
  TextSelection& selection() { return selection_; }
  const TextSelection& selection() const { return selection_; }
  const LinkFocus& linkFocus() const { return focus_; }
  // Bumped with every new layout, so a screen reader's link nodes know to go.
  int generation() const { return generation_; }

  void copy() const;
  void selectAll();
  // Opens the link at this place of linkFocus().links(), as a click on it does.
  void activate(int position);
  // Scrolls the scroll areas around the canvas until the box (document coordinates) shows.
  void reveal(const QRectF& box) const;
  // The standard menu of selectable text at a point of the canvas (the caller shows it).
  QMenu* contextMenu(QWidget* parent);

  // Over the drawn document: the highlight of the selection in the exposed part, and the ring
  // of the focused link while the canvas has the focus.
  void paint(QPainter& painter, const QRectF& exposed, const ui::ColorScheme& colors) const;

 Q_SIGNALS:
  void selectionChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool mousePress(QEvent* event);
  bool mouseMove(QEvent* event);
  bool mouseRelease(QEvent* event);
  bool keyPress(QEvent* event);
  bool tab(bool forward);
  void focusLink(int position);
  void changed();
  void updateCursor(QPointF document);

  QPointer<QWidget> canvas_;
  OpenLink openLink_;
  std::function<void(const QRectF&)> revealInside_;
  std::function<int(QPointF)> linkAt_;
  TextSelection selection_;
  LinkFocus focus_;
  QPointF origin_;
  QPointF pressedAt_;
  int pressedLink_ = -1;  // a press on a link that has not dragged yet
  std::optional<QPointF> clickedAt_;
  bool dragging_ = false;
  int generation_ = 0;
};

}  // namespace qp
