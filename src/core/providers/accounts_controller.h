#pragma once

#include "core/api/quillpost_api.h"
#include "core/models/account.h"
#include "core/models/server_event.h"
#include "core/providers/cached_list_controller.h"
#include "core/storage/json_cache.h"

#include <QList>
#include <QString>
#include <optional>

namespace qp {

struct AccountEdit {
  std::optional<QString> label;
  std::optional<QString> displayName;
  std::optional<QString> color;
  std::optional<QString> signature;
  std::optional<bool> paused;
  std::optional<QString> password;
};

// The user's accounts sorted by sort order, shown from the offline copy at once and kept current
// from the server's events.
class AccountsController final : public CachedListController<Account> {
 public:
  AccountsController() : CachedListController(&AccountsController::sorted) {}

  // Replaces the account of that id or adds it; no server call.
  using CachedListController::upsert;
  // Sends only the fields given; the answered account takes the place of the old one.
  Future<Account> updateAccount(QString id, AccountEdit edit);
  // Leaves the list only when the server agrees.
  Future<void> deleteAccount(QString id, bool force);
  Future<void> syncNow(QString id);

  static QList<Account> sorted(QList<Account> accounts);

 protected:
  QString typeName() const override;

 private:
  Future<QList<Account>> load(QuillpostApi& api) override;
  std::optional<QList<Account>> readCached(const JsonCache& cache) const override;
  Future<void> writeCached(const JsonCache& cache, const QList<Account>& list) const override;
  Future<Account> sendSortOrder(QuillpostApi& api, const Account& account) override;
  void onEvent(const ServerEventPtr& event) override;
};

inline const state::AsyncNotifierProvider<AccountsController> accountsProvider{"accountsProvider"};

}  // namespace qp
