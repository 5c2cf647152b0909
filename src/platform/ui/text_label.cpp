/*
 * Draws text in lines it breaks or elides itself, and lets a reader select and copy from it once
 * that is switched on. Height for a width, painting and hit testing all take their lines from
 * layoutLines, so they agree on where the text breaks. A selection is the pair anchor_ and
 * cursor_, which index the shown lines joined by one character per break, not text_. Mouse and
 * keys set that pair, while painting and copying sort it first, since a drag can run backwards.
 * Lines are not kept: each call lays the text out again.
 */
#include "platform/ui/text_label.h"

#include "platform/ui/accessibility.h"
#include "platform/ui/selectable_text.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qp::ui {

// Escapes the text into rich text, so markup characters in it show as typed. An empty text stays
// empty, because wrapping it in markup would make it a tooltip with something in it.
QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

TextLabel::TextLabel(QWidget* parent) : QWidget(parent), style_(activeTheme().text.bodyMedium) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setAccessibleRole(this, QAccessible::StaticText);
}

TextLabel::TextLabel(const QString& text, const TextStyle& style, QWidget* parent)
    : TextLabel(parent) {
  style_ = style;
  setText(text);
}

// Setting the same text again returns early and keeps the selection. A new text clears it, since
// the old positions would point into other lines.
void TextLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  anchor_ = cursor_ = 0;
  setAccessibleName(text);
  updateGeometry();
  update();
}

void TextLabel::setTextStyle(const TextStyle& style) {
  style_ = style;
  updateGeometry();
  update();
}

void TextLabel::setColor(const ThemeColor& color) {
  color_ = color;
  update();
}

QColor TextLabel::color() const {
  if (color_.isValid()) return color_.resolve();
  // The Active group is asked for by name, so the text keeps its colour when the window is not the
  // active one.
  return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void TextLabel::setSingleLine(bool singleLine) {
  singleLine_ = singleLine;
  QSizePolicy policy = sizePolicy();
  // A wrapped label's height depends on its width, and layouts ask heightForWidth only when this
  // flag is set. A single line has the same height at any width.
  policy.setHeightForWidth(!singleLine);
  setSizePolicy(policy);
  updateGeometry();
  update();
}

void TextLabel::setMaxLines(int lines) {
  maxLines_ = std::max(0, lines);
  updateGeometry();
  update();
}

// Gives the lines as shown, with their widths, for text `width` pixels wide. There is always at
// least one line, even for an empty text.
std::vector<TextLabel::Line> TextLabel::layoutLines(qreal width) const {
  std::vector<Line> lines;
  const QFontMetricsF fm(style_.font);
  if (singleLine_) {
    QString flat = text_;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString elided = fm.elidedText(flat, Qt::ElideRight, width);
    lines.push_back({elided, fm.horizontalAdvance(elided)});
    return lines;
  }
  const QStringList paragraphs = text_.split(QLatin1Char('\n'));
  // Where each line starts in the text, so the last line kept can be cut from there on.
  std::vector<qsizetype> starts;
  qsizetype offset = 0;
  for (const QString& paragraph : paragraphs) {
    QTextLayout layout(paragraph, style_.font);
    QTextOption option;
    // Breaks between words where it can, and inside a word only when that word alone is wider than
    // the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      // Trimming drops the space a wrapped line ends in. Shown positions therefore drift from
      // those in text_, which is why `starts` is kept apart.
      lines.push_back(
          {paragraph.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
      starts.push_back(offset + line.textStart());
      any = true;
    }
    layout.endLayout();
    // A paragraph that gave no line still gets an empty one, so blank lines keep their height.
    if (!any) {
      lines.push_back({QString(), 0});
      starts.push_back(offset);
    }
    // The extra one is the newline that split took out: in "ab\ncd" the second paragraph starts at
    // 3.
    offset += paragraph.size() + 1;
  }
  if (maxLines_ > 0 && lines.size() > std::size_t(maxLines_)) {
    lines.resize(std::size_t(maxLines_));
    // With a limit of 2 and lines starting at 0, 10 and 20, everything from 10 on is joined into
    // one string and elided to make the second line.
    QString rest = text_.mid(starts[std::size_t(maxLines_) - 1]);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The ellipsis must show even when the rest of the text happens to fit the width.
    QString elided = fm.elidedText(rest.trimmed() + QChar(0x2026), Qt::ElideRight, width);
    if (!elided.endsWith(QChar(0x2026))) elided += QChar(0x2026);
    lines.back() = {elided, fm.horizontalAdvance(elided)};
  }
  return lines;
}

int TextLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  // Wraps at the width left between the margins, but never at less than one pixel.
  const auto lines = layoutLines(std::max(1, width - m.left() - m.right()));
  return static_cast<int>(lines.size()) * style_.lineSpacing() + m.top() + m.bottom();
}

QSize TextLabel::sizeHint() const {
  const QFontMetricsF fm(style_.font);
  qreal widest = 0;
  for (const QString& paragraph : text_.split(QLatin1Char('\n')))
    widest = std::max(widest, fm.horizontalAdvance(paragraph));
  const QMargins m = contentsMargins();
  // Rounding up and adding a pixel keeps the longest paragraph from wrapping at the label's own
  // hint: 80.2 becomes 82.
  const int w = static_cast<int>(std::ceil(widest)) + 1 + m.left() + m.right();
  if (singleLine_) return {w, style_.lineSpacing() + m.top() + m.bottom()};
  return {w, heightForWidth(w)};
}

// Only the margins count in the width, so a layout may squeeze the label below its text, which
// then wraps or elides.
QSize TextLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), style_.lineSpacing() + m.top() + m.bottom()};
}

