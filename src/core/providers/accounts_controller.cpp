#include "core/providers/accounts_controller.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

QString AccountsController::typeName() const {
  return u"AccountsController"_s;
}

Future<QList<Account>> AccountsController::load(QuillpostApi& api) {
  return api.listAccounts();
}

std::optional<QList<Account>> AccountsController::readCached(const JsonCache& cache) const {
  return cache.readAccounts();
}

Future<void> AccountsController::writeCached(const JsonCache& cache,
                                             const QList<Account>& list) const {
  return cache.writeAccounts(list);
}

Future<Account> AccountsController::sendSortOrder(QuillpostApi& api, const Account& account) {
  return api.updateAccount(account.id, {.sortOrder = account.sortOrder});
}

QList<Account> AccountsController::sorted(QList<Account> accounts) {
  std::stable_sort(accounts.begin(), accounts.end(),
                   [](const Account& a, const Account& b) { return a.sortOrder < b.sortOrder; });
  return accounts;
}

Future<Account> AccountsController::updateAccount(QString id, AccountEdit edit) {
  auto self = this->self<AccountsController>();
  auto updating = requireApi(api_).updateAccount(id, AccountChanges{.label = edit.label,
                                                                    .displayName = edit.displayName,
                                                                    .color = edit.color,
                                                                    .signature = edit.signature,
                                                                    .paused = edit.paused,
                                                                    .password = edit.password});
  const Account account = co_await updating;
  if (self->isLive()) self->upsert(account);
  co_return account;
}

Future<void> AccountsController::deleteAccount(QString id, bool force) {
  auto self = this->self<AccountsController>();
  auto deleting = requireApi(api_).deleteAccount(id, force);
  co_await deleting;
  if (self->isLive()) self->remove(id);
}

Future<void> AccountsController::syncNow(QString id) {
  auto self = this->self<AccountsController>();
  auto syncing = requireApi(api_).syncAccount(id);
  co_await syncing;
}

void AccountsController::onEvent(const ServerEventPtr& event) {
  if (const auto* created = event->as<AccountCreatedEvent>()) {
    upsert(created->account);
  } else if (const auto* updated = event->as<AccountUpdatedEvent>()) {
    upsert(updated->account);
  } else if (const auto* deleted = event->as<AccountDeletedEvent>()) {
    remove(deleted->id);
  }
}

}  // namespace qp
