/*
 * Shows a plain-text message as a read-only document that is as tall as its text, so the views
 * around it do the scrolling. A rebuild clears everything and cuts the text into blocks; the
 * document then grows piece by piece, each piece scheduling the next until the text is used up.
 * Links carry hrefs of the form "qp-text:N", where N indexes both addresses_ and links_, so the
 * two lists must grow and be cleared together. Mouse, keyboard, painting and accessibility all
 * speak of a link by that index, with -1 for none.
 */
#include "features/message/body/plain_text_body.h"

#include "features/message/body/body_interaction.h"
#include "features/message/body/body_text.h"
#include "features/message/body/link_address_line.h"
#include "features/message/body/link_focus.h"
#include "platform/async/run_later.h"
#include "platform/ui/focus_ring.h"
#include "platform/ui/selectable_text.h"
#include "platform/ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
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

// Reads back the index that appendPiece() put in an href: "qp-text:7" has the path "7" and gives
// 7. The empty URL that highlighted() sends when the pointer leaves a link has no such scheme and
// gives -1.
int plainLinkIndex(const QUrl& url) {
  if (url.scheme() != u"qp-text") return -1;
  bool ok = false;
  const int index = url.path().toInt(&ok);
  // toInt() returns 0 on failure, which is also the first link's index, so only ok tells the two
  // apart.
  return ok ? index : -1;
}

// Whether a browser's resize lays its document out again. A hidden widget's resize arrives
// without its old size, so Qt would lay all of it out again for a new height alone (the body's
// own, once it knows its document's height); only a new width changes the lines.
bool relayoutsFor(QTextBrowser* browser, QResizeEvent* event, int& laidOutWidth) {
  const int width = event->size().width();
  // A null page size means the document has not been laid out for any width yet, so the full
  // resize must run even if the width looks unchanged.
  if (width == laidOutWidth && !browser->document()->pageSize().isNull()) return false;
  laidOutWidth = width;
  return true;
}

}  // namespace

// The signals are connected before rebuild() runs, so the height already follows the first piece.
PlainTextBody::PlainTextBody(const QString& text, LinkHandler onLink, QWidget* parent)
    : QTextBrowser(parent), text_(text), onLink_(std::move(onLink)) {
  // A click then only emits anchorClicked; otherwise the browser would try to load "qp-text:N" as
  // its next page.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  // Links by the mouse here; by the keyboard through the body's own link focus and ring.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
  setProperty(ui::FocusRing::kDrawsOwnFocus, true);
  ui::markSelectableText(this);
  installBodyAccessible(this);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Together with the transparent base colour set in rebuild(), this lets whatever lies behind the
  // body show through.
  viewport()->setAutoFillBackground(false);
  // Resources the document cannot find itself would otherwise go to a global provider.
  document()->setResourceProvider([](const QUrl&) { return QVariant(); });
  connect(this, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { openLink(plainLinkIndex(url)); });
  connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
          [this](const QUrl& url) { hover(plainLinkIndex(url)); });
  // The connection is to this one layout object; giving the browser another document or layout
  // would need it made again.
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &PlainTextBody::fitHeight);
  rebuild();
}

// Every resource asked for through the browser gets an empty answer, so no file or address is read
// on behalf of the text.
QVariant PlainTextBody::loadResource(int, const QUrl&) { return {}; }

// An equal text returns early and so keeps the selection, the focused link and the pieces already
// built.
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
  // setPalette() sends a PaletteChange at once, and changeEvent() compares this colour with the
  // theme's. Set any later, it would still differ and rebuild() would be entered again from within
  // itself.
  builtWith_ = theme.colors.onSurface;  // before the palette's own change event
  setPalette(palette);
  // Not laid out before it has its width (a narrow guess costs more than the real one).
  if (laidOutWidth_ < 0) document()->setPageSize(QSizeF(0, 0));
  document()->setDefaultFont(theme.text.bodyLarge.font);
  clear();
  addresses_.clear();
  links_.clear();
  focusedLink_ = hovered_ = -1;
  // Called once both link indices are -1, so an address still showing from the old text is taken
  // down.
  showAddress();
  setFocusPolicy(Qt::ClickFocus);
  ++generation_;
  blocks_ = textBlocks(text_);
  next_ = {};
  firstParagraph_ = true;
  if (blocks_.isEmpty()) {
    QTextCharFormat quote;
    quote.setForeground(theme.colors.onSurfaceVariant);
    // The notice is ordinary document text, so bodyText() and a select-all include it.
    QTextCursor(document()).insertText(u"(This message has no text.)"_s, quote);
    return;
  }
  // The first piece is built within this call, so a short text is complete on return; only later
  // pieces wait.
  appendPiece();
}

