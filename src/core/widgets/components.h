#pragma once

#include "core/models/address.h"
#include "core/models/tag.h"
#include "platform/ui/chip.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/text_label.h"

#include <QDateTime>
#include <QScrollArea>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QPushButton;

namespace qp {

// An error in words with a "Try again" button; centred and scrollable.
class ErrorView final : public QScrollArea {
  Q_OBJECT
 public:
  ErrorView(std::exception_ptr error, std::function<void()> onRetry, QWidget* parent = nullptr);
  QString text() const { return message_->text(); }
  QPushButton* retryButton() const { return retry_; }

 private:
  ui::TextLabel* message_;
  QPushButton* retry_;
};

// A list or page with nothing to show: icon, title, message and an optional action.
class EmptyState final : public QScrollArea {
  Q_OBJECT
 public:
  EmptyState(ui::Icon icon, const QString& title, const QString& message, QWidget* action = nullptr,
             QWidget* parent = nullptr);
};

// A progress indicator in the middle of the space it is given.
class LoadingView final : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingView(QWidget* parent = nullptr);
  ui::CircularProgress* indicator() const { return indicator_; }

 private:
  ui::CircularProgress* indicator_;
};

// A filled circle in an account's or tag's colour.
class AccountDot final : public QWidget {
  Q_OBJECT
 public:
  AccountDot(const QColor& color, int size, QWidget* parent = nullptr);
  QColor color() const { return color_; }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  int size_;
};

// Gives a small control a 48 by 48 hit area: taps in the padding reach the control, at the
// same horizontal place above or below it and at its centre beside it.
class TapTargetPadding final : public QWidget {
  Q_OBJECT
 public:
  explicit TapTargetPadding(QWidget* child, QSize minSize = {48, 48}, QWidget* parent = nullptr);
  QWidget* child() const { return child_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Where a tap at `pos` (own coordinates) lands on the child, in the child's coordinates.
  QPoint forwardedPoint(const QPoint& pos) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void forward(QMouseEvent* event);

  QWidget* child_;
  QSize minSize_;
};

// True when the active theme asks for padded (48 by 48) tap targets, as touch platforms do.
bool wantsPaddedTapTargets();
inline bool wantsPaddedTapTargets(const QWidget*) {
  return wantsPaddedTapTargets();
}

// A tag as a stadium chip in its colour; with onRemove a close icon at its end.
class TagChip final : public QWidget {
  Q_OBJECT
 public:
  TagChip(const Tag& tag, bool dense = false, std::function<void()> onTap = {},
          std::function<void()> onRemove = {}, QWidget* parent = nullptr);
  ui::Chip* chip() const { return chip_; }
  // The chip's fill: the tag colour laid over the surface.
  static QColor fillColor(const QString& tagColor);
  static QColor fillIn(const QColor& tagColor, const ui::Theme& theme);
  QSize sizeHint() const override;

 private:
  ui::Chip* chip_;
  QWidget* root_;
};

// A round avatar with the sender's initials in a palette colour chosen by the address.
class SenderAvatar final : public QWidget {
  Q_OBJECT
 public:
  SenderAvatar(std::optional<Address> address, int size, QWidget* parent = nullptr);

  static QString initials(const std::optional<Address>& address);
  static QColor colorFor(const std::optional<Address>& address);
  static int hash(const QString& text);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Address> address_;
  int size_;
};

// The list form of a time; it does not tick: it changes only when built anew.
class ListTime final : public ui::TextLabel {
  Q_OBJECT
 public:
  explicit ListTime(const QDateTime& time, std::optional<ui::TextStyle> style = std::nullopt,
                    QWidget* parent = nullptr);
};

}  // namespace qp
