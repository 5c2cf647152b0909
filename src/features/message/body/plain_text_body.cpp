#include "features/message/body/plain_text_body.h"

#include "features/message/body/body_text.h"
#include "platform/async/run_later.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

// A paragraph of a plain-text body costs about as much to build as this many characters.
constexpr qsizetype kParagraphCost = 48;

int plainLinkIndex(const QUrl& url) {
  if (url.scheme() != u"qp-text") return -1;
  bool ok = false;
  const int index = url.path().toInt(&ok);
  return ok ? index : -1;
}

// Whether a browser's resize lays its document out again. A hidden widget's resize arrives
// without its old size, so Qt would lay all of it out again for a new height alone (the body's
// own, once it knows its document's height); only a new width changes the lines.
bool relayoutsFor(QTextBrowser* browser, QResizeEvent* event, int& laidOutWidth) {
  const int width = event->size().width();
  if (width == laidOutWidth && !browser->document()->pageSize().isNull()) return false;
  laidOutWidth = width;
  return true;
}

}  // namespace

PlainTextBody::PlainTextBody(const QString& text, LinkHandler onLink, QWidget* parent)
    : QTextBrowser(parent), text_(text), onLink_(std::move(onLink)) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  // Resources the document cannot find itself would otherwise go to a global provider.
  document()->setResourceProvider([](const QUrl&) { return QVariant(); });
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    const int index = plainLinkIndex(url);
    if (index < 0 || index >= addresses_.size() || !onLink_) return;
    onLink_(addresses_[index], std::nullopt).detach();
  });
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &PlainTextBody::fitHeight);
  rebuild();
}

QVariant PlainTextBody::loadResource(int, const QUrl&) { return {}; }

void PlainTextBody::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  rebuild();
}

void PlainTextBody::rebuild() {
  const ui::Theme& theme = ui::activeTheme();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, theme.colors.onSurface);
  builtWith_ = theme.colors.onSurface;  // before the palette's own change event
  setPalette(palette);
  // Not laid out before it has its width (a narrow guess costs more than the real one).
  if (laidOutWidth_ < 0) document()->setPageSize(QSizeF(0, 0));
  document()->setDefaultFont(theme.text.bodyLarge.font);
  clear();
  addresses_.clear();
  ++generation_;
  blocks_ = textBlocks(text_);
  next_ = {};
  firstParagraph_ = true;
  if (blocks_.isEmpty()) {
    QTextCharFormat quote;
    quote.setForeground(theme.colors.onSurfaceVariant);
    QTextCursor(document()).insertText(u"(This message has no text.)"_s, quote);
    return;
  }
  appendPiece();
}

namespace {

// Where a piece of a long line ends: at the last blank within the budget, else at the first
// after it, else (one word longer than a few pieces) a few pieces on.
qsizetype pieceEnd(const QString& text, qsizetype from, qsizetype lineEnd, qsizetype budget) {
  const qsizetype limit = from + budget;
  if (lineEnd <= limit) return lineEnd;
  for (qsizetype i = limit; i > from; --i)
    if (text[i].isSpace()) return i;
  const qsizetype farthest = std::min(lineEnd, limit + 4 * PlainTextBody::kPieceChars);
  for (qsizetype i = limit; i < farthest; ++i)
    if (text[i].isSpace()) return i;
  return farthest;
}

}  // namespace

