/*
 * Lays items out left to right and wraps to a new line when the next one does not fit. The single
 * pass in arrange() both places items and measures the height they need, so the two results cannot
 * disagree. Items that report themselves empty take neither room nor spacing.
 */
#include "features/message/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace qp::msg {

FlowLayout::FlowLayout(int spacing, int lineSpacing, bool alignEnd, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing), alignEnd_(alignEnd) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

// The size with everything on one line; minimumSize() needs just the largest single item, since
// the rest can wrap.
QSize FlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    width += (width ? spacing_ : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  return {width, height};
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  return size;
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// Returns the height used; with `apply` false nothing moves.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
  struct Placed {
    QLayoutItem* item;
    QSize size;
  };
  int y = rect.y();
  QList<Placed> line;
  int lineWidth = 0;
  int lineHeight = 0;
  const auto flush = [&] {
    if (line.isEmpty()) return;
    // QRect::right() is x + width - 1, hence the + 1: a 60 wide line in 0..99 starts at 40.
    int x = alignEnd_ ? rect.right() + 1 - lineWidth : rect.x();
    for (const Placed& p : line) {
      // Items of one line are centred on it.
      if (apply) p.item->setGeometry(QRect(QPoint(x, y + (lineHeight - p.size.height()) / 2), p.size));
      x += p.size.width() + spacing_;
    }
    y += lineHeight + lineSpacing_;
    line.clear();
    lineWidth = 0;
    lineHeight = 0;
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    QSize size = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
    if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
    const int needed = lineWidth + (line.isEmpty() ? 0 : spacing_) + size.width();
    // An item as wide as the rect still gets a line, as an empty line never wraps.
    if (!line.isEmpty() && needed > rect.width()) flush();
    lineWidth += (line.isEmpty() ? 0 : spacing_) + size.width();
    lineHeight = std::max(lineHeight, size.height());
    line.append({item, size});
  }
  flush();
  // Drops the spacing flush() added after the last line; without items that would go below zero.
  return std::max(0, y - rect.y() - lineSpacing_);
}

}  // namespace qp::msg
