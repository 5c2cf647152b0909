#pragma once

// "Remote images are blocked to protect your privacy." with its "Load images" button or, while
// loading, a small spinner.

#include <QWidget>
#include <functional>

class QPushButton;

namespace qp {

namespace ui {
class CircularProgress;
}

class BlockedImagesBanner : public QWidget {
  Q_OBJECT
 public:
  BlockedImagesBanner(std::function<void()> onLoad, bool loading, QWidget* parent = nullptr);
  void setLoading(bool loading);
  bool isLoading() const { return loading_; }
  QPushButton* loadButton() const { return button_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> onLoad_;
  bool loading_ = false;
  QPushButton* button_ = nullptr;
  ui::CircularProgress* spinner_ = nullptr;
};

}  // namespace qp
