#pragma once

// The frame around the list and search pages. By window width: one pane with the sidebar in a
// drawer and a floating compose button (narrow), the sidebar beside the list (wide), or the
// sidebar, the list and the reading pane (three panes). It remembers the last list shown and
// clears the selection when the location changes; the mail shortcuts work over all of it.
//
//   pages.shell = [](state::Scope& scope) { return new AppShell(scope); };

#include "core/models/message_query.h"
#include "core/widgets/navigation_drawer.h"
#include "platform/router/route.h"
#include "platform/state/state.h"
#include "platform/ui/overlays.h"

#include <QPointer>
#include <QUrl>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace qp {

class MailShortcuts;
class ReadingPane;
class Sidebar;

inline constexpr int kSidebarWidth = 264;

class AppShell final : public nav::ShellWidget, public NavigationDrawerHost {
  Q_OBJECT
 public:
  enum class Layout { narrow, wide, threePane };

  explicit AppShell(state::Scope& scope, QWidget* parent = nullptr);
  ~AppShell() override;

  void setContent(QWidget* page) override;
  void setLocation(const QUrl& location) override;

  // The list pane of the three-pane layout: a third of the window, within 380 to 480.
  static int listPaneWidth(int windowWidth);
  static Layout layoutFor(int windowWidth);

  Layout currentLayout() const { return layout_; }
  QUrl location() const { return location_; }
  Sidebar* sidebar() const;  // the column's, shown on wide windows only
  QWidget* listPane() const { return listPane_; }
  ReadingPane* readingPane() const;  // three panes only
  QAbstractButton* composeButton() const;
  MailShortcuts* shortcuts() const { return shortcuts_; }

  // The sidebar slides in from the start edge of a narrow window (also by a drag from that edge)
  // with the focus on the current row; closed, it hands the focus to `opener`.
  void openDrawer(QWidget* opener = nullptr);
  bool isDrawerOpen() const;
  bool navigationInDrawer() const override { return layout_ == Layout::narrow; }
  void openNavigation(QWidget* opener) override { openDrawer(opener); }
  // The shell around `widget`, if any.
  static AppShell* of(const QWidget* widget);
  // The panes' widths follow the window's on every resize, so the widths they have now must not
  // hold the window: one resize reaches any width, and the layout for it follows.
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The shell itself takes the focus only from a page popped over it whose opener is gone: the
  // mail keys take it from there.
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();
  void onLocation(bool changed);
  std::optional<MessageQuery> paneQuery() const;
  void updatePaneQuery();
  void updateComposeButton();
  void placeComposeButton();

  state::Scope& scope_;
  QUrl location_;
  bool hasLocation_ = false;
  bool selectionEmpty_ = true;
  Layout layout_ = Layout::narrow;
  bool laidOut_ = false;
  MailShortcuts* shortcuts_;
  QHBoxLayout* row_;
  Sidebar* sidebar_;
  QWidget* sidebarDivider_;
  QWidget* listPane_;
  QVBoxLayout* listLayout_;
  // The focus was in the page that the new one replaces.
  bool refocus_ = false;
  QWidget* paneDivider_;
  QPointer<ReadingPane> readingPane_;
  QAbstractButton* compose_;
  // Narrow windows: a press this close to the start edge that drags inward opens the drawer.
  struct EdgeDrag {
    QPointer<QWidget> pressed;  // the widget that took the press
    qreal startX = 0;
  };
  std::optional<EdgeDrag> edgeDrag_;
  bool swallowMouse_ = false;  // until the button is up after an edge drag opened the drawer
  QPointer<Sidebar> drawerSidebar_;
  ui::OverlayHandle drawer_;
  state::SubscriptionBag subs_;
  state::SubscriptionBag paneSubs_;  // while the reading pane is there
};

}  // namespace qp