qreal TextLabel::lineX(const Line& line, int boxLeft, int boxWidth) const {
  if (alignment_ & Qt::AlignHCenter) return boxLeft + (boxWidth - line.width) / 2.0;
  if (alignment_ & Qt::AlignRight) return boxLeft + boxWidth - line.width;
  return boxLeft;
}

int TextLabel::lineTop(int count) const {
  const QRect box = contentsRect();
  const int total = count * style_.lineSpacing();
  if (alignment_ & Qt::AlignVCenter) return box.top() + (box.height() - total) / 2;
  // QRect's bottom is its last row, so one is added to get the edge: in a box 60 high from 0, two
  // lines of 20 start at 20.
  if (alignment_ & Qt::AlignBottom) return box.bottom() + 1 - total;
  return box.top();
}

namespace {

// One laid-out line of `text`, for the positions inside it.
struct MeasuredLine {
  MeasuredLine(const QString& text, const QFont& font) : layout(text, font) {
    layout.beginLayout();
    line = layout.createLine();
    // The text is already one shown line, so the width is made too large for it to wrap again.
    if (line.isValid()) line.setLineWidth(1e6);
    layout.endLayout();
  }
  qreal xOf(int position) const { return line.isValid() ? line.cursorToX(position) : 0; }
  // Gives the nearest gap between characters, so a point on the right half of a letter lands after
  // it.
  int positionAt(qreal x) const {
    return line.isValid() ? line.xToCursor(x, QTextLine::CursorBetweenCharacters) : 0;
  }
  // `line` is only a handle into `layout`, so the two must live together.
  QTextLayout layout;
  QTextLine line;
};

}  // namespace

void TextLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(style_.font);
  const QRect box = contentsRect();
  const auto lines = layoutLines(box.width());
  const int spacing = style_.lineSpacing();
  int y = lineTop(static_cast<int>(lines.size()));
  const QFontMetricsF fm(style_.font);
  // Each line sits centred in its line box, as line heights are laid out on the web.
  const qreal baselineOffset = (spacing - fm.height()) / 2.0 + fm.ascent();
  const int from = std::min(anchor_, cursor_);
  const int to = std::max(anchor_, cursor_);
  const QColor highlight = withAlpha(activeTheme().colors.primary, 0.28);
  p.setPen(color());
  int start = 0;  // of the line in the shown text
  for (const Line& line : lines) {
    const qreal x = lineX(line, box.left(), box.width());
    const int end = start + static_cast<int>(line.text.size());
    // Lines "ab" and "cd" cover 0 to 2 and 3 to 5, so a selection from 1 to 4 highlights "b" and
    // then "c".
    if (from < to && from <= end && to > start) {
      const MeasuredLine measured(line.text, style_.font);
      const qreal left = measured.xOf(std::max(from, start) - start);
      const qreal right = to > end ? line.width : measured.xOf(to - start);
      // The least width of 2 keeps an empty line inside a selection visible.
      p.fillRect(QRectF(x + left, y, std::max(right - left, 2.0), spacing), highlight);
    }
    p.drawText(QPointF(x, y + baselineOffset), line.text);
    y += spacing;
    // Skips the break between two lines, which shownText writes as a newline and positionAt counts
    // too.
    start = end + 1;
  }
}

// ---- selection ---------------------------------------------------------------------------

void TextLabel::setSelectable(bool selectable) {
  selectable_ = selectable;
  markSelectableText(this, selectable);
  if (selectable)
    setCursor(Qt::IBeamCursor);
  else
    unsetCursor();
  anchor_ = cursor_ = 0;
  update();
}

// The string that anchor_ and cursor_ index. It has a newline at each wrap as well, so part of a
// wrapped text is copied with the breaks on screen.
QString TextLabel::shownText() const {
  QStringList texts;
  for (const Line& line : layoutLines(contentsRect().width())) texts << line.text;
  return texts.join(QLatin1Char('\n'));
}

