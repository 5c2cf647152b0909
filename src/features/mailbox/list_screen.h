#pragma once

// The page of every list route: the header (or the selection bar while messages are selected),
// the connection banner, and the list of the route's query narrowed by the inbox account filter,
// with the chips, the issues banner and the trash banner above its rows.
//
//   pages.list = [](state::Scope& scope, const nav::RouteState&, const MessageQuery& query) {
//     return new qp::MessageListScreen(scope, query);
//   };

#ifdef Q_MOC_RUN
#undef linux  // moc predefines it, and the models' enums name it
#endif

#include "core/models/message_query.h"
#include "features/mailbox/list_texts.h"
#include "platform/async/future.h"
#include "platform/router/route.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qp {

class ConnectionBanner;
class MessageListView;
class SelectionBar;

namespace ui {
class TextLabel;
}

// The header's title of a list without a tag or a single account: "Inbox", "All mail", "Spam",
// "Recently deleted", …
QString viewTitle(MailView view);

// The name of the list, led by a dot in its colour for a tag or one account's inbox.
class ListTitle final : public QWidget {
  Q_OBJECT
 public:
  ListTitle(state::Scope& scope, MessageQuery query, QWidget* parent = nullptr);
  QString text() const;
  // The dot's colour; none without a dot.
  std::optional<QColor> dotColor() const;

 private:
  void render();

  state::Scope& scope_;
  const MessageQuery query_;
  QWidget* dot_ = nullptr;
  ui::TextLabel* label_;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

// The bar over a list outside selection mode: the navigation button (narrow layouts), the title,
// empty trash (in the trash), Search, Refresh (wide layouts) and the more-options menu.
class ListHeader final : public QWidget {
  Q_OBJECT
 public:
  ListHeader(state::Scope& scope, MessageQuery query, MessageQuery effectiveQuery,
             std::function<void()> onRefresh, QWidget* parent = nullptr);

  ListTitle* title() const { return title_; }
  // Narrow windows: opens the drawer with the navigation.
  QToolButton* navigationButton() const { return navigation_; }
  QToolButton* emptyTrashButton() const { return emptyTrash_; }
  QToolButton* searchButton() const { return search_; }
  QToolButton* refreshButton() const { return refresh_; }
  QToolButton* moreButton() const { return more_; }
  QMenu* moreMenu() const { return menu_; }
  // Refresh and the menu's last entry follow the window's width.
  void fitLayout();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();
  QStringList loadedIds() const;

  state::Scope& scope_;
  const MessageQuery query_;
  const MessageQuery effective_;
  std::function<void()> onRefresh_;
  QToolButton* navigation_;
  ListTitle* title_;
  QToolButton* emptyTrash_ = nullptr;
  QToolButton* search_;
  QToolButton* refresh_;
  QToolButton* more_;
  QMenu* menu_;
  QAction* selectAll_;
  QAction* refreshEntry_;
  QAction* shortcutsEntry_;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

class MessageListScreen final : public QWidget, public nav::LeaveGuard {
  Q_OBJECT
 public:
  MessageListScreen(state::Scope& scope, MessageQuery query, QWidget* parent = nullptr);
  ~MessageListScreen() override;

  const MessageQuery& query() const { return query_; }
  const MessageQuery& effectiveQuery() const { return effective_; }
  ListHeader* header() const;
  // Shown in place of the header while anything is selected; none otherwise.
  SelectionBar* selectionBar() const;
  ConnectionBanner* connectionBanner() const { return connection_; }
  MessageListView* listView() const;
  // The strips above the rows, in their order.
  QList<QWidget*> banners() const;

  // The header's refresh: the kept message goes, the list reloads, the counts follow.
  Future<void> refresh();

  // Back leaves the page only outside selection mode; inside it clears the selection.
  bool canLeave() const override;
  void leaveRefused() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void rebuildList();
  void placeTop(bool selecting);
  EmptyListText emptyText() const;
  bool showsWelcome() const;
  // True when it cleared a selection.
  bool clearSelection();

  state::Scope& scope_;
  const MessageQuery query_;
  MessageQuery effective_;
  QVBoxLayout* column_;
  QPointer<ListHeader> header_;
  QPointer<SelectionBar> bar_;
  ConnectionBanner* connection_;
  QPointer<MessageListView> list_;
  QPointer<QPushButton> addAccount_;  // the welcome's action, owned by the list
  QList<QPointer<QWidget>> strips_;   // as banners() answers them
  QList<QPointer<QWidget>> banners_;  // as the list holds them: a boxed strip in its slot
  bool welcome_ = false;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
