#pragma once

// A plain-text body: normal and quoted blocks built as text runs (never parsed as HTML) with
// tappable web and mail links. A long text goes in a piece per turn of the event loop (whole
// lines, or a long line cut at a blank, so no link is split), so the window never waits for
// all of it: the first piece is there at once.

#include "features/message/body/body_text.h"
#include "features/message/body/link_handler.h"
#include "features/message/body/reading_places.h"

#include <QColor>
#include <QStringList>
#include <QTextBrowser>

namespace qp {

class PlainTextBody : public QTextBrowser, public ReadingPlaces {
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

 Q_SIGNALS:
  void completed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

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
  QColor builtWith_;    // the text colour of the theme the document was built in
};

}  // namespace qp
