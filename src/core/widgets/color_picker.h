#pragma once

// The colour of an account or a tag: the palette as round swatches with a custom colour, marks
// for the colours other accounts already use, and rows tinted with the choice.

#include "core/models/account.h"
#include "platform/async/future.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QGridLayout;

namespace qp {

class SampleMailRow;
namespace ui {
class FocusKeeper;
class TextLabel;
}

// Colour and the labels of the accounts using it, in the order the accounts come.
using LabelsByColor = QList<std::pair<QColor, QStringList>>;
LabelsByColor accountLabelsByColor(const QList<Account>& accounts);
// The palette name of the colour, else its "#RRGGBB" text.
QString colorName(const QColor& color);
// Near-black on a light colour, white on a dark one.
QColor onColor(const QColor& color);
// "Work", "Work and Home", "Work, Home and Club".
QString joinNames(const QStringList& names);

// Asks for six hexadecimal digits, starting from `start`; none when cancelled.
Future<std::optional<QColor>> showCustomColorDialog(QWidget* context, const QColor& start);

class SoftColorPicker final : public QWidget {
  Q_OBJECT
 public:
  SoftColorPicker(const QColor& selected, std::function<void(const QColor&)> onPicked,
                  int swatchSize, LabelsByColor labelsByColor, QWidget* parent = nullptr);
  void setSelected(const QColor& selected);
  void setLabelsByColor(LabelsByColor labelsByColor);
  QColor selected() const { return selected_; }

 private:
  void rebuild();
  void refreshUsedLine();
  QStringList usersOf(const QColor& color) const;

  QColor selected_;
  std::function<void(const QColor&)> onPicked_;
  int size_;
  LabelsByColor labels_;
  QWidget* swatches_;
  ui::FocusKeeper* keeper_;
  ui::TextLabel* usedLine_;
};

// Two sample rows in the colour, as mail of the account looks in the combined inbox.
class AccountRowPreview final : public QWidget {
  Q_OBJECT
 public:
  explicit AccountRowPreview(const QColor& color, QWidget* parent = nullptr);
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<SampleMailRow*> rows_;
};

}  // namespace qp
