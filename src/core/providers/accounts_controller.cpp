#include "core/providers/accounts_controller.h"

#include "core/providers/events_providers.h"
#include "core/providers/list_edits.h"
#include "core/providers/session_providers.h"
#include "platform/async/settled.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

state::BuildResult<QList<Account>> AccountsController::build(state::Ref& ref) {
  std::weak_ptr<AccountsController> weak = self<AccountsController>();
  onEvents(ref, [weak](const ServerEventPtr& event) {
    if (auto self = weak.lock()) self->onEvent(event);
  });
  api_ = ref.watch(apiProvider);
  cache_ = ref.watch(jsonCacheProvider);
  return cachedThenFetch(cache_->readAccounts());
}

QString AccountsController::typeName() const {
  return u"AccountsController"_s;
}

Future<QList<Account>> AccountsController::fetch() {
  std::weak_ptr<AccountsController> weak = self<AccountsController>();
  auto loading = requireApi(api_).listAccounts();
  return loading.then([weak](const QList<Account>& accounts) {
    auto list = sorted(accounts);
    // A load that is no longer current writes nothing: the next user never sees this list.
    if (auto self = weak.lock(); self && self->isLive()) self->cache_->writeAccounts(list).detach();
    return list;
  });
}

QList<Account> AccountsController::sorted(QList<Account> accounts) {
  std::stable_sort(accounts.begin(), accounts.end(),
                   [](const Account& a, const Account& b) { return a.sortOrder < b.sortOrder; });
  return accounts;
}

QList<Account> AccountsController::currentList() const {
  const auto* list = current();
  return list ? *list : QList<Account>{};
}

void AccountsController::set(QList<Account> accounts) {
  if (!isLive() || !cache_) return;
  auto list = sorted(std::move(accounts));
  setData(list);
  cache_->writeAccounts(list).detach();
}

void AccountsController::upsert(const Account& account) {
  auto list = lists::without(currentList(), account.id);
  list.append(account);
  set(std::move(list));
}

void AccountsController::remove(const QString& id) {
  set(lists::without(currentList(), id));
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

Future<void> AccountsController::reorder(QStringList ids) {
  auto self = this->self<AccountsController>();
  QuillpostApi& api = requireApi(api_);
  QList<Account> changed;
  set(lists::reordered(currentList(), ids, changed));
  std::vector<Future<Account>> calls;
  for (const Account& account : changed)
    calls.push_back(api.updateAccount(account.id, {.sortOrder = account.sortOrder}));
  auto all = whenAll(std::move(calls));
  const auto updated = co_await settled(all);
  if (!updated.error) co_return;
  self->refreshQuietly();
  std::rethrow_exception(updated.error);
}

void AccountsController::onEvent(const ServerEventPtr& event) {
  if (const auto* created = event->as<AccountCreatedEvent>()) {
    upsert(created->account);
  } else if (const auto* updated = event->as<AccountUpdatedEvent>()) {
    upsert(updated->account);
  } else if (const auto* deleted = event->as<AccountDeletedEvent>()) {
    remove(deleted->id);
  } else if (event->as<ReconnectedEvent>()) {
    refreshQuietly();
  }
}

}  // namespace qp
