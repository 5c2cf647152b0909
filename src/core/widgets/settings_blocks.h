#pragma once

#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"

#include <QMargins>
#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;

namespace qp {

namespace ui {
class TextLabel;
}

// A titled group of rows on one rounded card, with thin dividers between rows when asked and
// a muted footer text below.
class SettingsSection final : public QWidget {
  Q_OBJECT
 public:
  SettingsSection(const QString& title, std::vector<QWidget*> children, bool dividers = false,
                  QWidget* footer = nullptr, QWidget* parent = nullptr);
  QWidget* card() const { return card_; }

 private:
  QWidget* card_;
};

// The standard padding of a block inside a section card that is not a list row.
class SectionPadding final : public QWidget {
  Q_OBJECT
 public:
  explicit SectionPadding(QWidget* child, QWidget* parent = nullptr);
};

enum class NoticeTone { info, success, warning, error };

// A tinted message box with the tone's icon, an optional title, its body and action buttons.
// It is one node for screen readers; an error notice is announced whenever it is shown or its
// text changes.
class Notice final : public QWidget {
  Q_OBJECT
 public:
  Notice(QWidget* child, NoticeTone tone, std::optional<ui::Icon> icon = std::nullopt,
         const QString& title = QString(), std::vector<QWidget*> actions = {},
         QWidget* parent = nullptr);
  // A notice whose body is plain text.
  static Notice* text(const QString& body, NoticeTone tone, const QString& title = QString(),
                      QWidget* parent = nullptr);

  NoticeTone tone() const { return tone_; }
  // In the active theme: the notice paints with the colours of the theme shown at the time.
  QColor background() const;
  QColor foreground() const;
  ui::Icon icon() const { return icon_; }

  struct Colors {
    QColor background;
    QColor foreground;
    ui::Icon icon;
  };
  static Colors colorsFor(NoticeTone tone);
  static Colors colorsFor(NoticeTone tone, const ui::Theme& theme);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void announce();
  QString spokenText() const;

  NoticeTone tone_;
  ui::Icon icon_;
  ui::TextLabel* title_ = nullptr;
  ui::TextLabel* body_ = nullptr;
  QString spoken_;  // what screen readers were last told
};

// A numbered step of a set-up guide.
class GuideStep final : public QWidget {
  Q_OBJECT
 public:
  GuideStep(int number, QWidget* child, QWidget* parent = nullptr);
  static GuideStep* text(int number, const QString& text, QWidget* parent = nullptr);
};

// The small progress a busy button shows in place of its label.
class ButtonProgress final : public ui::CircularProgress {
  Q_OBJECT
 public:
  explicit ButtonProgress(QWidget* parent = nullptr);
};

// Shows a ButtonProgress in place of the button's label (and disables it) while busy.
void setButtonBusy(QPushButton* button, bool busy);

// Insets that centre content at most `maxWidth` wide, never closer than 16 px to the edges.
QMargins centeredPadding(const QWidget* context, int maxWidth = 720, int vertical = 16);

}  // namespace qp