namespace {

// Where a piece of a long line ends: at the last blank within the budget, else at the first
// after it, else (one word longer than a few pieces) a few pieces on.
qsizetype pieceEnd(const QString& text, qsizetype from, qsizetype lineEnd, qsizetype budget) {
  // With from 0, a budget of 10 and a line end at 30, a blank at 7 ends the piece at 7; if the
  // first blank is at 14, the piece ends at 14. The result can therefore exceed the budget.
  const qsizetype limit = from + budget;
  if (lineEnd <= limit) return lineEnd;
  // A piece ends before its blank, so the next one starts on it. The search must stop short of
  // from, or that same blank would be found again, the piece would be empty and the line would
  // never advance.
  for (qsizetype i = limit; i > from; --i)
    if (text[i].isSpace()) return i;
  const qsizetype farthest = std::min(lineEnd, limit + 4 * PlainTextBody::kPieceChars);
  for (qsizetype i = limit; i < farthest; ++i)
    if (text[i].isSpace()) return i;
  return farthest;
}

}  // namespace

// Continues from next_, which holds the block, the offset in its text and whether that offset is
// in the middle of a line. The budget may end below zero, since a piece can overrun it, and the
// loop then simply stops.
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
      // Only the first line of a later block gets the gap. paintEvent() relies on this: a quoted
      // paragraph without a top margin continues the quote above it.
      format.setTopMargin(next_.block > 0 && next_.at == 0 ? 12 : 0);
      format.setLeftMargin(block.quoted ? 15 : 0);
      // Proportional height is a percentage, so a factor of 1.5 becomes 150.
      format.setLineHeight(style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
      // A cleared document still holds one empty paragraph. The first line takes that one over, as
      // inserting another would leave a blank line on top.
      if (firstParagraph_) cursor.setBlockFormat(format);
      else cursor.insertBlock(format);
      firstParagraph_ = false;
      // The state 1 is how paintEvent() finds the paragraphs that need a quote bar. A continued
      // line stays in its paragraph and keeps the state.
      cursor.block().setUserState(block.quoted ? 1 : 0);
    }
    const QTextCharFormat& plain = block.quoted ? quote : body;
    if (end > next_.at) {
      // linkify() sees only this piece, which is why pieceEnd() looks for blanks: a cut inside an
      // address would hide its whole form.
      for (const LinkSegment& segment : linkify(text.mid(next_.at, end - next_.at))) {
        if (!segment.address) {
          cursor.insertText(segment.text, plain);
          continue;
        }
        QTextCharFormat anchor = link;
        // The size before the append is the index this address is about to get, and links_ gains
        // its entry in the same pass.
        anchor.setAnchorHref(u"qp-text:"_s + QString::number(addresses_.size()));
        addresses_.append(*segment.address);
        const int start = cursor.position();
        cursor.insertText(segment.text, anchor);
        // These are positions in the whole document. They stay valid because later pieces are only
        // added at the end.
        links_.append({start, cursor.position()});
      }
    }
    // A line of 40 characters costs 88 when it opens a paragraph and 40 when it continues one.
    // Without the extra cost, empty lines would use no budget and thousands of them would land in
    // one piece.
    budget -= end - next_.at + (next_.midLine ? 0 : kParagraphCost);
    // A finished line resumes after its newline; a cut one resumes exactly at the cut, without a
    // new paragraph.
    if (end == lineEnd) next_ = {next_.block, lineEnd + 1, false};
    else next_ = {next_.block, end, true};
    // For "ab\nc" the offset goes from 0 to 3 and then to 5, past the size of 4, so the next block
    // follows. An offset equal to the size is the empty line after a trailing newline and still
    // gets its paragraph.
    if (next_.at > text.size()) next_ = {next_.block + 1, 0, false};
  }
  cursor.endEditBlock();
  // Tab stops at a body only for its links.
  setFocusPolicy(links_.isEmpty() ? Qt::ClickFocus : Qt::StrongFocus);
  if (!isComplete()) {
    // rebuild() raises generation_, so a piece scheduled for the old text drops out. Otherwise two
    // chains of pieces would both append to the new document.
    runLater(this, [this, generation = generation_] {
      if (generation == generation_) appendPiece();
    });
  } else {
    Q_EMIT completed();
  }
}

