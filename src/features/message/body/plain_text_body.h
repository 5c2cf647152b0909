#pragma once

// A plain-text body: normal and quoted blocks built as text runs (never parsed as HTML) with
// tappable web and mail links. A long text goes in a piece per turn of the event loop (whole
// lines, or a long line cut at a blank, so no link is split), so the window never waits for
// all of it: the first piece is there at once. It reads as the HTML body does: the same menu,
// keys, link focus ring, address line and screen reader's document.

#include "features/message/body/body_accessible.h"
#include "features/message/body/body_text.h"
#include "features/message/body/link_handler.h"
#include "features/message/body/reading_places.h"

#include <QColor>
#include <QStringList>
#include <QTextBrowser>

namespace qp {

class PlainTextBody : public QTextBrowser, public ReadingPlaces, public AccessibleBodyText {
  Q_OBJECT
 public:
  PlainTextBody(const QString& text, LinkHandler onLink, QWidget* parent = nullptr);
  void setText(const QString& text);
  QVariant loadResource(int type, const QUrl& name) override;
  // All of the text is in the document.
  bool isComplete() const { return next_.block >= blocks_.size(); }

  // A place is a position in the document.
  int readingPlaceAt(int y) const override;
  std::optional<int> readingPlaceTop(int place) const override;

  // About what one turn of the loop builds and lays out.
  static constexpr qsizetype kPieceChars = 32 * 1024;

  // Its links so far, in text order, and the one the keyboard is on (-1: none).
  int linkCount() const { return int(links_.size()); }
  QString linkAddress(int position) const;
  int focusedLink() const { return focusedLink_; }
  // A link's boxes, one per line it spans, in the viewport's coordinates.
  QList<QRectF> linkBoxes(int position) const;

  QString bodyText() const override;
  std::pair<int, int> bodySelection() const override;
  void selectBodyText(int start, int end) override;
  QRect bodyCharacterRect(int offset) const override;
  int bodyOffsetAt(QPoint point) const override;
  void revealBodyOffset(int offset) override;
  int bodyLinkCount() const override { return linkCount(); }
  QString bodyLinkText(int position) const override;
  QString bodyLinkAddress(int position) const override { return linkAddress(position); }
  QRect bodyLinkRect(int position) const override;
  std::pair<int, int> bodyLinkRange(int position) const override;
  int bodyFocusedLink() const override { return focusedLink_; }
  void activateBodyLink(int position) override { openLink(position); }
  int bodyGeneration() const override { return generation_; }

 Q_SIGNALS:
  void completed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct Position {
    qsizetype block = 0;
    qsizetype at = 0;      // in the block's text
    bool midLine = false;  // a long line goes on in the paragraph already begun
  };
  void rebuild();
  void appendPiece();
  void fitHeight();
  void openLink(int position);
  void focusLink(int position);
  void hover(int position);
  void showAddress();
  int laidOutWidth_ = -1;
  QString text_;
  LinkHandler onLink_;
  QStringList addresses_;
  QList<std::pair<int, int>> links_;  // each link's [start, end) in the document
  int focusedLink_ = -1;
  int hovered_ = -1;
  bool addressShown_ = false;
  mutable QString plainText_;  // the document's text at plainRevision_
  mutable int plainRevision_ = -1;
  QList<TextBlock> blocks_;
  Position next_;
  bool firstParagraph_ = true;
  int generation_ = 0;  // a new text stops the pieces of the old one
  QColor builtWith_;    // the text colour of the theme the document was built in
};

}  // namespace qp
