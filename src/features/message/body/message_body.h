#pragma once

// The body of one message: the HTML body (prepared by prepareHtml, drawn by a locked-down
// QTextBrowser that fetches nothing by itself), the plain-text body with its quoted blocks and
// links, and the banner of blocked remote images.
//
//   auto* body = new qp::HtmlMailBody(detail.bodyHtml, [](QString address, auto text) {
//     return openMailLink(context, address, text);
//   });

#include "features/message/body/body_text.h"
#include "features/message/body/html_prepass.h"
#include "platform/async/future.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

namespace qp {

namespace ui {
class CircularProgress;
}

// The line above the text shown for an HTML body too large (or too deep) to lay out.
inline constexpr QStringView kFormattedTooLarge =
    u"The formatted version of this message is too large to show; this is its text.";

// Answers, later, whether the tap was handled; no leaves an in-page anchor to the body.
using LinkHandler =
    std::function<Future<bool>(const QString& address, const std::optional<QString>& linkText)>;

// The look of a blocked image by its declared size: nothing for a tracking pixel, a small box in
// the line below 64 wide, else a box as wide as declared (or the layout allows) and 48 to 160 high.
struct BlockedImageBox {
  enum class Kind { nothing, inlineBox, box };
  Kind kind = Kind::nothing;
  int width = 0;
  int height = 0;
  int iconSize = 0;
  bool fullWidth = false;  // follows the width of the layout
};
BlockedImageBox blockedImagePlaceholder(std::optional<double> width, std::optional<double> height,
                                        int availableWidth);

// The drawing of a blocked image: muted rounded box, image icon and up to two lines of alt text.
QImage paintBlockedImage(const BlockedImageBox& box, const QString& alt, qreal ratio);

// The link-text map: address to the text shown for it (the one without alts where only that
// one names another site). The first text of an address stays unless a later link of the same
// address names another site.
QHash<QString, QString> linkTextsOf(const PreparedHtml& prepared);

// A QTextBrowser whose document answers resources only from what it was given: never a local
// file, a share or the network.
class LockedTextBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit LockedTextBrowser(QWidget* parent = nullptr);
  QVariant loadResource(int type, const QUrl& name) override;
  // Every resource the document asked for, for tests that prove nothing else was reached.
  const QList<QUrl>& requested() const { return requested_; }

 Q_SIGNALS:
  void resourceRequested(const QUrl& name);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<QUrl> requested_;
  int laidOutWidth_ = -1;
};

class HtmlMailBody : public QWidget {
  Q_OBJECT
 public:
  HtmlMailBody(const QString& html, LinkHandler onLink, QWidget* parent = nullptr);
  ~HtmlMailBody() override;

  void setHtml(const QString& html);
  void setLinkHandler(LinkHandler onLink) { onLink_ = std::move(onLink); }
  // False when the HTML was too large or too deep: the caller shows the text body instead. A
  // large body is prepared off the window's thread and counts as usable until it is refused.
  bool isUsable() const { return prepared_.usable; }
  // All of the body is in the document (a large one once it is prepared).
  bool isComplete() const { return !preparing_; }

  LockedTextBrowser* browser() const { return browser_; }
  const PreparedHtml& prepared() const { return prepared_; }
  bool hasLinkTextMap() const { return linkTexts_.has_value(); }
  // Remote image requests made so far and those still open, for the tests of the image path.
  int imageRequests() const { return imageRequests_; }
  int imagesInFlight() const { return inFlight_; }
  int imagesLoaded() const;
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
  void changeEvent(QEvent* event) override;

 private:
  // blocked: never loads (held back, or beyond the live images); queued: waits its turn.
  enum class ImageState { blocked, queued, loading, loaded, failed };
  struct Slot {
    HtmlImage image;
    ImageState state = ImageState::blocked;
    std::optional<double> fraction;
    std::optional<double> drawnFraction;
    QImage picture;
    QPointer<QNetworkReply> reply;
    // What the document's resource shows now.
    std::optional<ImageState> drawnState;
    QSizeF drawnSize;
  };

  void rebuild();
  void present(PreparedHtml prepared);
  // Every image at the current width, or those in `only` (their drawing changed), or every
  // image from the document position `from` on (a piece just added).
  void layoutImages(const QSet<int>* only = nullptr, int from = -1);
  // Draws the image again on a later turn, with every other one that changed meanwhile.
  void refreshImage(int index);
  void startNextImages();
  void decoded(int index, const QImage& picture);
  QSizeF imageSize(int index, int available) const;
  QImage imageFor(int index, QSizeF size) const;
  void startLoading(int index);
  void onAnchor(const QUrl& url);
  void scrollToAnchor(const QString& name);
  // What the body is drawn on: the mail's own page, else the light page of the dark theme.
  std::optional<QColor> pageColor() const;
  void placeOnPage();
  int contentWidth() const;
  void fitHeight();

  QString html_;
  LinkHandler onLink_;
  PreparedHtml prepared_;
  std::optional<QHash<QString, QString>> linkTexts_;
  QList<Slot> slots_;
  LockedTextBrowser* browser_ = nullptr;
  ui::CircularProgress* preparingSpinner_ = nullptr;
  QNetworkAccessManager* network_ = nullptr;
  bool networkImages_ = true;
  bool dark_ = false;
  int imageRequests_ = 0;
  int inFlight_ = 0;
  QList<int> waiting_;  // queued images, in document order
  QSet<int> dirty_;
  bool refreshQueued_ = false;
  int generation_ = 0;  // a new HTML drops what the old one still had coming
  bool preparing_ = false;  // a large body's pre-pass runs elsewhere
  int laidOutWidth_ = -1;
  bool sized_ = false;  // given a width: a resize arrived
};

// A plain-text body: normal and quoted blocks built as text runs (never parsed as HTML) with
// tappable web and mail links. A long text goes in a piece per turn of the event loop (whole
// lines, or a long line cut at a blank, so no link is split), so the window never waits for
// all of it: the first piece is there at once.
class PlainTextBody : public QTextBrowser {
  Q_OBJECT
 public:
  PlainTextBody(const QString& text, LinkHandler onLink, QWidget* parent = nullptr);
  void setText(const QString& text);
  QVariant loadResource(int type, const QUrl& name) override;
  // All of the text is in the document.
  bool isComplete() const { return next_.block >= blocks_.size(); }

  // About what one turn of the loop builds and lays out.
  static constexpr qsizetype kPieceChars = 32 * 1024;

 Q_SIGNALS:
  void completed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Position {
    qsizetype block = 0;
    qsizetype at = 0;      // in the block's text
    bool midLine = false;  // a long line goes on in the paragraph already begun
  };
  void rebuild();
  void appendPiece();
  void fitHeight();
  int laidOutWidth_ = -1;
  QString text_;
  LinkHandler onLink_;
  QStringList addresses_;
  QList<TextBlock> blocks_;
  Position next_;
  bool firstParagraph_ = true;
  int generation_ = 0;  // a new text stops the pieces of the old one
};

// "Remote images are blocked to protect your privacy." with its "Load images" button or, while
// loading, a small spinner.
class BlockedImagesBanner : public QWidget {
  Q_OBJECT
 public:
  BlockedImagesBanner(std::function<void()> onLoad, bool loading, QWidget* parent = nullptr);
  void setLoading(bool loading);
  bool isLoading() const { return loading_; }
  QPushButton* loadButton() const { return button_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> onLoad_;
  bool loading_ = false;
  QPushButton* button_ = nullptr;
  ui::CircularProgress* spinner_ = nullptr;
};

}  // namespace qp
