#pragma once

// The page of "/settings/accounts": the accounts as tinted cards in the order of the sidebar,
// reordered by dragging a card's handle.

#include "core/models/account.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include "core/widgets/card_list_page.h"

#include <QList>
#include <QWidget>

namespace qp {


// One account's card: avatar, label, address and kind, its status and the drag handle.
class AccountTile final : public ReorderCard {
  Q_OBJECT
 public:
  AccountTile(const Account& account, std::function<void()> onReauth,
              QWidget* parent = nullptr);
  const Account& account() const { return account_; }
  // True while the card would show `account` as it shows its own: it can stay.
  bool shows(const Account& account) const;
  // A newer copy that looks the same (another sort order or sync time).
  void setAccount(const Account& account) { account_ = account; }
  // The account's tint over the card colour.
  QColor cardColor() const override;

 private:
  Account account_;
};

class AccountsScreen final : public CardListPage {
  Q_OBJECT
 public:
  explicit AccountsScreen(state::Scope& scope, QWidget* parent = nullptr);
  ~AccountsScreen() override;

  QList<AccountTile*> tiles() const { return tiles_; }

 protected:
  Future<void> sendOrder(int from, int to) override;
  void render() override;

 private:
  void addAccount();
  void reauth(const QString& id);

  state::Scope& scope_;
  QList<AccountTile*> tiles_;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
