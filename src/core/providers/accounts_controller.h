#pragma once

#include "core/api/quillpost_api.h"
#include "core/models/account.h"
#include "core/models/server_event.h"
#include "core/providers/refreshable.h"
#include "core/storage/json_cache.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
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
class AccountsController final : public Refreshable<QList<Account>> {
 public:
  state::BuildResult<QList<Account>> build(state::Ref& ref) override;
  Future<QList<Account>> fetch() override;

  // Replaces the account of that id or adds it; no server call.
  void upsert(const Account& account);
  // Sends only the fields given; the answered account takes the place of the old one.
  Future<Account> updateAccount(QString id, AccountEdit edit);
  Future<void> deleteAccount(QString id, bool force);
  Future<void> syncNow(QString id);
  // `ids` is the whole new order. Shown at once; when any change fails the list reloads quietly.
  Future<void> reorder(QStringList ids);

  static QList<Account> sorted(QList<Account> accounts);

 protected:
  QString typeName() const override;

 private:
  void onEvent(const ServerEventPtr& event);
  void remove(const QString& id);
  void set(QList<Account> accounts);
  QList<Account> currentList() const;

  std::shared_ptr<QuillpostApi> api_;
  std::shared_ptr<JsonCache> cache_;
};

inline const state::AsyncNotifierProvider<AccountsController> accountsProvider{"accountsProvider"};

}  // namespace qp