void PlainTextBody::fitHeight() {
  // Rounded up, so a document 100.2 high gets 101 and its last line is not cut.
  const int height =
      static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height()));
  // setFixedHeight() can lead back here through resizeEvent(); the equal height then ends the
  // round.
  if (this->height() != height) {
    setFixedHeight(height);
    updateGeometry();
  }
}

// Turns a height in the viewport into a text position, taken at the left edge of the text. The
// fuzzy hit finds the nearest position between lines too, and a miss of -1 becomes 0.
int PlainTextBody::readingPlaceAt(int y) const {
  const QPointF at(document()->documentMargin(), y + verticalScrollBar()->value());
  return std::max(0, document()->documentLayout()->hitTest(at, Qt::FuzzyHit));
}

// The way back from readingPlaceAt(): the top, in the viewport, of the line holding a position.
// There is no answer for a position the document does not reach, as when its piece is still to
// come.
std::optional<int> PlainTextBody::readingPlaceTop(int place) const {
  const QTextBlock block = document()->findBlock(place);
  if (!block.isValid()) return std::nullopt;
  // Lays the block out first when it is not yet.
  const QRectF box = document()->documentLayout()->blockBoundingRect(block);
  // A block's layout counts characters and heights from the block's own start, hence the
  // subtraction here and the added box top below.
  const QTextLine line = block.layout()->lineForTextPosition(place - block.position());
  const qreal top = box.top() + (line.isValid() ? line.y() : 0);
  return static_cast<int>(std::floor(top)) - verticalScrollBar()->value();
}

void PlainTextBody::resizeEvent(QResizeEvent* event) {
  if (relayoutsFor(this, event, laidOutWidth_)) QTextBrowser::resizeEvent(event);
  else QAbstractScrollArea::resizeEvent(event);
  // Needed after either branch, as a new width wraps the lines anew and changes the height.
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
  // A hit test that finds nothing gives no valid block, so the walk starts at the top.
  if (!block.isValid()) block = document()->begin();
  for (; block.isValid(); block = block.next()) {
    const QRectF r = layout->blockBoundingRect(block);
    // Blocks follow one another downwards, so the first one below the exposed part ends the walk.
    if (r.top() > exposed.bottom()) break;
    if (block.userState() != 1) continue;
    // Lines of one quote touch, so their bars join into one.
    const QRectF lines = block.layout()->boundingRect();
    const qreal top = r.top() + lines.top();
    // The bar reaches down to the next paragraph if that continues the same quote. Before a new
    // quote, with its top margin, it stops at its own last line, which leaves a gap between the
    // two bars.
    const qreal bottom = block.next().isValid() && block.next().userState() == 1 &&
                                 block.next().blockFormat().topMargin() == 0
                             ? layout->blockBoundingRect(block.next()).top()
                             : r.top() + lines.bottom();
    // The bar is 3 wide and quoted text is indented by 15, so 12 stay free between them.
    p.fillRect(QRectF(margin, top - scroll, 3, bottom - top), bar);
  }
  // The focused link's ring, as the HTML body draws it.
  if (hasFocus() && focusedLink_ >= 0)
    paintLinkRing(p, linkBoxes(focusedLink_), ui::activeTheme().colors.secondary);
}

QString PlainTextBody::linkAddress(int position) const {
  return position >= 0 && position < addresses_.size() ? addresses_[position] : QString();
}

// Gives one rectangle for each line the link touches, in viewport coordinates, and an empty list
// for an index out of range.
QList<QRectF> PlainTextBody::linkBoxes(int position) const {
  if (position < 0 || position >= links_.size()) return {};
  const auto [start, end] = links_[position];
  // A link lies in one paragraph: a piece never splits one.
  const QTextBlock block = document()->findBlock(start);
  const QTextLayout* layout = block.layout();
  if (!block.isValid() || !layout) return {};
  const QPointF origin =
      layout->position() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const int from = start - block.position();
  const int to = end - block.position();
  QList<QRectF> boxes;
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    const int lineStart = line.textStart();
    const int lineEnd = lineStart + line.textLength();
    if (lineEnd <= from || lineStart >= to) continue;
    const qreal left = line.cursorToX(std::max(from, lineStart));
    const qreal right = line.cursorToX(std::min(to, lineEnd));
    boxes.append(QRectF(left, line.y(), right - left, line.height()).translated(origin));
  }
  return boxes;
}

