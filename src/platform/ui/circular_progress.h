#pragma once

#include "platform/ui/theme.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace qp::ui {

// A circular progress indicator: indeterminate (a turning arc) or showing a value from 0 to 1.
class CircularProgress : public QWidget {
  Q_OBJECT
 public:
  explicit CircularProgress(int diameter = 40, int stroke = 4, QWidget* parent = nullptr);

  void setValue(std::optional<double> value);
  std::optional<double> value() const { return value_; }
  bool isIndeterminate() const { return !value_.has_value(); }
  void setColor(const ThemeColor& color);  // the primary colour when none is given
  int diameter() const { return diameter_; }
  int stroke() const { return stroke_; }

  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void updateAnimation();

  int diameter_;
  int stroke_;
  std::optional<double> value_;
  ThemeColor color_;
  QVariantAnimation* spin_ = nullptr;
  double phase_ = 0;  // 0..1 through one turn of the indeterminate arc
};

}  // namespace qp::ui
