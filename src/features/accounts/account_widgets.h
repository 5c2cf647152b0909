#pragma once

// Small pieces of an account's look: its avatar, its status chip and the fields of its forms.

#include "core/models/account.h"
#include "core/widgets/form_field.h"
#include "platform/ui/icons.h"

#include <QColor>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace qp {

namespace ui {
class TextLabel;
}

// A circle in the account's colour with the first character of its name.
class AccountAvatar final : public QWidget {
  Q_OBJECT
 public:
  AccountAvatar(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);
  void setName(const QString& name);
  void setColor(const QColor& color);
  QSize sizeHint() const override { return {size_, size_}; }

  // The first user-perceived character of the trimmed name, upper-cased; "?" when blank.
  static QString initial(const QString& name);
  // Dark text on light colours (relative luminance above 0.4), else white.
  static QColor textColorOn(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  QColor color_;
  int size_;
};

// WCAG relative luminance of an opaque colour.
double relativeLuminance(const QColor& color);

// The state of an account in a few words; a button that signs in again when that is needed,
// nothing at all while the account is fine.
class AccountStatusChip final : public QWidget {
  Q_OBJECT
 public:
  AccountStatusChip(const Account& account, std::function<void()> onReauth,
                    QWidget* parent = nullptr);
  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString text_;
  ui::Icon icon_ = ui::Icon::None;
  int tone_ = 0;
  std::function<void()> onReauth_;
};


// Glyphs of the icon font that the shared set does not name.
namespace glyph {
inline constexpr auto alternateEmail = static_cast<ui::Icon>(0xe0e6);
inline constexpr auto lock = static_cast<ui::Icon>(0xe897);
inline constexpr auto login = static_cast<ui::Icon>(0xea77);
inline constexpr auto openInNew = static_cast<ui::Icon>(0xe89e);
inline constexpr auto keyOff = static_cast<ui::Icon>(0xeb84);
inline constexpr auto key = static_cast<ui::Icon>(0xe73c);
inline constexpr auto book = static_cast<ui::Icon>(0xe865);
inline constexpr auto label = static_cast<ui::Icon>(0xe892);
inline constexpr auto badge = static_cast<ui::Icon>(0xea67);
inline constexpr auto password = static_cast<ui::Icon>(0xf042);
inline constexpr auto travelExplore = static_cast<ui::Icon>(0xe2db);
inline constexpr auto tips = static_cast<ui::Icon>(0xe0f0);
inline constexpr auto visibility = static_cast<ui::Icon>(0xe8f4);
inline constexpr auto visibilityOff = static_cast<ui::Icon>(0xe8f5);
inline constexpr auto check = static_cast<ui::Icon>(0xe5ca);
inline constexpr auto dns = static_cast<ui::Icon>(0xe875);
inline constexpr auto expandMore = static_cast<ui::Icon>(0xe5cf);
inline constexpr auto expandLess = static_cast<ui::Icon>(0xe5ce);
inline constexpr auto downloading = static_cast<ui::Icon>(0xf001);
inline constexpr auto sync = static_cast<ui::Icon>(0xe627);
inline constexpr auto pauseCircle = static_cast<ui::Icon>(0xe1a2);
inline constexpr auto error = static_cast<ui::Icon>(0xe000);
inline constexpr auto help = static_cast<ui::Icon>(0xe887);
inline constexpr auto checkCircle = static_cast<ui::Icon>(0xe86c);
inline constexpr auto personOff = static_cast<ui::Icon>(0xe510);
inline constexpr auto linkOff = static_cast<ui::Icon>(0xe16f);
inline constexpr auto pause = static_cast<ui::Icon>(0xe034);
inline constexpr auto restoreFromTrash = static_cast<ui::Icon>(0xe938);
inline constexpr auto hourglass = static_cast<ui::Icon>(0xe88b);
inline constexpr auto browser = static_cast<ui::Icon>(0xe80b);
inline constexpr auto plus = static_cast<ui::Icon>(0xe145);
inline constexpr auto lockOutline = static_cast<ui::Icon>(0xe899);
}  // namespace glyph

}  // namespace qp