void PlainTextBody::openLink(int position) {
  // Clicks on anything but our own hrefs arrive as -1 and end here.
  if (position < 0 || position >= addresses_.size() || !onLink_) return;
  onLink_(addresses_[position], std::nullopt).detach();
}

void PlainTextBody::focusLink(int position) {
  focusedLink_ = position;
  if (position >= 0) {
    QRectF box;
    for (const QRectF& r : linkBoxes(position)) box |= r;
    // The boxes are relative to the viewport, while revealInViews() is given the body's own
    // coordinates.
    revealInViews(this, box.translated(viewport()->pos()).toAlignedRect());
    if (QAccessible::isActive()) {
      QAccessibleEvent focused(this, QAccessible::Focus);
      // The link's index serves as the child index, so the body's accessible children must keep
      // the order of links_.
      focused.setChild(position);
      QAccessible::updateAccessibility(&focused);
    }
  }
  showAddress();
  // The whole viewport is repainted, since the ring of the previously focused link has to go as
  // well.
  viewport()->update();
}

void PlainTextBody::hover(int position) {
  if (hovered_ == position) return;
  hovered_ = position;
  showAddress();
}

// A link under the pointer wins over the focused one, which counts only while the body has the
// focus. An empty address is passed on just once, to take down the one last shown.
void PlainTextBody::showAddress() {
  int link = hovered_;
  if (link < 0 && hasFocus()) link = focusedLink_;
  const QString address = linkAddress(link);
  if (address.isEmpty() && !addressShown_) return;
  addressShown_ = !address.isEmpty();
  showLinkAddress(this, address);
}

bool PlainTextBody::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) hover(-1);
  if (event->type() == QEvent::Hide) {
    // Unlike hover(-1), this goes on to showAddress() even if no link was hovered, so the address
    // of a focused link is judged again too.
    hovered_ = -1;
    showAddress();
  }
  return QTextBrowser::viewportEvent(event);
}

void PlainTextBody::keyPressEvent(QKeyEvent* event) {
  // Enter on the number pad carries the keypad modifier, which must not count as a held key.
  const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      held == Qt::NoModifier && focusedLink_ >= 0) {
    openLink(focusedLink_);
    return event->accept();
  }
  // Only keys that the reading view does not use for scrolling reach the browser.
  if (scrollReadingView(this, *event)) return event->accept();
  QTextBrowser::keyPressEvent(event);
}

void PlainTextBody::mouseDoubleClickEvent(QMouseEvent* event) {
  QTextBrowser::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // An e-mail address is one word to a reader, dots and "@" included.
  const QTextCursor at = cursorForPosition(event->position().toPoint());
  const QTextBlock block = at.block();
  const QTextCursor selected = textCursor();
  // The base class has just selected the word under the pointer. Its start is preferred to the
  // click position, which may round to just behind the word.
  const int inBlock = selected.hasSelection() ? selected.selectionStart() - block.position()
                                              : at.positionInBlock();
  const auto address = ui::mailAddressAt(block.text(), inBlock);
  if (!address) return;
  QTextCursor whole(document());
  // The address range counts from the start of its block: 5 to 20 in a block at 100 selects 105 to
  // 120.
  whole.setPosition(block.position() + int(address->first));
  whole.setPosition(block.position() + int(address->second), QTextCursor::KeepAnchor);
  setTextCursor(whole);
}

