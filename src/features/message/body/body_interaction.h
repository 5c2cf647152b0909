#pragma once

// What a reader does with a drawn body besides reading it: select with the mouse (drag, double
// click a word or a mail address, triple click a paragraph, Shift+click), Ctrl+A and Ctrl+C,
// page with Space and go to the ends with Home and End, the context menu, Tab through its links
// with the focus ring, Enter or a click to open one, and the address of the link pointed at or
// focused on the view's bottom edge. It watches the widget that draws the document and paints
// the highlight and the ring when asked.
//
//   interaction_ = new BodyInteraction(this, [this](int link) { openLink(link); });
//   interaction_->setRuns(layout.runs());
//   // at the end of paintEvent:
//   interaction_->paint(painter, event->rect(), bodyTheme().colors);

#include "features/message/body/body_accessible.h"
#include "features/message/body/link_focus.h"
#include "features/message/body/text_selection.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <optional>

class QKeyEvent;
class QMenu;
class QPainter;
class QWidget;

namespace qp {

namespace ui {
struct ColorScheme;
}

// The one menu of a body, in the app's look: "Copy link address" on a link, then "Copy" (off
// without a selection) and "Select all".
struct BodyMenuEntries {
  std::function<void()> copy;  // none: nothing is selected
  std::function<void()> selectAll;
  QString linkAddress;  // the address the link opens, empty off a link
};
QMenu* bodyContextMenu(QWidget* parent, BodyMenuEntries entries);

// Scrolls the scroll areas around a body, the inner one first, until the box (the body's
// coordinates) shows.
void revealInViews(QWidget* body, const QRect& box);

// The reading keys of a focused body: Space and Shift+Space, Page Down and Page Up page the view
// the body scrolls in, Home and End (also with Ctrl) go to its ends. False for any other key.
bool scrollReadingView(QWidget* body, const QKeyEvent& key);

class BodyInteraction final : public QObject, public AccessibleBodyText {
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
  // The address each link opens (the address line, "Copy link address").
  void setLinkAddresses(std::function<QString(int link)> addressOf) {
    addressOf_ = std::move(addressOf);
  }
  QString linkAddress(int link) const;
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
  // The body's menu (the caller shows it), with the link's entry when given one.
  QMenu* contextMenu(QWidget* parent, int link = -1);

  // Over the drawn document: the highlight of the selection in the exposed part, and the ring
  // of the focused link while the canvas has the focus.
  void paint(QPainter& painter, const QRectF& exposed, const ui::ColorScheme& colors) const;

  // What a screen reader reads: the selection's text and the focusable links.
  QString bodyText() const override { return selection_.text(); }
  std::pair<int, int> bodySelection() const override;
  void selectBodyText(int start, int end) override;
  QRect bodyCharacterRect(int offset) const override;
  int bodyOffsetAt(QPoint point) const override;
  void revealBodyOffset(int offset) override;
  int bodyLinkCount() const override { return int(focus_.links().size()); }
  QString bodyLinkText(int position) const override;
  QString bodyLinkAddress(int position) const override;
  QRect bodyLinkRect(int position) const override;
  std::pair<int, int> bodyLinkRange(int position) const override;
  int bodyFocusedLink() const override { return focus_.current(); }
  void activateBodyLink(int position) override { activate(position); }
  int bodyGeneration() const override { return generation_; }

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
  void hover(int link);
  // The address of the link pointed at, else of the focused one, on the view's edge.
  void showAddress();

  QPointer<QWidget> canvas_;
  OpenLink openLink_;
  std::function<void(const QRectF&)> revealInside_;
  std::function<int(QPointF)> linkAt_;
  std::function<QString(int)> addressOf_;
  TextSelection selection_;
  LinkFocus focus_;
  QPointF origin_;
  QPointF pressedAt_;
  int pressedLink_ = -1;  // a press on a link that has not dragged yet
  std::optional<QPointF> clickedAt_;
  bool dragging_ = false;
  int hovered_ = -1;
  bool addressShown_ = false;
  // The last double click, so that a press soon after at the same place is a triple click.
  ulong doubleClickedAt_ = 0;
  QPointF doubleClickPoint_;
  bool doubleClicked_ = false;
  int generation_ = 0;
};

}  // namespace qp