QString TextLabel::selectedText() const {
  const QString shown = shownText();
  const int from = std::min(anchor_, cursor_);
  const int to = std::max(anchor_, cursor_);
  if (from == to) return {};
  // A line cut with an ellipsis hides the rest: all of it shown selected copies all of it.
  if (from == 0 && to >= shown.size()) return text_;
  return shown.mid(from, to - from);
}

void TextLabel::selectAll() {
  anchor_ = 0;
  cursor_ = static_cast<int>(shownText().size());
  update();
}

int TextLabel::positionAt(const QPointF& point) const {
  const QRect box = contentsRect();
  const auto lines = layoutLines(box.width());
  if (lines.empty()) return 0;
  const int spacing = std::max(1, style_.lineSpacing());
  const int row = std::clamp(static_cast<int>(std::floor((point.y() - lineTop(
                                 static_cast<int>(lines.size()))) / spacing)),
                             0, static_cast<int>(lines.size()) - 1);
  int start = 0;
  for (int i = 0; i < row; ++i) start += static_cast<int>(lines[std::size_t(i)].text.size()) + 1;
  const Line& line = lines[std::size_t(row)];
  const MeasuredLine measured(line.text, style_.font);
  return start + measured.positionAt(point.x() - lineX(line, box.left(), box.width()));
}

void TextLabel::copySelection() const {
  const QString text = selectedText();
  // With nothing selected the clipboard keeps what it held.
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TextLabel::mousePressEvent(QMouseEvent* event) {
  if (!selectable_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // A press starts an empty selection and so drops the one before. It becomes a selection once the
  // pointer moves to another position.
  anchor_ = cursor_ = positionAt(event->position());
  dragging_ = true;
  update();
  event->accept();
}

void TextLabel::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  cursor_ = positionAt(event->position());
  update();
}

void TextLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  cursor_ = positionAt(event->position());
  update();
  // Nothing selected: a click, which belongs to whatever holds the label. Only a selection
  // takes the focus, for Ctrl+C: a plain click leaves it where it was.
  if (anchor_ == cursor_)
    event->ignore();
  else
    setFocus(Qt::MouseFocusReason);
}

void TextLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!selectable_ || event->button() != Qt::LeftButton)
    return QWidget::mouseDoubleClickEvent(event);
  // The word under the pointer, as text fields select it.
  const QString shown = shownText();
  // The position can equal the length, after the last character, so the loops below test their
  // bounds before they read a character.
  const int at = std::clamp(positionAt(event->position()), 0, static_cast<int>(shown.size()));
  int from = at;
  int to = at;
  while (from > 0 && shown[from - 1].isLetterOrNumber()) --from;
  while (to < shown.size() && shown[to].isLetterOrNumber()) ++to;
  // An e-mail address is one word to a reader, dots and "@" included.
  // The pointer may stand just past its last character.
  auto address = mailAddressAt(shown, at);
  if (!address && at > 0) address = mailAddressAt(shown, at - 1);
  if (address) {
    from = int(address->first);
    to = int(address->second);
  }
  // dragging_ is still false here, so the release that ends the double click leaves this selection
  // alone.
  anchor_ = from;
  cursor_ = to;
  update();
  if (from != to) setFocus(Qt::MouseFocusReason);
  event->accept();
}

void TextLabel::keyPressEvent(QKeyEvent* event) {
  // With nothing selected, the copy key goes on to QWidget, which leaves it to the parent.
  if (selectable_ && event->matches(QKeySequence::Copy) && anchor_ != cursor_) {
    copySelection();
    return event->accept();
  }
  if (selectable_ && event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return event->accept();
  }
  QWidget::keyPressEvent(event);
}

void TextLabel::contextMenuEvent(QContextMenuEvent* event) {
  if (!selectable_) return QWidget::contextMenuEvent(event);
  auto* menu = new QMenu(this);
  // popup returns at once, so the menu lives on the heap and deletes itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* copy = menu->addAction(QStringLiteral("Copy"));
  copy->setEnabled(anchor_ != cursor_);
  connect(copy, &QAction::triggered, this, [this] { copySelection(); });
  QAction* all = menu->addAction(QStringLiteral("Select all"));
  connect(all, &QAction::triggered, this, [this] { selectAll(); });
  menu->popup(event->globalPos());
  event->accept();
}

void TextLabel::focusOutEvent(QFocusEvent* event) {
  // The label's own menu keeps the selection it acts on.
  if (event->reason() != Qt::PopupFocusReason && anchor_ != cursor_) {
    anchor_ = cursor_ = 0;
    update();
  }
  QWidget::focusOutEvent(event);
}

}  // namespace qp::ui
