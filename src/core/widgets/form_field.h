#pragma once

#include "platform/ui/icons.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <optional>

namespace qp {

namespace ui {
class TextLabel;
}

// A labelled text field with a leading icon and a line below it: the helper text, or the
// message of its last check.
class FormField final : public QWidget {
  Q_OBJECT
 public:
  FormField(const QString& label, std::optional<ui::Icon> icon, QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  QString text() const { return edit_->text(); }
  // The caption above the field, which is also the field's accessible name.
  void setLabel(const QString& label);
  void setHelper(const QString& helper);
  void setError(const std::optional<QString>& error);
  std::optional<QString> error() const { return error_; }
  // A widget at the field's end (an eye button, an avatar).
  void setTrailing(QWidget* widget);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void placeTrailing();

  ui::TextLabel* caption_;
  QLineEdit* edit_;
  ui::TextLabel* supporting_;
  QWidget* trailing_ = nullptr;
  bool hasIcon_ = false;
  QString helper_;
  std::optional<QString> error_;
};

}  // namespace qp