void PlainTextBody::contextMenuEvent(QContextMenuEvent* event) {
  // A menu opened with the mouse is about the link under the pointer; one opened by the keyboard
  // is about the focused link.
  int link = -1;
  if (event->reason() == QContextMenuEvent::Mouse) link = plainLinkIndex(QUrl(anchorAt(event->pos())));
  else link = focusedLink_;
  // The entries run after this method has returned, when the body may be gone, so they check the
  // pointer first.
  QPointer<PlainTextBody> self(this);
  BodyMenuEntries entries;
  if (textCursor().hasSelection())
    entries.copy = [self] {
      if (self) self->copy();
    };
  if (!document()->isEmpty())
    entries.selectAll = [self] {
      if (self) self->selectAll();
    };
  entries.linkAddress = linkAddress(link);
  QMenu* menu = bodyContextMenu(this, std::move(entries));
  // popup() does not wait for the menu, so the menu has to delete itself once closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void PlainTextBody::focusInEvent(QFocusEvent* event) {
  QTextBrowser::focusInEvent(event);
  const Qt::FocusReason reason = event->reason();
  // Tab enters at the first link and Shift+Tab at the last. Other reasons, such as the window
  // becoming active again, leave the focused link as it was.
  if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !links_.isEmpty())
    focusLink(reason == Qt::TabFocusReason ? 0 : int(links_.size()) - 1);
}

void PlainTextBody::focusOutEvent(QFocusEvent* event) {
  QTextBrowser::focusOutEvent(event);
  const Qt::FocusReason reason = event->reason();
  // The window or a menu took the focus for a moment: the link stays focused.
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) focusedLink_ = -1;
  // A link that stays focused still loses its address here, as showAddress() ignores it while the
  // body lacks the focus.
  showAddress();
  viewport()->update();
}

// Tab steps through the links, and past the last (or before the first) on to the next control.
bool PlainTextBody::focusNextPrevChild(bool next) {
  if (hasFocus() && focusedLink_ >= 0) {
    // With three links, Tab from index 2 gives 3, which is out of range, so the focus moves on;
    // Shift+Tab from 0 gives -1 and does the same.
    const int step = focusedLink_ + (next ? 1 : -1);
    if (step >= 0 && step < links_.size()) {
      focusLink(step);
      return true;
    }
    focusedLink_ = -1;
  }
  return QWidget::focusNextPrevChild(next);
}

QString PlainTextBody::bodyText() const {
  // Turning a long document into text is costly, so the copy is kept until an edit changes the
  // revision. Each paragraph break becomes one newline, so document positions index this string
  // directly.
  if (plainRevision_ != document()->revision()) {
    plainText_ = document()->toPlainText();
    plainRevision_ = document()->revision();
  }
  return plainText_;
}

std::pair<int, int> PlainTextBody::bodySelection() const {
  const QTextCursor cursor = textCursor();
  return {cursor.selectionStart(), cursor.selectionEnd()};
}

void PlainTextBody::selectBodyText(int start, int end) {
  // The count includes the final paragraph's end, so the last position is one less; an empty
  // document gives 0.
  const int last = std::max(0, document()->characterCount() - 1);
  QTextCursor cursor(document());
  cursor.setPosition(std::clamp(start, 0, last));
  cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

QRect PlainTextBody::bodyCharacterRect(int offset) const {
  const int last = std::max(0, document()->characterCount() - 1);
  if (offset < 0 || offset >= last) return {};
  QTextCursor cursor(document());
  cursor.setPosition(offset);
  const QRect before = cursorRect(cursor);
  cursor.setPosition(offset + 1);
  const QRect after = cursorRect(cursor);
  // The last character of a line has its far side on the next line, so half the line height stands
  // in for its width: 20 high at 100 ends at 110. The minimum of one pixel below keeps the
  // rectangle from being empty.
  const int right = after.top() == before.top() ? after.left() : before.left() + before.height() / 2;
  return QRect(before.topLeft(), QPoint(std::max(right, before.left() + 1), before.bottom()))
      .translated(viewport()->pos());
}

int PlainTextBody::bodyOffsetAt(QPoint point) const {
  return cursorForPosition(point - viewport()->pos()).position();
}

void PlainTextBody::revealBodyOffset(int offset) {
  revealInViews(this, bodyCharacterRect(offset));
}

QString PlainTextBody::bodyLinkText(int position) const {
  if (position < 0 || position >= links_.size()) return {};
  const auto [start, end] = links_[position];
  return bodyText().mid(start, end - start);
}

// One rectangle around all the link's lines, so for a wrapped link it also covers the text beside
// it.
QRect PlainTextBody::bodyLinkRect(int position) const {
  QRectF box;
  for (const QRectF& r : linkBoxes(position)) box |= r;
  return box.translated(viewport()->pos()).toAlignedRect();
}

std::pair<int, int> PlainTextBody::bodyLinkRange(int position) const {
  return position >= 0 && position < links_.size() ? links_[position] : std::pair(-1, -1);
}

}  // namespace qp
