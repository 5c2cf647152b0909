#include "platform/ui/text_label.h"

#include "platform/ui/accessibility.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace qp::ui {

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

void TextLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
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
  return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void TextLabel::setSingleLine(bool singleLine) {
  singleLine_ = singleLine;
  QSizePolicy policy = sizePolicy();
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
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines.push_back(
          {paragraph.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
      starts.push_back(offset + line.textStart());
      any = true;
    }
    layout.endLayout();
    if (!any) {
      lines.push_back({QString(), 0});
      starts.push_back(offset);
    }
    offset += paragraph.size() + 1;
  }
  if (maxLines_ > 0 && lines.size() > std::size_t(maxLines_)) {
    lines.resize(std::size_t(maxLines_));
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
  const auto lines = layoutLines(std::max(1, width - m.left() - m.right()));
  return static_cast<int>(lines.size()) * style_.lineSpacing() + m.top() + m.bottom();
}

QSize TextLabel::sizeHint() const {
  const QFontMetricsF fm(style_.font);
  qreal widest = 0;
  for (const QString& paragraph : text_.split(QLatin1Char('\n')))
    widest = std::max(widest, fm.horizontalAdvance(paragraph));
  const QMargins m = contentsMargins();
  const int w = static_cast<int>(std::ceil(widest)) + 1 + m.left() + m.right();
  if (singleLine_) return {w, style_.lineSpacing() + m.top() + m.bottom()};
  return {w, heightForWidth(w)};
}

QSize TextLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), style_.lineSpacing() + m.top() + m.bottom()};
}

void TextLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(style_.font);
  p.setPen(color());
  const QRect box = contentsRect();
  const auto lines = layoutLines(box.width());
  const int spacing = style_.lineSpacing();
  const int total = static_cast<int>(lines.size()) * spacing;
  int y = box.top();
  if (alignment_ & Qt::AlignVCenter) y = box.top() + (box.height() - total) / 2;
  if (alignment_ & Qt::AlignBottom) y = box.bottom() + 1 - total;
  const QFontMetricsF fm(style_.font);
  // Each line sits centred in its line box, as line heights are laid out on the web.
  const qreal baselineOffset = (spacing - fm.height()) / 2.0 + fm.ascent();
  for (const Line& line : lines) {
    qreal x = box.left();
    if (alignment_ & Qt::AlignHCenter) x = box.left() + (box.width() - line.width) / 2.0;
    if (alignment_ & Qt::AlignRight) x = box.left() + box.width() - line.width;
    p.drawText(QPointF(x, y + baselineOffset), line.text);
    y += spacing;
  }
}

}  // namespace qp::ui
