#pragma once

// The frame that keeps the navigation in a drawer on narrow windows, and the menu button that
// the pages inside it put at the start of their top bars to open it.
//
//   auto* menu = qp::navigationButton(this);   // shown only while the navigation is a drawer
//   row->insertWidget(0, menu);
//   ...
//   qp::fitNavigationButton(menu);             // on every resize of the page
//   qp::fitNavigationButtons(shell);           // the host, when the navigation moves

class QToolButton;
class QWidget;

namespace qp {

class NavigationDrawerHost {
 public:
  virtual ~NavigationDrawerHost() = default;
  // Whether the navigation lives in a drawer now (a narrow window).
  virtual bool navigationInDrawer() const = 0;
  // Opens the drawer; the focus goes back to `opener` when it closes.
  virtual void openNavigation(QWidget* opener) = 0;

  // The host around `widget`, if any.
  static NavigationDrawerHost* of(const QWidget* widget);
};

// A tool button with the menu icon and the tooltip "Open navigation" that opens the drawer of
// the host around it.
QToolButton* navigationButton(QWidget* parent);
// Shows the button only while a host around it keeps the navigation in a drawer.
void fitNavigationButton(QToolButton* button);
// Fits every such button inside `host`: the host calls it when its navigation moves.
void fitNavigationButtons(QWidget* host);

}  // namespace qp