void PlainTextBody::appendPiece() {
  const ui::Theme& theme = ui::activeTheme();
  const ui::TextStyle& style = theme.text.bodyLarge;
  QTextCharFormat body;
  body.setForeground(theme.colors.onSurface);
  QTextCharFormat quote;
  quote.setForeground(theme.colors.onSurfaceVariant);
  QTextCharFormat link;
  link.setForeground(theme.colors.primary);
  link.setFontUnderline(true);
  link.setUnderlineColor(ui::withAlpha(theme.colors.primary, 0.5));
  link.setAnchor(true);

  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // One change of the document per piece: it lays out only what the piece added.
  cursor.beginEditBlock();
  qsizetype budget = kPieceChars;
  while (budget > 0 && next_.block < blocks_.size()) {
    const TextBlock& block = blocks_[next_.block];
    const QString& text = block.text;
    qsizetype lineEnd = text.indexOf(u'\n', next_.at);
    if (lineEnd < 0) lineEnd = text.size();
    const qsizetype end = pieceEnd(text, next_.at, lineEnd, budget);
    if (!next_.midLine) {
      // One paragraph per line: a single paragraph of a huge text lays out far more slowly.
      QTextBlockFormat format;
      format.setTopMargin(next_.block > 0 && next_.at == 0 ? 12 : 0);
      format.setLeftMargin(block.quoted ? 15 : 0);
      format.setLineHeight(style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
      if (firstParagraph_) cursor.setBlockFormat(format);
      else cursor.insertBlock(format);
      firstParagraph_ = false;
      cursor.block().setUserState(block.quoted ? 1 : 0);
    }
    const QTextCharFormat& plain = block.quoted ? quote : body;
    if (end > next_.at) {
      for (const LinkSegment& segment : linkify(text.mid(next_.at, end - next_.at))) {
        if (!segment.address) {
          cursor.insertText(segment.text, plain);
          continue;
        }
        QTextCharFormat anchor = link;
        anchor.setAnchorHref(u"qp-text:"_s + QString::number(addresses_.size()));
        anchor.setToolTip(ui::plainToolTip(*segment.address));
        addresses_.append(*segment.address);
        cursor.insertText(segment.text, anchor);
      }
    }
    budget -= end - next_.at + (next_.midLine ? 0 : kParagraphCost);
    if (end == lineEnd) next_ = {next_.block, lineEnd + 1, false};
    else next_ = {next_.block, end, true};
    if (next_.at > text.size()) next_ = {next_.block + 1, 0, false};
  }
  cursor.endEditBlock();
  if (!isComplete()) {
    runLater(this, [this, generation = generation_] {
      if (generation == generation_) appendPiece();
    });
  } else {
    Q_EMIT completed();
  }
}

void PlainTextBody::fitHeight() {
  const int height =
      static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height()));
  if (this->height() != height) {
    setFixedHeight(height);
    updateGeometry();
  }
}

int PlainTextBody::readingPlaceAt(int y) const {
  const QPointF at(document()->documentMargin(), y + verticalScrollBar()->value());
  return std::max(0, document()->documentLayout()->hitTest(at, Qt::FuzzyHit));
}

std::optional<int> PlainTextBody::readingPlaceTop(int place) const {
  const QTextBlock block = document()->findBlock(place);
  if (!block.isValid()) return std::nullopt;
  // Lays the block out first when it is not yet.
  const QRectF box = document()->documentLayout()->blockBoundingRect(block);
  const QTextLine line = block.layout()->lineForTextPosition(place - block.position());
  const qreal top = box.top() + (line.isValid() ? line.y() : 0);
  return static_cast<int>(std::floor(top)) - verticalScrollBar()->value();
}

void PlainTextBody::resizeEvent(QResizeEvent* event) {
  if (relayoutsFor(this, event, laidOutWidth_)) QTextBrowser::resizeEvent(event);
  else QAbstractScrollArea::resizeEvent(event);
  fitHeight();
}

void PlainTextBody::changeEvent(QEvent* event) {
  QTextBrowser::changeEvent(event);
  // The colours are in the document's runs: a new theme builds them again.
  if (event->type() == QEvent::PaletteChange && ui::activeTheme().colors.onSurface != builtWith_)
    rebuild();
}

void PlainTextBody::paintEvent(QPaintEvent* event) {
  QTextBrowser::paintEvent(event);
  QPainter p(viewport());
  const QColor bar = ui::activeTheme().colors.outlineVariant;
  const int scroll = verticalScrollBar()->value();
  const qreal margin = document()->documentMargin();
  // Only the blocks in the exposed part: a long text has tens of thousands.
  const QRectF exposed = QRectF(event->rect()).translated(0, scroll);
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  QTextBlock block =
      document()->findBlock(layout->hitTest(QPointF(margin, exposed.top()), Qt::FuzzyHit));
  if (!block.isValid()) block = document()->begin();
  for (; block.isValid(); block = block.next()) {
    const QRectF r = layout->blockBoundingRect(block);
    if (r.top() > exposed.bottom()) break;
    if (block.userState() != 1) continue;
    // Lines of one quote touch, so their bars join into one.
    const QRectF lines = block.layout()->boundingRect();
    const qreal top = r.top() + lines.top();
    const qreal bottom = block.next().isValid() && block.next().userState() == 1 &&
                                 block.next().blockFormat().topMargin() == 0
                             ? layout->blockBoundingRect(block.next()).top()
                             : r.top() + lines.bottom();
    p.fillRect(QRectF(margin, top - scroll, 3, bottom - top), bar);
  }
}

}  // namespace qp
