#pragma once

// Items in rows that wrap at the width given, as the badges under a subject and the buttons of
// a banner lie.

#include <QLayout>
#include <QList>

namespace qp::msg {

class FlowLayout final : public QLayout {
 public:
  // `spacing` between items, `lineSpacing` between lines; `alignEnd` pushes each line to the end.
  FlowLayout(int spacing, int lineSpacing, bool alignEnd = false, QWidget* parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int spacing_;
  int lineSpacing_;
  bool alignEnd_;
};

}  // namespace qp::msg
