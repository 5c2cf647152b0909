#pragma once

// The HTML body of one message: prepared by the pre-pass, laid out by HtmlLayout (off the
// window's thread when large) and drawn by this widget, as tall as its document so that it
// scrolls with the message view; a mail wider than the pane scrolls sideways inside it.
//
//   auto* body = new qp::HtmlMailBody(detail.bodyHtml, onLink, detail.remoteImagesBlocked);

#include "features/message/body/body_interaction.h"
#include "features/message/body/html_layout.h"
#include "features/message/body/html_prepass.h"
#include "features/message/body/link_handler.h"
#include "features/message/body/reading_places.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

class QScrollArea;
class QScrollBar;

namespace qp {

class ImageLoader;

namespace ui {
class CircularProgress;
}

// The line above the text shown for an HTML body too large (or too deep) to lay out.
inline constexpr QStringView kFormattedTooLarge =
    u"The formatted version of this message is too large to show; this is its text.";

class HtmlMailBody : public QWidget, public ReadingPlaces {
  Q_OBJECT
 public:
  // While `remoteImagesBlocked`, no image of the body is fetched, marked as held back or not.
  HtmlMailBody(const QString& html, LinkHandler onLink, bool remoteImagesBlocked,
               QWidget* parent = nullptr);
  HtmlMailBody(const QString& html, LinkHandler onLink, QWidget* parent = nullptr)
      : HtmlMailBody(html, std::move(onLink), false, parent) {}
  ~HtmlMailBody() override;

  void setHtml(const QString& html);
  void setLinkHandler(LinkHandler onLink) { onLink_ = std::move(onLink); }
  // False when the HTML was too large or too deep: the caller shows the text body instead. A
  // large body is prepared off the window's thread and counts as usable until it is refused.
  bool isUsable() const { return prepared_.usable; }
  // The body is laid out and on screen (a large one once its work elsewhere is done).
  // Laid out at its current width, with no layout of it still under way elsewhere.
  bool isComplete() const {
    return layout_ != nullptr && !preparing_ && !laying_ && !relayoutQueued_;
  }

  const PreparedHtml& prepared() const { return prepared_; }
  // The link-text map of what the layout shows (address to text), made at the first link
  // opened and again with each layout.
  bool hasLinkTextMap() const { return linkTexts_.has_value(); }
  // The text a link is checked and named by, as a reader sees it drawn: its shown words (with
  // the alts a reader sees, or without them where only that reading names another site), else
  // what is shown where it takes the click (at `at`, or wherever it does for the keyboard and
  // the screen reader) when that is another link's text or plain text, or a misleading text of
  // another link to the same address. Nothing when nothing of it shows.
  std::optional<QString> linkTextOf(int link, std::optional<QPointF> at = std::nullopt) const;
  // The current layout (none while a large body is first prepared), its runs and link
  // rectangles in document coordinates; `documentOrigin` maps them into this widget.
  const HtmlLayout* layout() const;
  QList<TextRun> textRuns() const;
  QList<QRectF> linkRects(int link) const;
  QPointF documentOrigin() const;
  // The laid-out document (before the page's padding) and the width it was laid out for.
  QSize documentSize() const;
  int viewportWidth() const { return viewportWidth_; }
  QScrollBar* horizontalScrollBar() const { return scrollBar_; }
  // A place is a word, by its count: a new layout of the same document keeps their order.
  int readingPlaceAt(int y) const override;
  std::optional<int> readingPlaceTop(int place) const override;
  // Every text drawn in the visible part, in this widget's coordinates, for tests.
  QList<DrawnText> drawnTexts() const;
  // Every source the engine asked for, for tests that prove nothing else was reached.
  QStringList requested() const;

  // Remote image requests made so far and those still open, for the tests of the image path.
  int imageRequests() const;
  int imagesInFlight() const;
  int imagesLoaded() const;
  // Images still to come: waiting their turn, on the way or being decoded after their reply.
  int imagesPending() const;
  // The accessible text of a slot's drawing ("Image could not be loaded" for a failed one).
  QString imageLabel(int index) const;

  // At most this many images load at once, and a body shows at most so many live images: the
  // rest keep their placeholders.
  static constexpr int kImagesInFlight = 6;
  static constexpr int kMaxLiveImages = 100;
  // No body is laid out taller than this.
  static constexpr int kMaxHeight = 1'000'000;
  // Live images are the ones the server let through (its image proxy); on by default.
  void setNetworkImagesEnabled(bool enabled);

 Q_SIGNALS:
  void linkHandled(const QString& address, bool handled);
  // The large body turned out too large or too deep to lay out after all.
  void refused();
  void completed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // blocked: never loads (held back, or beyond the live images); queued: waits its turn.
  enum class ImageState { blocked, queued, loading, loaded, failed };
  struct Slot {
    HtmlImage image;
    ImageState state = ImageState::blocked;
    std::optional<double> fraction;
    QImage picture;
  };

  void rebuild();
  void present(PreparedHtml prepared);
  // Lays the document out again at the current width (elsewhere for a large body).
  void relayout();
  void adopt(std::unique_ptr<HtmlLayout> layout);
  QList<SlotBox> slotBoxes() const;
  SlotBox slotBox(int index) const;
  void paintSlot(QPainter& painter, int index, const QRectF& rect) const;
  void slotChanged(int index, bool resized);
  void startNextImages();
  void activateLink(int index);
  // Hands the current layout's text and links to the selection and the link focus.
  void syncInteraction();
  void revealSideways(const QRectF& box);
  // Follows the list the body scrolls in, so that its sideways bar stays in sight.
  void followScrollArea();
  void placeSideways();
  void scrollToAnchor(const QString& name);
  // What the body is drawn on: the mail's own page, else the light page of the dark theme.
  std::optional<QColor> pageColor() const;
  int padding() const;
  LayoutLook look() const;
  void fitHeight();
  // Lays out at the widget's width when a resize is still pending (a hidden widget's).
  void followWidth();
  void syncWidth() const { const_cast<HtmlMailBody*>(this)->followWidth(); }

  QString html_;
  LinkHandler onLink_;
  bool remoteImagesBlocked_ = false;
  PreparedHtml prepared_;
  std::optional<QHash<QString, QString>> linkTexts_;
  QList<Slot> slots_;
  std::unique_ptr<HtmlLayout> layout_;
  ImageLoader* loader_ = nullptr;
  QScrollBar* scrollBar_ = nullptr;
  QPointer<QScrollArea> area_;
  QPointer<QWidget> viewport_;
  ui::CircularProgress* preparingSpinner_ = nullptr;
  bool networkImages_ = true;
  bool dark_ = false;
  QList<int> waiting_;  // queued images, in document order
  bool relayoutQueued_ = false;
  int generation_ = 0;       // a new HTML drops what the old one still had coming
  int layoutGeneration_ = 0;  // a newer layout drops an older one still being made
  bool preparing_ = false;    // a large body's first layout runs elsewhere
  bool laying_ = false;       // a large body's new layout runs elsewhere
  bool large_ = false;
  // Set when this HTML's layouts are no longer wanted (a new HTML, the body closed): work
  // queued for them elsewhere is skipped, and work under way ends at its next step.
  std::shared_ptr<std::atomic<bool>> cancel_;
  int viewportWidth_ = -1;
  // The width a large body's layout elsewhere takes once its HTML is parsed: the latest the body
  // was given by then.
  std::shared_ptr<std::atomic<int>> layoutWidth_ = std::make_shared<std::atomic<int>>(600);
  BodyInteraction* interaction_ = nullptr;
};

}  // namespace qp
