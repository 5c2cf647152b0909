#pragma once

#include "platform/async/future.h"
#include "platform/ui/icons.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace qp::ui {

// The answer of an overlay that was left by Escape or a tap on the scrim.
inline constexpr int kDismissed = -1;
// The results of a dialog's usual two buttons.
inline constexpr int kCancel = 0;
inline constexpr int kConfirm = 1;

enum class ButtonVariant { Text, Filled, Tonal, Outlined, Destructive };

// Gives a push button one of the theme's button looks.
void setButtonVariant(QWidget* button, ButtonVariant variant);

struct DialogButton {
  QString label;
  ButtonVariant variant = ButtonVariant::Text;
  int result = 0;
  // Return pressed in a control that has no use for it (a time's spin box) presses this button.
  bool onReturn = false;
};

struct DialogSpec {
  Icon icon = Icon::None;  // centred above the title
  ThemeColor iconColor = &ColorScheme::secondary;  // a warning takes the error colour
  QString title;
  QString message;  // plain text
  int maxMessageWidth = 560;
  QWidget* content = nullptr;  // below the message; the dialog takes ownership
  std::vector<DialogButton> buttons;
  bool dismissible = true;  // Escape and the scrim answer kDismissed
};

class ScrimOverlay;

// A dialog, sheet or drawer open in a window; close() settles closed() with the result.
class OverlayHandle {
 public:
  OverlayHandle() = default;
  // A handle of an overlay that could not open (no window): already answered `result`.
  static OverlayHandle settled(int result);
  void close(int result = kDismissed) const;
  Future<int> closed() const { return closed_; }
  QWidget* panel() const;  // the dialog card, the sheet or the drawer
  // A covered overlay shows neither its scrim nor its panel, so the dialogs that stand in for it
  // draw the one scrim over the page; uncovered, it shows again and, on top, takes the keyboard
  // back where it was.
  void setCovered(bool covered) const;

 private:
  friend class ScrimOverlay;
  OverlayHandle(QPointer<ScrimOverlay> overlay, Future<int> closed)
      : overlay_(std::move(overlay)), closed_(std::move(closed)) {}
  QPointer<ScrimOverlay> overlay_;
  Future<int> closed_;
};

// Every overlay holds its window's keyboard while it is the top one: keys reach only its panel
// (no shortcut behind it fires), Tab cycles inside the panel, and on close the focus returns to
// the widget that had it before.

// A modal card over a scrim inside the window that holds `anchor`; no nested event loop.
OverlayHandle showDialog(QWidget* anchor, DialogSpec spec);

// A sheet rising from the bottom edge of the window over a scrim; takes ownership of content.
OverlayHandle showBottomSheet(QWidget* anchor, QWidget* content);

// A panel sliding in from the start edge over a scrim (the sidebar on narrow windows). A tap on
// the scrim or Escape closes it; takes ownership of content.
OverlayHandle showDrawer(QWidget* anchor, QWidget* content, int width = 304);

// The overlay that holds `widget` (a dialog's own button, a sheet's content), if any.
OverlayHandle overlayOf(const QWidget* widget);

// The overlays open in a window, lowest first.
std::vector<OverlayHandle> openOverlays(const QWidget* window);

}  // namespace qp::ui
