#pragma once

// Small holders that follow the lists of the server data controllers.

#include "core/models/account.h"
#include "core/models/tag.h"
#include "platform/state/state.h"

#include <QString>
#include <optional>

namespace qp {

std::optional<Account> accountById(state::Ref& ref, const QString& id);
// The account of that id from the current account list, or none.
inline const state::ProviderFamily<std::optional<Account>, QString> accountByIdProvider{
    "accountByIdProvider", accountById, state::Lifetime::KeepAlive};

std::optional<Tag> tagById(state::Ref& ref, const QString& id);
inline const state::ProviderFamily<std::optional<Tag>, QString> tagByIdProvider{
    "tagByIdProvider", tagById, state::Lifetime::KeepAlive};

struct OutboxCounts {
  int failed = 0;
  int pending = 0;  // scheduled or being sent

  friend bool operator==(const OutboxCounts&, const OutboxCounts&) = default;
};

OutboxCounts countOutbox(state::Ref& ref);
// Both 0 while the outbox has not loaded.
inline const state::Provider<OutboxCounts> outboxCountsProvider{"outboxCountsProvider",
                                                                countOutbox};

}  // namespace qp
