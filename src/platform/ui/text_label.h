#pragma once

#include "platform/ui/theme.h"

#include <QWidget>

#include <optional>

namespace qp::ui {

// Tooltips guess rich text and cannot be told otherwise: this escapes server or user text so
// that it is shown as written.
QString plainToolTip(const QString& text);

// A label that is always plain text (server and user text can never turn into markup) and that
// honours the line height of its text style. It wraps by default, or elides on one line.
class TextLabel : public QWidget {
  Q_OBJECT
 public:
  explicit TextLabel(QWidget* parent = nullptr);
  TextLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  void setTextStyle(const TextStyle& style);
  const TextStyle& textStyle() const { return style_; }
  // A role of the theme (resolved when painting) or a fixed colour; without one the label uses
  // the palette's window text.
  void setColor(const ThemeColor& color);
  QColor color() const;  // what it paints with now
  void setAlignment(Qt::Alignment alignment);
  // One line, cut with an ellipsis.
  void setSingleLine(bool singleLine);
  // At most this many wrapped lines, the last cut with an ellipsis; 0: no limit.
  void setMaxLines(int lines);
  // The text can be selected with the mouse and copied (Ctrl+C, the context menu). A click
  // that selects nothing still reaches the parent, so a label inside a clickable row keeps it.
  void setSelectable(bool selectable);
  bool isSelectable() const { return selectable_; }
  // What a copy would take now: the selected part, or the whole text once all of it shown is.
  QString selectedText() const;
  void selectAll();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return !singleLine_; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Line {
    QString text;
    qreal width;
  };
  std::vector<Line> layoutLines(qreal width) const;
  // Where a line is drawn, and the position in the shown text (lines joined by "\n") at a point.
  qreal lineX(const Line& line, int boxLeft, int boxWidth) const;
  int lineTop(int count) const;
  int positionAt(const QPointF& point) const;
  QString shownText() const;
  void copySelection() const;

  bool selectable_ = false;
  bool dragging_ = false;
  int anchor_ = 0;  // selection in the shown text: [min, max) of these two
  int cursor_ = 0;

  QString text_;
  TextStyle style_;
  ThemeColor color_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
  bool singleLine_ = false;
  int maxLines_ = 0;
};

}  // namespace qp::ui
