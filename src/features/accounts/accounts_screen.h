#pragma once

// The page of "/settings/accounts": the accounts as tinted cards in the order of the sidebar,
// reordered by dragging a card's handle.

#include "core/models/account.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include "core/widgets/card_reorder.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace qp {

struct PageFrame;

// One account's card: avatar, label, address and kind, its status and the drag handle.
class AccountTile final : public QWidget {
  Q_OBJECT
 public:
  AccountTile(const Account& account, std::function<void()> onReauth,
              QWidget* parent = nullptr);
  const Account& account() const { return account_; }
  QWidget* handle() const { return handle_; }
  QColor cardColor() const;

 Q_SIGNALS:
  void opened();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Account account_;
  QWidget* handle_;
};

class AccountsScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit AccountsScreen(state::Scope& scope, QWidget* parent = nullptr);
  ~AccountsScreen() override;

  QList<AccountTile*> tiles() const { return tiles_; }
  QPushButton* floatingButton() const { return fab_; }
  // A drop reported by the list: the card's old position and its new one.
  void move(int from, int to);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void showBody(QWidget* body);
  void addAccount();
  void reauth(const Account& account);
  void dropped(int from, int to);
  void placeFab();

  state::Scope& scope_;
  PageFrame* frame_;
  QWidget* body_ = nullptr;
  QWidget* list_ = nullptr;
  QList<AccountTile*> tiles_;
  QPushButton* fab_;
  QPointer<CardReorder> reorder_;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
