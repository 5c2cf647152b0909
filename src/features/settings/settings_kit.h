#pragma once

// What the settings pages add to the shared page frame: the back button, list rows, the danger
// button and the glyphs they use.

#include "core/widgets/page_frame.h"
#include "platform/ui/icons.h"

#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace qp {

namespace state {
class Scope;
}
namespace ui {
class IconView;
class TextLabel;
}  // namespace ui

// The pages of this feature share these; their own namespace keeps them apart from the
// look-alike helpers of other features in the one program.
namespace kit {

namespace glyph {
inline constexpr auto chevronRight = static_cast<ui::Icon>(0xe5cc);
inline constexpr auto alternateEmail = static_cast<ui::Icon>(0xe0e6);
inline constexpr auto label = static_cast<ui::Icon>(0xe892);
inline constexpr auto labelOutline = static_cast<ui::Icon>(0xe893);
inline constexpr auto rule = static_cast<ui::Icon>(0xf1c2);
inline constexpr auto restoreFromTrash = static_cast<ui::Icon>(0xe938);
inline constexpr auto edit = static_cast<ui::Icon>(0xe3c9);
inline constexpr auto outbox = static_cast<ui::Icon>(0xef5f);
inline constexpr auto error = static_cast<ui::Icon>(0xe000);
inline constexpr auto undo = static_cast<ui::Icon>(0xe166);
inline constexpr auto send = static_cast<ui::Icon>(0xe163);
inline constexpr auto hideImage = static_cast<ui::Icon>(0xf022);
inline constexpr auto notifications = static_cast<ui::Icon>(0xe7f4);
inline constexpr auto palette = static_cast<ui::Icon>(0xe40a);
inline constexpr auto density = static_cast<ui::Icon>(0xeb9e);
inline constexpr auto swipe = static_cast<ui::Icon>(0xe9ec);
inline constexpr auto devices = static_cast<ui::Icon>(0xe1b1);
inline constexpr auto password = static_cast<ui::Icon>(0xf042);
inline constexpr auto logout = static_cast<ui::Icon>(0xe9ba);
inline constexpr auto info = static_cast<ui::Icon>(0xe88e);
inline constexpr auto dns = static_cast<ui::Icon>(0xe875);
inline constexpr auto book = static_cast<ui::Icon>(0xea19);
inline constexpr auto gavel = static_cast<ui::Icon>(0xe90e);
inline constexpr auto openInNew = static_cast<ui::Icon>(0xe89e);
inline constexpr auto visibility = static_cast<ui::Icon>(0xe8f4);
inline constexpr auto visibilityOff = static_cast<ui::Icon>(0xe8f5);
inline constexpr auto inbox = static_cast<ui::Icon>(0xe156);
inline constexpr auto deleteIcon = static_cast<ui::Icon>(0xe872);
inline constexpr auto deleteOutline = static_cast<ui::Icon>(0xe92e);
inline constexpr auto android = static_cast<ui::Icon>(0xe859);
inline constexpr auto iphone = static_cast<ui::Icon>(0xe325);
inline constexpr auto desktopWindows = static_cast<ui::Icon>(0xe30c);
inline constexpr auto laptopMac = static_cast<ui::Icon>(0xe31e);
inline constexpr auto computer = static_cast<ui::Icon>(0xe30a);
inline constexpr auto globe = static_cast<ui::Icon>(0xe80b);
inline constexpr auto devicesOther = static_cast<ui::Icon>(0xe337);
inline constexpr auto doneAll = static_cast<ui::Icon>(0xe877);
inline constexpr auto check = static_cast<ui::Icon>(0xe5ca);
inline constexpr auto listCheck = static_cast<ui::Icon>(0xe065);
inline constexpr auto power = static_cast<ui::Icon>(0xe8ac);
inline constexpr auto markRead = static_cast<ui::Icon>(0xf18c);
inline constexpr auto flag = static_cast<ui::Icon>(0xe153);
inline constexpr auto pin = static_cast<ui::Icon>(0xf10d);
inline constexpr auto archive = static_cast<ui::Icon>(0xe149);
inline constexpr auto removeCircle = static_cast<ui::Icon>(0xe15d);
inline constexpr auto arrowForward = static_cast<ui::Icon>(0xe5c8);
}  // namespace glyph

// An app bar with a back button ("backButton") over a scrolling column at most 720 pixels wide.
// Back pops the router's page, or goes to the inbox when there is nothing to pop.
PageFrame buildPageFrame(QWidget* page, state::Scope& scope, const QString& title);

// A text button in the error colours.
QPushButton* makeDangerButton(const QString& text, QWidget* parent,
                              std::optional<ui::Icon> icon = std::nullopt);

// One row of a settings card: a leading icon, a title with an optional subtitle, and trailing
// widgets. A row with an action is a button for the keyboard and screen readers.
class SettingsRow final : public QWidget {
  Q_OBJECT
 public:
  SettingsRow(std::optional<ui::Icon> icon, const QString& title, const QString& subtitle = {},
              QWidget* parent = nullptr);
  void addTrailing(QWidget* widget);
  void addChevron();
  void setAction(std::function<void()> action);
  // Puts a widget below the title (a slider, a segmented control).
  void addBelow(QWidget* widget);
  // Puts a widget at the end of the title's own line, so what stands below the title keeps the
  // row's width whatever that widget shows (the undo-send value over its slider).
  void addBesideTitle(QWidget* widget);
  ui::TextLabel* titleLabel() const { return title_; }
  ui::TextLabel* subtitleLabel() const { return subtitle_; }
  ui::IconView* iconView() const { return icon_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ui::IconView* icon_ = nullptr;
  ui::TextLabel* title_;
  ui::TextLabel* subtitle_;
  QHBoxLayout* trailing_;
  QVBoxLayout* texts_;
  QHBoxLayout* titleLine_ = nullptr;
  std::function<void()> action_;
};

// Children in lines that wrap at the widget's width.
class FlowBox final : public QWidget {
  Q_OBJECT
 public:
  FlowBox(int spacing, int lineSpacing, QWidget* parent = nullptr);
  void add(QWidget* widget);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A child whose size changed (a chip that took a check mark or a longer text) asks here.
  bool event(QEvent* event) override;
  // A child deleted or moved elsewhere leaves the flow.
  void childEvent(QChildEvent* event) override;

 private:
  int place(int width, bool apply) const;

  QList<QWidget*> items_;
  int spacing_;
  int lineSpacing_;
};

// Single-choice buttons side by side; exactly one is always chosen.
class SegmentedChoice final : public QWidget {
  Q_OBJECT
 public:
  SegmentedChoice(const QStringList& labels, int selected, std::function<void(int)> onChosen,
                  QWidget* parent = nullptr);
  int selected() const { return selected_; }
  // Marks another segment in place (the focus stays on whichever segment has it).
  void setSelected(int index);
  QPushButton* segment(int index) const { return buttons_.value(index); }

 private:
  void paintSelection();

  QList<QPushButton*> buttons_;
  int selected_;
};

}  // namespace kit
}  // namespace qp
