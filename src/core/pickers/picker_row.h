#pragma once

#include "platform/ui/icons.h"

#include <QAbstractButton>
#include <QString>

namespace qp {

// One tappable line of a picker: a leading widget, a title and an optional muted subtitle.
class PickerRow final : public QAbstractButton {
  Q_OBJECT
 public:
  PickerRow(QWidget* leading, const QString& title, const QString& subtitle,
            QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);
  // As written; the button's text escapes "&".
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }
  // A widget at the end of the line (a check box), which keeps its own clicks.
  void setTrailing(QWidget* trailing);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  class Texts;
  Texts* texts_;
  QString title_;
  QString subtitle_;
  bool hovered_ = false;
};

// A thin line in the outline colour, `indent` pixels in from both sides.
QWidget* pickerDivider(int indent = 0, QWidget* parent = nullptr);

}  // namespace qp
