#pragma once

#include "platform/ui/theme.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QVariantAnimation;

namespace qp::ui {

// A stadium-shaped chip: a one-line label (elided), an optional close icon at its end with its
// own tap area, and a background that animates to a new colour.
class Chip : public QWidget {
  Q_OBJECT
 public:
  struct Metrics {
    int horizontalPadding = 10;
    int verticalPadding = 4;
    int closeIconSize = 16;
    int closeGap = 4;
  };

  explicit Chip(QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  void setTextStyle(const TextStyle& style);
  void setMetrics(Metrics metrics);
  // Colours of the theme are resolved when painting; a change of background animates.
  void setBackground(const ThemeColor& color, bool animate = true);
  QColor background() const;
  void setForeground(const ThemeColor& color);
  void setRemovable(bool removable);
  bool isRemovable() const { return removable_; }
  void setTappable(bool tappable);
  // The remove area is a button of its own for screen readers, labelled with this text.
  void setRemoveLabel(const QString& label);
  QAbstractButton* removeButton() const { return removeButton_; }
  // Width of the remove area at the end of the chip; 0 means icon, gap and padding.
  void setRemoveAreaWidth(int width);
  int removeAreaWidth() const;
  QRect removeArea() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void tapped();
  void removeTapped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString text_;
  TextStyle style_;
  Metrics metrics_;
  ThemeColor background_;
  ThemeColor foreground_;
  QColor animated_;  // the colour on its way while the background animates
  bool removable_ = false;
  bool tappable_ = false;
  int removeAreaWidth_ = 0;
  QAbstractButton* removeButton_ = nullptr;
  QVariantAnimation* colorAnimation_ = nullptr;
};

}  // namespace qp::ui
