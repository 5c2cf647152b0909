#pragma once

// The pieces of the sign-in page: its fields, the checked server's chip, the narrow welcome
// header and the brand panel of wide windows.

#include "platform/ui/icons.h"
#include "platform/ui/text_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <optional>

namespace qp::auth {

// Glyphs of the icon font that the shared icon set does not name.
namespace glyph {
inline constexpr auto dns = static_cast<ui::Icon>(0xe875);
inline constexpr auto person = static_cast<ui::Icon>(0xe7fd);
inline constexpr auto lock = static_cast<ui::Icon>(0xe897);
inline constexpr auto visibility = static_cast<ui::Icon>(0xe8f4);
inline constexpr auto visibilityOff = static_cast<ui::Icon>(0xe8f5);
inline constexpr auto lightbulb = static_cast<ui::Icon>(0xe0f0);
inline constexpr auto lockClock = static_cast<ui::Icon>(0xef57);
inline constexpr auto checkCircle = static_cast<ui::Icon>(0xe86c);
inline constexpr auto label = static_cast<ui::Icon>(0xe892);
inline constexpr auto restore = static_cast<ui::Icon>(0xe8b3);
}  // namespace glyph

// A labelled outlined text field with a leading icon, a helper line and its check's text.
class LoginField final : public QWidget {
  Q_OBJECT
 public:
  LoginField(const QString& label, ui::Icon icon, QWidget* parent = nullptr);

  QLineEdit* edit() const { return edit_; }
  QString text() const { return edit_->text(); }
  void setHelper(const QString& helper);
  // The check's text replaces the helper line while it is set.
  void setError(const std::optional<QString>& error);
  std::optional<QString> error() const { return error_; }
  // A button at the field's end that stays usable while the field is disabled.
  QToolButton* addTrailingButton();
  ui::IconView* leadingIcon() const { return icon_; }
  // The leading icon and the eye are the same size.
  static constexpr int kIconSize = 20;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeTrailing();
  void placeIcons();
  void updateSupporting();
  void showState();

  ui::TextLabel* caption_;
  QLineEdit* edit_;
  ui::IconView* icon_;
  ui::TextLabel* supporting_;
  QToolButton* trailing_ = nullptr;
  QString helper_;
  std::optional<QString> error_;
};

// The checked server: a pill with a check mark, its name and "Change".
class ServerChip final : public QWidget {
  Q_OBJECT
 public:
  explicit ServerChip(QWidget* parent = nullptr);
  void setServer(const QString& name);
  QString server() const { return name_->text(); }
  QPushButton* changeButton() const { return change_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ui::IconView* icon_;
  ui::TextLabel* name_;
  QPushButton* change_;
};

// The logo, the name and the tagline above the form on narrow windows.
class Welcome final : public QWidget {
  Q_OBJECT
 public:
  explicit Welcome(QWidget* parent = nullptr);
};

// Three tinted sample rows on a card: how the accounts of one inbox look.
class SampleInbox final : public QWidget {
  Q_OBJECT
 public:
  explicit SampleInbox(QWidget* parent = nullptr);

  QSize sizeHint() const override;
};

// The card beside the form on wide windows: logo, tagline, a sample inbox and three selling
// points.
class BrandPanel final : public QWidget {
  Q_OBJECT
 public:
  explicit BrandPanel(QWidget* parent = nullptr);
  // Shows the sample inbox only while the whole panel fits `area` with it, so a short window
  // keeps the name and the selling points without a scroll bar.
  void fitTo(QSize area);
  bool showsSampleInbox() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SampleInbox* inbox_ = nullptr;
};

// The muted text colour of the theme.
ui::ThemeColor mutedColor();

}  // namespace qp::auth
